// Weighs every score of an upload packet the way the server does:
//
//   weigh_packet PACKET_FILE MANIFEST_FILE
//
// PACKET_FILE holds the bare packet; MANIFEST_FILE what `hscore manifest`
// printed for the game's files, its one release. The weighing uses the
// default limits, except that any active play time counts as enough and any
// steadiness of the changes is a player's (a test driver plays in
// milliseconds). Prints one line per score with its verdict
// and reasons; exit status 0 when every score is accepted, 1 when one is
// not or the packet or report is refused, 2 on a usage or file error.
#include <toml++/toml.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <iostream>
#include <sstream>

#include "report/reader/score_report_reader.h"
#include "report/reader/upload_packet_reader.h"
#include "server/weighing/weigh_score.h"

int main(int argc, char** argv) {
    using namespace hs;
    if (argc != 3) {
        std::cerr << "usage: weigh_packet PACKET_FILE MANIFEST_FILE\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::stringstream packet;
    packet << in.rdbuf();
    if (!in) {
        std::cerr << "weigh_packet: cannot read " << argv[1] << "\n";
        return 2;
    }
    server::GameRules rules;
    rules.limits.minPlayTenths = 0;
    rules.limits.maxSameIntervalPercent = 0;
    try {
        const toml::table manifest = toml::parse_file(argv[2]);
        const toml::array* releases = manifest["games"]["releases"].as_array();
        if (!releases || releases->size() != 1) throw std::runtime_error("not one games.releases entry");
        const toml::table& entry = *releases->get(0)->as_table();
        server::KnownRelease release;
        release.name = entry["name"].value<std::string>().value();
        release.exe = static_cast<std::int32_t>(entry["exe"].value<std::int64_t>().value());
        release.library = static_cast<std::int32_t>(entry["library"].value<std::int64_t>().value());
        release.settings = static_cast<std::int32_t>(entry["settings"].value<std::int64_t>().value());
        rules.releases.push_back(release);
    } catch (const std::exception& error) {
        std::cerr << "weigh_packet: " << argv[2] << ": " << error.what() << "\n";
        return 2;
    }

    std::string text = packet.str();
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    const reader::UploadPacketResult read = reader::ReadUploadPacket(text, reader::BuiltInSalt(), 4 << 20);
    if (!read.Ok()) {
        std::cout << "packet refused: " << read.problem << "\n";
        return 1;
    }
    const reader::ScoreReportResult parsed = reader::ParseScoreReport(read.report);
    if (!parsed.Ok()) {
        std::cout << "report refused: " << parsed.problem << "\n";
        return 1;
    }
    bool allAccepted = true;
    for (const reader::ReportedScore& score : parsed.report.scores) {
        const server::Verdict verdict = server::WeighScore(score, rules, std::time(nullptr));
        std::cout << score.name << " " << score.points << " in mode " << score.level << ": "
                  << server::VerdictKindName(verdict.kind) << "\n";
        for (const std::string& reason : verdict.reasons) std::cout << "  " << reason << "\n";
        allAccepted = allAccepted && verdict.kind == server::Verdict::Accepted;
    }
    return allAccepted ? 0 : 1;
}
