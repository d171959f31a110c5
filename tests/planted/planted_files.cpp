// Score and saved-game files that another user of the machine can plant or
// change, under libHScoreDll.so loaded with dlopen() as a game loads it:
//
//   planted_files LIBRARY SCRATCH amplified|truncated|huge
//
// amplified  a score file of 8 MiB for 10 modes x 3 ranks whose 30 offsets
//            all name one valid image of 8 MiB. A fresh process's
//            KRHScoreInit must refuse it, and the peak memory of the process
//            may grow by at most four times the file's size while it tries.
//            A valid file as large (30 images of a thirtieth each) loads
//            within the same bound.
// truncated  the score file and a saved game, 8 MiB each, cut short and
//            restored in place, over and over, while a game process loads
//            them in a loop: the game must never be killed (a mapped file
//            cut short raises SIGBUS at the first page past its new end).
// huge       a score file of 4 GiB - 1 bytes (sparse) whose header, size
//            and checksum are valid: KRHScoreInit must refuse it.
//
// Each case prints its figures (peak memory, time) for the record; nothing
// is asserted about time. Exit status 0 when the library held.
//
// Two helpers for the same check of the DLL under Wine:
//   planted_files craft SCORE_FILE OUT     the crafted file of `amplified`,
//                                          made of SCORE_FILE's first image
//   planted_files peak PROGRAM ARGS...     runs PROGRAM, then prints
//                                          "peak-kib N", its peak memory
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>
#include <vector>

#include "loaded_library.h"

namespace fs = std::filesystem;
using namespace hs::loaded;

namespace {

constexpr int kHScoreVer = 2;
constexpr char kGameName[] = "Planted";
constexpr unsigned kRanks = 3;
constexpr unsigned kModes = 10;
constexpr int kScore = 40;
// Offsets in a stored file and in an entry image.
constexpr std::size_t kOffsetTable = 56;
constexpr std::size_t kPairCountsAt = 92;  // four pair counts, RateDurations last
constexpr std::size_t kLevelCountAt = 88;

std::string g_library;

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "FAIL: %s\n", what.c_str());
    std::exit(1);
}

void PutU32(std::string& bytes, std::size_t offset, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<char>(v >> (8 * i));
}

std::string U32Bytes(std::uint32_t v) {
    std::string bytes(4, '\0');
    PutU32(bytes, 0, v);
    return bytes;
}

// Size and checksum of a whole file image.
std::string Sealed(std::string bytes) {
    PutU32(bytes, 12, static_cast<std::uint32_t>(bytes.size()));
    PutU32(bytes, 8,
           Checksum(reinterpret_cast<const unsigned char*>(bytes.data()) + 16, bytes.size() - 16));
    return bytes;
}

void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

long PeakKib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The image of slot (mode 0, rank 0) of a real score file: a game of score
// kScore, without level records, so that its RateDurations pairs end it.
std::string RankedImage(const fs::path& storage) {
    const int status = InChild("ranking a game", [] {
        Exports x = Load(g_library.c_str());
        x.KRHScoreInit(kRanks, kModes, "base");
        x.KRHScoreGameNew3("planted", 3, 0);
        x.KRHScoreGameScoreSet(kScore);
        if (x.KRHScoreGameEndOk() != 0) return 20;
        x.KRHScoreGameNew3("saved", 3, 0);
        x.KRHScoreGameScoreSet(kScore);
        return x.KRHScoreGameSave("g") ? 0 : 21;
    });
    if (status != 0) Fail("the base files could not be written");
    const std::string file = ReadFile(storage / "HScoreDll.sav");
    const std::uint32_t first = U32(file, kOffsetTable);
    const std::uint32_t second = U32(file, kOffsetTable + 4);
    std::string image = file.substr(first, second - first);
    if (U32(image, kLevelCountAt) != 0) Fail("the ranked game has level records");
    return image;
}

// `image` with `pairs` more RateDurations pairs, keys ascending above any
// the game has: an image that decodes, of 8 bytes more per pair.
std::string Enlarged(std::string image, std::uint32_t pairs) {
    PutU32(image, kPairCountsAt + 12, U32(image, kPairCountsAt + 12) + pairs);
    std::string more(std::size_t{pairs} * 8, '\0');
    for (std::uint32_t i = 0; i < pairs; ++i) {
        PutU32(more, std::size_t{i} * 8, 0x10000000u + i);
        PutU32(more, std::size_t{i} * 8 + 4, 1);
    }
    return image + more;
}

// A score file of kModes x kRanks: every slot names the one image when
// `shared`, else each slot has its own copy of it (a valid file).
std::string ScoreFileOf(const std::string& image, bool shared,
                        std::uint32_t version = kHScoreVer) {
    constexpr unsigned kSlots = kModes * kRanks;
    std::string file(16, '\0');
    file.replace(0, 4, "HS13");
    PutU32(file, 4, version);
    file += U32Bytes(kModes) + U32Bytes(kRanks) + std::string(32, '\0');
    const std::uint32_t first = kOffsetTable + 4 * kSlots;
    const auto size = static_cast<std::uint32_t>(image.size());
    for (unsigned i = 0; i < kSlots; ++i) file += U32Bytes(first + (shared ? 0 : i * size));
    for (unsigned i = 0; i < (shared ? 1 : kSlots); ++i) file += image;
    return Sealed(file);
}

// What a fresh process makes of the storage folder's score file: 1 when it
// was refused (every slot reset), 2 when anything of it was loaded.
int LoadInChild(const char* what, double* seconds, long* growthKib) {
    int p[2];
    if (pipe(p) != 0) Fail("pipe");
    const int status = InChild(what, [&] {
        close(p[0]);
        Exports x = Load(g_library.c_str());
        const long before = PeakKib();
        const auto start = std::chrono::steady_clock::now();
        x.KRHScoreInit(kRanks, kModes, "fresh");
        const double figures[2] = {Seconds(start), static_cast<double>(PeakKib() - before)};
        if (write(p[1], figures, sizeof figures) != sizeof figures) return 3;
        for (unsigned m = 0; m < kModes; ++m)
            for (unsigned r = 0; r < kRanks; ++r)
                if (x.KRHScoreValGet(r, m) != 0) return 2;
        return 1;
    }, true);
    close(p[1]);
    double figures[2] = {0, 0};
    const bool reported = read(p[0], figures, sizeof figures) == sizeof figures;
    close(p[0]);
    if (!reported || (status != 1 && status != 2)) Fail(std::string(what) + ": the game failed");
    *seconds = figures[0];
    *growthKib = static_cast<long>(figures[1]);
    return status;
}

int Amplified(const fs::path& storage) {
    const std::string ranked = RankedImage(storage);
    struct Case {
        const char* what;
        std::string file;
        int outcome;  // of LoadInChild
    } const cases[] = {
        {"crafted score file, 30 slots naming one image",
         ScoreFileOf(Enlarged(ranked, 1u << 20), true), 1},
        {"valid score file as large, 30 images",
         ScoreFileOf(Enlarged(ranked, (1u << 20) / (kModes * kRanks)), false), 2},
    };
    for (const Case& c : cases) {
        WriteFile(storage / "HScoreDll.sav", c.file);
        double seconds = 0;
        long growth = 0;
        const int outcome = LoadInChild(c.what, &seconds, &growth);
        const long fileKib = static_cast<long>(c.file.size() / 1024);
        std::printf("%s: %ld KiB; KRHScoreInit %.3f s, peak memory +%ld KiB (%s)\n", c.what,
                    fileKib, seconds, growth, outcome == 1 ? "refused" : "loaded");
        if (outcome != c.outcome) Fail(std::string(c.what) + (outcome == 1 ? ": refused" : ": loaded"));
        if (growth > 4 * fileKib) Fail(std::string(c.what) + ": more than four times its size");
    }
    return 0;
}

// Cuts the file at `path` short and restores it in place, `rounds` times,
// with a pause between that lets a reader in.
void CutAndRestore(const fs::path& path, const std::string& bytes, int round) {
    const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) Fail("cannot open " + path.string());
    if (ftruncate(fd, static_cast<off_t>(4096 + (round % 7) * 65536)) != 0) Fail("ftruncate");
    usleep(200);
    if (pwrite(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()))
        Fail("pwrite");
    close(fd);
    usleep(200);
}

int Truncated(const fs::path& storage) {
    const std::string score = ScoreFileOf(Enlarged(RankedImage(storage), 1u << 20), true);
    std::string game = ReadFile(storage / "HScoreDll_g.sav");
    game = Sealed(game.substr(0, 16) + Enlarged(game.substr(16), 1u << 20));
    const fs::path scorePath = storage / "HScoreDll.sav";
    const fs::path gamePath = storage / "HScoreDll_g.sav";
    WriteFile(scorePath, score);
    WriteFile(gamePath, game);

    std::fflush(nullptr);
    const pid_t game_pid = fork();
    if (game_pid < 0) Fail("fork");
    if (game_pid == 0) {
        Exports x = Load(g_library.c_str());
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 400 && Seconds(start) < 4.0; ++i) {
            x.KRHScoreInit(kRanks, kModes, "fresh");
            x.KRHScoreGameLoad(0, "g");
        }
        _exit(0);
    }
    int cuts = 0;
    int status = 0;
    for (;; ++cuts) {
        CutAndRestore(cuts % 2 ? gamePath : scorePath, cuts % 2 ? game : score, cuts);
        if (waitpid(game_pid, &status, WNOHANG) == game_pid) break;
    }
    std::printf("files cut short and restored %d times while the game loaded them: %s\n", cuts,
                WIFSIGNALED(status) ? strsignal(WTERMSIG(status)) : "the game ran on");
    if (WIFSIGNALED(status)) Fail("the game was killed while it read a file");
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) Fail("the game failed");
    return 0;
}

int Huge(const fs::path& storage) {
    // A good small file followed by zeros up to 4 GiB - 1: each zero byte
    // only rotates the checksum left by 5 bits.
    RankedImage(storage);
    std::string head = ReadFile(storage / "HScoreDll.sav");
    const std::uint64_t size = 0xFFFFFFFFull;
    const std::uint64_t zeros = size - head.size();
    const std::uint32_t body =
        Checksum(reinterpret_cast<const unsigned char*>(head.data()) + 16, head.size() - 16);
    const unsigned turn = static_cast<unsigned>(5 * zeros % 32);
    PutU32(head, 8, body << turn | body >> ((32 - turn) & 31));
    PutU32(head, 12, static_cast<std::uint32_t>(size));
    WriteFile(storage / "HScoreDll.sav", head);
    fs::resize_file(storage / "HScoreDll.sav", size);
    double seconds = 0;
    long growth = 0;
    const int outcome = LoadInChild("loading the huge file", &seconds, &growth);
    fs::remove(storage / "HScoreDll.sav");
    std::printf("sparse score file of 4 GiB - 1 with a valid header: KRHScoreInit %.3f s, "
                "peak memory +%ld KiB (%s)\n",
                seconds, growth, outcome == 1 ? "refused" : "loaded");
    if (outcome != 1) Fail("the huge file was loaded");
    return 0;
}

}  // namespace

// The crafted file of `amplified` from the first image of a score file of
// the library (of any shape and version).
int Craft(const char* from, const char* to) {
    const std::string file = ReadFile(from);
    if (file.size() < kOffsetTable + 8) Fail(std::string("no score file at ") + from);
    const std::uint32_t first = U32(file, kOffsetTable);
    const std::uint32_t second = U32(file, kOffsetTable + 4);
    const std::string image = file.substr(first, second - first);
    if (U32(image, kLevelCountAt) != 0) Fail("the first image has level records");
    WriteFile(to, ScoreFileOf(Enlarged(image, 1u << 20), true, U32(file, 4)));
    return 0;
}

// Runs a program to its end and prints its peak memory.
int Peak(char** command) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) Fail("fork");
    if (pid == 0) {
        execvp(command[0], command);
        _exit(127);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    std::printf("peak-kib %ld\n", usage.ru_maxrss);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "craft") return Craft(argv[2], argv[3]);
    if (argc > 2 && std::string(argv[1]) == "peak") return Peak(argv + 2);
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s LIBRARY SCRATCH amplified|truncated|huge\n", argv[0]);
        return 64;
    }
    g_library = fs::absolute(argv[1]).string();
    const fs::path scratch = fs::absolute(argv[2]);
    const std::string kind = argv[3];
    if (scratch.parent_path() == scratch.root_path()) Fail("give a scratch folder below a folder");
    const fs::path storage = PrepareScratch(scratch, kGameName, kHScoreVer);
    int result = 64;
    if (kind == "amplified") result = Amplified(storage);
    else if (kind == "truncated") result = Truncated(storage);
    else if (kind == "huge") result = Huge(storage);
    fs::current_path(scratch.parent_path());
    fs::remove_all(scratch);
    return result;
}
