// A change of the score file under its lock (as KRHScoreFInit makes it:
// the table written as it is) with the 10 x 100 table of full games: when
// no other process wrote the file since, and when one did, so that the
// change first reloads the file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/bench_setup.h"
#include "bench/bench_table.h"
#include "bench/ratio_table.h"
#include "bench/test_data.h"
#include "score/score_file.h"
#include "score/score_file_sharing.h"

namespace hs::bench {
namespace {

void ChangeBench(benchmark::State& state, bool writtenElsewhere) {
    UseBenchPlatform();
    ScopedBenchTable table;
    const std::string storage = ScratchFolder() + "/storage/";
    const std::string path = storage + kScoreFileName;
    // The first change leaves the table matching the file; "another
    // process" writes the same bytes again, as a file of its own.
    if (!ChangeScoreFile([] {})) {
        state.SkipWithError("the change failed");
        return;
    }
    const std::string copy = storage + "elsewhere.sav";
    const std::string temporary = storage + "elsewhere.tmp";
    std::filesystem::copy_file(path, copy, std::filesystem::copy_options::overwrite_existing);
    for (auto _ : state) {
        if (writtenElsewhere) {
            state.PauseTiming();
            std::filesystem::copy_file(copy, temporary,
                                       std::filesystem::copy_options::overwrite_existing);
            std::rename(temporary.c_str(), path.c_str());
            state.ResumeTiming();
        }
        if (!ChangeScoreFile([] {})) {
            state.SkipWithError("the change failed");
            break;
        }
    }
    std::filesystem::remove(copy);
}

BENCHMARK_CAPTURE(ChangeBench, Unchanged, false)
    ->Name("ScoreChange/Unchanged")
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ChangeBench, Reload, true)
    ->Name("ScoreChange/Reload")
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

const bool kRatios[] = {
    AddRatio({"Score file change: with a reload of the file another process wrote vs without "
              "(info)",
              "ScoreChange/Reload", "ScoreChange/Unchanged", Goal::Info, 0}),
};

}  // namespace
}  // namespace hs::bench
