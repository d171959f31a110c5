// The score server's work on a post without HTTP and the database: the form
// decoded, the digest checked with the salt, the report inflated, parsed and
// every score weighed by the game's rules, on T threads for S seconds, over
// the form bodies that the load generator posts (one a line). Prints the
// packets a second, the yardstick of the HTTP throughput (bench/server/run.sh),
// and the CPU time that a packet took.
//
//   hscore_packet_rate CONFIG GAME BODIES THREADS SECONDS
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "report/reader/score_report_reader.h"
#include "report/reader/upload_packet_reader.h"
#include "server/config/server_config.h"
#include "server/http/form_fields.h"
#include "server/weighing/weigh_score.h"

using namespace hs;

int main(int argc, char** argv) {
    if (argc != 6) {
        std::cerr << "usage: hscore_packet_rate CONFIG GAME BODIES THREADS SECONDS\n";
        return 2;
    }
    const server::ServerConfig config = server::LoadServerConfig(argv[1], std::getenv("HSCORE_SERVER_SALT"));
    const server::GameConfig* game = nullptr;
    for (const auto& candidate : config.games)
        if (candidate.name == argv[2]) game = &candidate;
    reader::UploadSalt salt;
    if (!game || !reader::SaltFromText(config.salt, "the salt", &salt)) {
        std::cerr << "hscore_packet_rate: no game " << argv[2] << " or no salt in " << argv[1] << "\n";
        return 2;
    }
    std::vector<std::string> bodies;
    std::ifstream in(argv[3]);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) bodies.push_back(line);
    const int threads = std::atoi(argv[4]);
    const double seconds = std::atof(argv[5]);
    if (bodies.empty() || threads < 1 || seconds <= 0) {
        std::cerr << "hscore_packet_rate: no bodies, threads or seconds\n";
        return 2;
    }

    std::atomic<bool> stop{false}, failed{false};
    std::atomic<std::uint64_t> packets{0};
    std::vector<std::thread> workers;
    const auto start = std::chrono::steady_clock::now();
    const std::clock_t cpuStart = std::clock();
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            std::uint64_t done = 0;
            for (std::size_t i = bodies.size() * t / threads; !stop; i = (i + 1) % bodies.size()) {
                const auto form = server::FormFields::Parse(bodies[i]);
                const auto data = form ? form->First("Data2") : std::nullopt;
                const auto packet = reader::ReadUploadPacket(data.value_or(""), salt,
                                                             static_cast<std::size_t>(config.limits.inflatedBytes));
                const auto parsed = packet.Ok() ? reader::ParseScoreReport(packet.report) : reader::ScoreReportResult{};
                if (!packet.Ok() || !parsed.Ok()) {
                    failed = true;
                    break;
                }
                const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
                for (const auto& score : parsed.report.scores) server::WeighScore(score, game->rules, now);
                ++done;
            }
            packets += done;
        });
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    stop = true;
    for (auto& worker : workers) worker.join();
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    if (failed) {
        std::cerr << "hscore_packet_rate: a body is no valid post of the game\n";
        return 1;
    }
    std::printf("packets_per_second %.0f\n", static_cast<double>(packets) / elapsed);
    std::printf("cpu_seconds_per_packet %.9f\n", packets ? cpu / static_cast<double>(packets) : 0.0);
    return 0;
}
