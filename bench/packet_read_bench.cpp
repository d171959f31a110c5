// What the score server does with each posted packet: the digest check,
// Base64, the bounded inflation, the report parsed and every score weighed,
// against zlib's inflation alone of the same compressed bytes. For the
// demo game's report (bench/data/demo_report.xml, 4 scores) and for the
// report of the 10 x 100 table of full games.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/bench_setup.h"
#include "bench/bench_table.h"
#include "bench/ratio_table.h"
#include "frame/resource_store.h"
#include "report/byte_buffer.h"
#include "report/page_data.h"
#include "report/reader/score_report_reader.h"
#include "report/reader/upload_packet_reader.h"
#include "report/score_report.h"
#include "report/upload_packet.h"
#include "server/weighing/report_time.h"
#include "server/weighing/weigh_score.h"

#ifndef HSCORE_BENCH_DATA_DIR
#error "HSCORE_BENCH_DATA_DIR is set by the build"
#endif

namespace hs::bench {
namespace {

// A report, the packet that the library's own pipeline makes of it, and its
// compressed bytes.
struct PacketInput {
    std::string report;
    std::string packet;
    std::vector<unsigned char> compressed;
};

PacketInput MakeInput(std::string report) {
    PacketInput input;
    input.report = std::move(report);
    PageData page;
    if (!BuildUploadPacket(reinterpret_cast<const unsigned char*>(input.report.data()),
                           static_cast<std::uint32_t>(input.report.size()), page))
        throw std::runtime_error("the packet could not be built");
    input.packet.assign(reinterpret_cast<const char*>(page.Packet), page.PacketLength);
    const std::string text = input.packet.substr(kDigestTextLength);
    input.compressed.resize(Base64DecodedCapacity(text.size()));
    std::size_t length = 0;
    if (!DecodeBase64(text.data(), text.size(), input.compressed.data(), &length, nullptr))
        throw std::runtime_error("the packet's Base64 does not decode");
    input.compressed.resize(length);
    return input;
}

// 0: the demo's report; 1: the 10 x 100 table's.
const PacketInput& Input(int which) {
    static std::map<int, PacketInput> inputs;
    auto found = inputs.find(which);
    if (found != inputs.end()) return found->second;
    std::string report;
    if (which == 0) {
        std::ifstream file(HSCORE_BENCH_DATA_DIR "/demo_report.xml", std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        if (!file) throw std::runtime_error("bench/data/demo_report.xml cannot be read");
        report = text.str();
    } else {
        UseBenchPlatform();
        ScopedBenchTable table;
        ResourceBlock reportTemplate;
        if (!LoadVerifiedResource(reportTemplate, kReportTemplateName))
            throw std::runtime_error("the report template does not verify");
        PageData page;
        ByteBuffer buffer;
        ExpandReport(reportTemplate.Data(), reportTemplate.Size(), page, buffer);
        report.assign(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetSize());
    }
    return inputs.emplace(which, MakeInput(std::move(report))).first->second;
}

// The rules of a game whose known release is that of the report's first
// score, so that the build rule finds it.
server::GameRules RulesFor(const reader::ScoreReport& report) {
    server::GameRules rules;
    rules.limits.minPlayTenths = 0;       // the demo's games last no time at all
    rules.limits.maxSameIntervalPercent = 0;  // and score all at once
    rules.limits.maxPointsPerSecond = 0;  // the table's games score 75,000 a second
    const reader::ReportedScore& first = report.scores.at(0);
    rules.releases = {{"bench", first.rex, first.rdl, first.rin}};
    return rules;
}

void ReadPacketBench(benchmark::State& state) {
    const PacketInput& input = Input(static_cast<int>(state.range(0)));
    const reader::UploadSalt salt = reader::BuiltInSalt();
    const reader::ScoreReport sample = reader::ParseScoreReport(input.report).report;
    const server::GameRules rules = RulesFor(sample);
    // Received a minute after the first score was stamped.
    const std::int64_t received =
        server::StampToUtc(sample.scores.at(0).tstamp, 1798711200).value_or(1798711200) + 60;
    std::size_t accepted = 0;
    for (const reader::ReportedScore& score : sample.scores)
        accepted += server::WeighScore(score, rules, received).kind == server::Verdict::Accepted;
    state.counters["accepted"] = static_cast<double>(accepted);
    for (auto _ : state) {
        const reader::UploadPacketResult read = reader::ReadUploadPacket(input.packet, salt, SIZE_MAX);
        const reader::ScoreReportResult parsed = reader::ParseScoreReport(read.report);
        if (!read.Ok() || !parsed.Ok()) {
            state.SkipWithError("the packet or its report is refused");
            break;
        }
        for (const reader::ReportedScore& score : parsed.report.scores)
            accepted += server::WeighScore(score, rules, received).kind == server::Verdict::Accepted;
    }
    benchmark::DoNotOptimize(accepted);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(input.report.size()));
    state.counters["scores"] = static_cast<double>(sample.scores.size());
    state.counters["report_KiB"] = static_cast<double>(input.report.size()) / 1024;
    state.counters["packet_KiB"] = static_cast<double>(input.packet.size()) / 1024;
}

// zlib's uncompress of the same bytes into a buffer of the right size.
void InflateBench(benchmark::State& state) {
    const PacketInput& input = Input(static_cast<int>(state.range(0)));
    std::vector<unsigned char> out(input.report.size());
    for (auto _ : state) {
        uLongf length = out.size();
        if (uncompress(out.data(), &length, input.compressed.data(), input.compressed.size()) != Z_OK) {
            state.SkipWithError("uncompress failed");
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(input.report.size()));
}

BENCHMARK(ReadPacketBench)->Name("PacketRead/Full")->Arg(0)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(InflateBench)->Name("PacketRead/InflateOnly")->Arg(0)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(ReadPacketBench)
    ->Name("PacketRead/Full")
    ->Arg(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(InflateBench)
    ->Name("PacketRead/InflateOnly")
    ->Arg(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

const bool kRatios[] = {
    AddRatio({"Packet read, demo report: verify + inflate + parse + weigh vs inflate alone (info)",
              "PacketRead/Full/0", "PacketRead/InflateOnly/0", Goal::Info, 0}),
    AddRatio({"Packet read, 10 x 100 table: verify + inflate + parse + weigh vs inflate alone (info)",
              "PacketRead/Full/1", "PacketRead/InflateOnly/1", Goal::Info, 0}),
};

}  // namespace
}  // namespace hs::bench
