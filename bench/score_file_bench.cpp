// Saving and loading the score file of the 10 x 100 table of full games,
// each beside the least the same bytes cost: written, synced to the disk and
// renamed into place; mapped and read once.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "HScoreDll.h"
#include "bench/bench_setup.h"
#include "bench/bench_table.h"
#include "bench/ratio_table.h"
#include "bench/test_data.h"
#include "bench/xor_read.h"
#include "score/current_game.h"
#include "score/game_file.h"
#include "score/score_file.h"

namespace hs::bench {
namespace {

std::string ScoreFilePath() { return ScratchFolder() + "/storage/" + kScoreFileName; }

// Size of the score file of the full table, saved once to learn it.
std::int64_t ScoreFileSize() {
    static const std::int64_t size = [] {
        UseBenchPlatform();
        ScopedBenchTable table;
        if (!SaveScoreFile()) return std::int64_t{0};
        struct stat info {};
        return stat(ScoreFilePath().c_str(), &info) == 0 ? std::int64_t{info.st_size}
                                                          : std::int64_t{0};
    }();
    return size;
}

void SaveBench(benchmark::State& state) {
    const std::int64_t size = ScoreFileSize();
    ScopedBenchTable table;
    for (auto _ : state) {
        if (!SaveScoreFile()) {
            state.SkipWithError("SaveScoreFile failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * size);
    state.counters["file_MiB"] = static_cast<double>(size) / (1 << 20);
}

void LoadBench(benchmark::State& state) {
    const std::int64_t size = ScoreFileSize();
    ScopedBenchTable table;
    for (auto _ : state) {
        if (!LoadScoreFile()) {
            state.SkipWithError("LoadScoreFile failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * size);
}

// The same number of bytes written to a temporary file, synced, renamed over
// a file of the same name and the folder synced: the disk's part of a save.
void WriteSyncRenameBench(benchmark::State& state) {
    const std::int64_t size = ScoreFileSize();
    std::vector<unsigned char> bytes(static_cast<std::size_t>(size));
    FillRandom(bytes.data(), bytes.size(), 7);
    const std::string target = ScratchFolder() + "/storage/plain.sav";
    const std::string temporary = ScratchFolder() + "/storage/plain.tmp";
    const std::string folder = ScratchFolder() + "/storage";
    for (auto _ : state) {
        const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        fsync(fd);
        close(fd);
        std::rename(temporary.c_str(), target.c_str());
        const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        fsync(dir);
        close(dir);
    }
    state.SetBytesProcessed(state.iterations() * size);
}

// The score file mapped and read once: the file's part of a load.
void MapReadBench(benchmark::State& state) {
    const std::int64_t size = ScoreFileSize();
    const std::string path = ScoreFilePath();
    for (auto _ : state) {
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        void* view = mmap(nullptr, static_cast<std::size_t>(size), PROT_READ, MAP_SHARED, fd, 0);
        benchmark::DoNotOptimize(
            XorRead(static_cast<const unsigned char*>(view), static_cast<std::size_t>(size)));
        munmap(view, static_cast<std::size_t>(size));
        close(fd);
    }
    state.SetBytesProcessed(state.iterations() * size);
}

// One full game (a slot of the table) saved and loaded through the exports.
void GameSaveLoadBench(benchmark::State& state) {
    UseBenchPlatform();
    CopyEntry(CurrentGame(), *BenchTable().Slot(0, 0));
    for (auto _ : state) {
        if (!KRHScoreGameSave("bench") || !KRHScoreGameLoad(0, "bench")) {
            state.SkipWithError("the game could not be saved and loaded");
            break;
        }
    }
}

BENCHMARK(SaveBench)->Name("ScoreFile/Save")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(LoadBench)->Name("ScoreFile/Load")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(WriteSyncRenameBench)
    ->Name("ScoreFile/WriteSyncRename")
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(MapReadBench)->Name("ScoreFile/MapRead")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(GameSaveLoadBench)
    ->Name("GameFile/SaveAndLoad")
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

const bool kRatios[] = {
    AddRatio({"Score file save: time vs write + fsync + rename of its bytes", "ScoreFile/Save",
              "ScoreFile/WriteSyncRename", Goal::TimeAtMost, 1.5}),
    AddRatio({"Score file load: time vs map + XOR read of the file", "ScoreFile/Load",
              "ScoreFile/MapRead", Goal::TimeAtMost, 20}),
};

}  // namespace
}  // namespace hs::bench
