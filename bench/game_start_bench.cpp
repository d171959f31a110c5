// KRHScoreGameNew3 with a 256 MiB host executable, file cache warm, against
// the plain XOR read of the same file mapped the same way.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>
#include <string>

#include "HScoreDll.h"
#include "bench/bench_setup.h"
#include "bench/ratio_table.h"
#include "bench/test_data.h"
#include "bench/xor_read.h"

namespace hs::bench {
namespace {

constexpr std::size_t kExecutableSize = 256 * kMiB;

// The host executable, the settings file in the current folder, and the
// platform that names them; made once, read once so that the file cache is
// warm.
const std::string& HostExecutable() {
    static const std::string path = [] {
        test::MemoryPlatform& platform = UseBenchPlatform();
        const std::string exe = ScratchFile("host-256MiB.exe");
        WriteRandomFile(exe, kExecutableSize, 0xE8E);
        std::ofstream(ScratchFile("HScoreDll.ini"), std::ios::binary)
            << "[HScore]\nGName=BenchGame\nGameVer=1.0\nHScoreVer=1\n"
               "HScoreUrl=/hs/list\nHScorePostUrl=/hs/post\n";
        platform.executablePath = exe;
        KRHScoreGameNew3("warm-up", 3, 0);
        return exe;
    }();
    return path;
}

// Opens and maps the file read-only, as the library's MappedFile does on
// this system, reads it, and unmaps and closes it.
std::uint64_t XorReadMappedFile(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot open " + path);
    struct stat info {};
    fstat(fd, &info);
    const auto size = static_cast<std::size_t>(info.st_size);
    void* view = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    if (view == MAP_FAILED) throw std::runtime_error("cannot map " + path);
    const std::uint64_t result = XorRead(static_cast<const unsigned char*>(view), size);
    munmap(view, size);
    close(fd);
    return result;
}

void GameNew3Bench(benchmark::State& state) {
    HostExecutable();
    for (auto _ : state) KRHScoreGameNew3("bench-game", 3, 0);
    state.SetBytesProcessed(state.iterations() * std::int64_t{kExecutableSize});
}

void XorReadMappedFileBench(benchmark::State& state) {
    const std::string& exe = HostExecutable();
    for (auto _ : state) benchmark::DoNotOptimize(XorReadMappedFile(exe));
    state.SetBytesProcessed(state.iterations() * std::int64_t{kExecutableSize});
}

// The same file mapped once with its pages already in place: the memory
// pass alone, without the cost of mapping the file.
void XorReadMappedViewBench(benchmark::State& state) {
    const std::string& exe = HostExecutable();
    const int fd = open(exe.c_str(), O_RDONLY | O_CLOEXEC);
    void* view = mmap(nullptr, kExecutableSize, PROT_READ, MAP_SHARED | MAP_POPULATE, fd, 0);
    if (view == MAP_FAILED) {
        state.SkipWithError("cannot map the executable");
        return;
    }
    const auto* bytes = static_cast<const unsigned char*>(view);
    for (auto _ : state) benchmark::DoNotOptimize(XorRead(bytes, kExecutableSize));
    munmap(view, kExecutableSize);
    close(fd);
    state.SetBytesProcessed(state.iterations() * std::int64_t{kExecutableSize});
}

BENCHMARK(GameNew3Bench)
    ->Name("GameNew3/KRHScoreGameNew3")
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(XorReadMappedFileBench)
    ->Name("GameNew3/XorReadMappedFile")
    ->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(XorReadMappedViewBench)
    ->Name("GameNew3/XorReadMappedView")
    ->UseRealTime()->Unit(benchmark::kMillisecond);

const bool kRatios[] = {
    AddRatio({"GameNew3 (256 MiB exe): time vs map + XOR read of the exe",
              "GameNew3/KRHScoreGameNew3", "GameNew3/XorReadMappedFile", Goal::TimeAtMost, 1.3}),
    AddRatio({"GameNew3 (256 MiB exe): time vs XOR read of a mapped view (info)",
              "GameNew3/KRHScoreGameNew3", "GameNew3/XorReadMappedView", Goal::Info, 0}),
};

}  // namespace
}  // namespace hs::bench
