// KRHScoreSend's pipeline (expand the report, compress it, Base64, MD5) for
// the 10 x 100 table of full games, against zlib's compress alone on the
// same report; the pipeline again on a quarter of the table, to show that
// its cost per report byte does not grow with the report.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

#include "HScoreDll.h"
#include "bench/bench_setup.h"
#include "bench/bench_table.h"
#include "bench/ratio_table.h"
#include "frame/resource_store.h"
#include "report/byte_buffer.h"
#include "report/page_data.h"
#include "report/score_report.h"
#include "report/upload_packet.h"

namespace hs::bench {
namespace {

// The report of the table in place, expanded as the send does it.
std::uint32_t ExpandOnce(ByteBuffer& report) {
    ResourceBlock reportTemplate;
    if (!LoadVerifiedResource(reportTemplate, kReportTemplateName))
        throw std::runtime_error("the report template does not verify");
    PageData page;
    ExpandReport(reportTemplate.Data(), reportTemplate.Size(), page, report);
    return report.GetSize();
}

// The same report for each rank count, kept for the compression benchmark.
const std::vector<unsigned char>& Report(std::uint32_t ranks) {
    static std::map<std::uint32_t, std::vector<unsigned char>> reports;
    auto& report = reports[ranks];
    if (report.empty()) {
        ScopedBenchTable table(ranks);
        ByteBuffer buffer;
        ExpandOnce(buffer);
        report.assign(buffer.GetData(), buffer.GetData() + buffer.GetSize());
    }
    return report;
}

// Template load, expansion and packet, as SendScores runs them.
void PipelineBench(benchmark::State& state) {
    const auto ranks = static_cast<std::uint32_t>(state.range(0));
    UseBenchPlatform();
    const std::int64_t reportSize = static_cast<std::int64_t>(Report(ranks).size());
    ScopedBenchTable table(ranks);
    for (auto _ : state) {
        PageData page;
        ResourceBlock reportTemplate;
        LoadVerifiedResource(reportTemplate, kReportTemplateName);
        ByteBuffer report;
        ExpandReport(reportTemplate.Data(), reportTemplate.Size(), page, report);
        if (!BuildUploadPacket(report.GetData(), report.GetSize(), page)) {
            state.SkipWithError("the packet could not be built");
            break;
        }
        benchmark::DoNotOptimize(page.Packet);
    }
    state.SetBytesProcessed(state.iterations() * reportSize);
    state.counters["report_MiB"] = static_cast<double>(reportSize) / (1 << 20);
}

void ExpandBench(benchmark::State& state) {
    UseBenchPlatform();
    const std::int64_t reportSize = static_cast<std::int64_t>(Report(kBenchRanks).size());
    ScopedBenchTable table;
    for (auto _ : state) {
        ByteBuffer report;
        ExpandOnce(report);
        benchmark::DoNotOptimize(report.GetData());
    }
    state.SetBytesProcessed(state.iterations() * reportSize);
}

// zlib's compress at the default level, into a buffer made beforehand.
void CompressBench(benchmark::State& state) {
    UseBenchPlatform();
    const std::vector<unsigned char>& report = Report(kBenchRanks);
    const uLong bound = compressBound(static_cast<uLong>(report.size()));
    std::unique_ptr<unsigned char[]> out(new unsigned char[bound]);
    for (auto _ : state) {
        uLongf length = bound;
        const uLong size = static_cast<uLong>(report.size());
        if (compress(out.get(), &length, report.data(), size) != Z_OK) {
            state.SkipWithError("compress failed");
            break;
        }
        benchmark::DoNotOptimize(out.get());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(report.size()));
}

// The whole export: the pipeline, then the page written to the page folder
// (the browser is not started).
void SendBench(benchmark::State& state) {
    UseBenchPlatform();
    const std::int64_t reportSize = static_cast<std::int64_t>(Report(kBenchRanks).size());
    ScopedBenchTable table;
    for (auto _ : state) KRHScoreSend();
    state.SetBytesProcessed(state.iterations() * reportSize);
}

// About a second an iteration at full size: one iteration per repetition.
BENCHMARK(PipelineBench)
    ->Name("Send/Pipeline")
    ->Arg(kBenchRanks / 4)
    ->Arg(kBenchRanks)
    ->UseRealTime()->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(ExpandBench)
    ->Name("Send/ExpandReport")
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(CompressBench)
    ->Name("Send/ZlibCompress")
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(SendBench)
    ->Name("Send/KRHScoreSend")
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

const std::string kFull = "/" + std::to_string(kBenchRanks);
const std::string kQuarter = "/" + std::to_string(kBenchRanks / 4);

const bool kRatios[] = {
    AddRatio({"Send pipeline (10 x 100 table): time vs zlib compress alone",
              "Send/Pipeline" + kFull, "Send/ZlibCompress", Goal::TimeAtMost, 1.3}),
    AddRatio({"Send pipeline: time per report byte, 4x the report (10x100 vs 10x25)",
              "Send/Pipeline" + kFull, "Send/Pipeline" + kQuarter, Goal::TimeAtMost, 1.3}),
    AddRatio({"Send report expansion alone: time vs zlib compress alone (info)",
              "Send/ExpandReport", "Send/ZlibCompress", Goal::Info, 0}),
    AddRatio({"KRHScoreSend whole (page written): time vs zlib compress alone (info)",
              "Send/KRHScoreSend", "Send/ZlibCompress", Goal::Info, 0}),
};

}  // namespace
}  // namespace hs::bench
