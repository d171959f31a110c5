// Fills the boards of the server benchmark before its load: COUNT packets of
// the series A (bench_packets.h) written by the score store itself, as the
// server keeps a post (the commit queue, batches of 64, the boards), from
// THREADS threads; their receipts spread over the year before, so that the
// all-time boards are full and those of the week and the day hold a share.
// Prints the packets a second. Faster than posting them, and the same rows.
//
//   hscore_bench_prefill CONFIG GAME BODY_FILE DATABASE COUNT [THREADS]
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

#include "bench/server/bench_packets.h"
#include "server/storage/score_store.h"

using namespace hs;

int main(int argc, char** argv) {
    if (argc != 6 && argc != 7) {
        std::cerr << "usage: hscore_bench_prefill CONFIG GAME BODY_FILE DATABASE COUNT [THREADS]\n";
        return 2;
    }
    std::string body, error;
    std::ifstream in(argv[3]);
    std::getline(in, body);
    const auto base = bench::PacketOfBody(argv[1], argv[2], body, &error);
    if (!base) {
        std::cerr << "hscore_bench_prefill: " << error << "\n";
        return 2;
    }
    const std::int64_t count = std::atoll(argv[5]);
    const int threads = argc == 7 ? std::atoi(argv[6]) : 128;
    server::StoreOptions options;
    options.writerConnections = 0;
    std::unique_ptr<server::ScoreStore> store;
    try {
        store = server::OpenScoreStore(argv[4], ".", std::move(options));
    } catch (const std::exception& problem) {
        std::cerr << "hscore_bench_prefill: " << problem.what() << "\n";
        return 1;
    }
    const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
    constexpr std::int64_t kYear = 365 * 86400;
    std::atomic<std::int64_t> next{0};
    std::atomic<bool> failed{false};
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            for (std::int64_t n = next++; n < count && !failed; n = next++) {
                try {
                    store->StorePacket(bench::BenchPacket(*base, 'A', n, 5000, now - (n * 31) % kYear));
                } catch (const std::exception& problem) {
                    if (!failed.exchange(true)) std::cerr << "hscore_bench_prefill: " << problem.what() << "\n";
                }
            }
        });
    }
    for (auto& worker : workers) worker.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (failed) return 1;
    std::printf("packets %lld packets_per_second %.0f\n", static_cast<long long>(count), count / seconds);
    return 0;
}
