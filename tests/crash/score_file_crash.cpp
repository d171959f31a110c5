// Kills writers of the score and saved-game files at random moments and
// checks that no kill ever loses a file.
//
//   score_file_crash LIBRARY SCRATCH KILLS
//
// Each round forks a writer that loads LIBRARY with dlopen(), opens a table
// of 5 modes x 40 ranks and then, in a loop with k = 1, 2, ...:
//   KRHScoreClear("k<k>")                  every slot of the score file named k
//   KRHScoreGameLifesSet(k), KRHScoreGameSave("crash")
// reporting each completed save to the parent through a pipe. The parent
// kills the writer with SIGKILL after a random delay, then forks a fresh
// process that loads LIBRARY, reads the score file (KRHScoreInit) and the
// saved game (KRHScoreGameLoad) and reports what they hold. Each file must
// hold the last reported save or the one that was under way, and all slots
// the same name; never nothing, never a mix.
//
// SCRATCH is emptied and holds everything the library touches: the current
// folder with a signed HScoreDll.ini, the machine-wide data folder, home and
// the XDG folders. Exit status 0 when no file was lost.
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include "HScoreDll.h"
#include "loaded_library.h"

namespace {

namespace fs = std::filesystem;

constexpr unsigned kRanks = 40;
constexpr unsigned kModes = 5;
constexpr const char* kSaveName = "crash";
constexpr const char* kGameName = "CrashTest";
constexpr std::int32_t kNone = INT32_MIN;

// What a writer reports after each completed save.
enum Kind : std::uint32_t { kScoreSaved = 1, kGameSaved = 2, kSaveFailed = 3, kReady = 4 };
struct Report {
    std::uint32_t kind;
    std::int32_t k;
};

// What a reader finds.
struct Found {
    std::int32_t score;  // k of the score file; -1 nothing loaded, -2 a mix
    std::int32_t game;   // k of the saved game; -1 nothing loaded
};

[[noreturn]] void Die(const char* what) {
    std::fprintf(stderr, "score_file_crash: %s\n", what);
    std::exit(1);
}

struct Library {
    void* handle;
    decltype(&KRHScoreInit) init;
    decltype(&KRHScoreClear) clear;
    decltype(&KRHScoreNameGet) nameGet;
    decltype(&KRHScoreGameLifesSet) livesSet;
    decltype(&KRHScoreGameLifesGet) livesGet;
    decltype(&KRHScoreGameSave) gameSave;
    decltype(&KRHScoreGameLoad) gameLoad;
};

template <typename F>
void Bind(void* handle, const char* name, F* out) {
    *out = reinterpret_cast<F>(dlsym(handle, name));
    if (!*out) _exit(77);
}

Library Load(const char* path) {
    Library lib{};
    lib.handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!lib.handle) _exit(2);
    Bind(lib.handle, "KRHScoreInit", &lib.init);
    Bind(lib.handle, "KRHScoreClear", &lib.clear);
    Bind(lib.handle, "KRHScoreNameGet", &lib.nameGet);
    Bind(lib.handle, "KRHScoreGameLifesSet", &lib.livesSet);
    Bind(lib.handle, "KRHScoreGameLifesGet", &lib.livesGet);
    Bind(lib.handle, "KRHScoreGameSave", &lib.gameSave);
    Bind(lib.handle, "KRHScoreGameLoad", &lib.gameLoad);
    return lib;
}

void Send(int fd, const void* data, std::size_t size) {
    if (write(fd, data, size) != static_cast<ssize_t>(size)) _exit(3);
}

// The writer: saves both files with k = first, first + 1, ... until it is
// killed (or `limit` saves later, as a guard).
[[noreturn]] void RunWriter(const char* libraryPath, int out, std::int32_t first,
                            std::int32_t limit) {
    Library lib = Load(libraryPath);
    lib.init(kRanks, kModes, "init");
    Report ready{kReady, 0};
    Send(out, &ready, sizeof ready);
    for (std::int32_t k = first; k < first + limit; ++k) {
        const std::string name = "k" + std::to_string(k);
        Report r{lib.clear(name.c_str()) ? kScoreSaved : kSaveFailed, k};
        Send(out, &r, sizeof r);
        lib.livesSet(k);
        r = Report{lib.gameSave(kSaveName) ? kGameSaved : kSaveFailed, k};
        Send(out, &r, sizeof r);
    }
    _exit(0);
}

// The reader: a fresh process loads both files and reports what they hold.
[[noreturn]] void RunReader(const char* libraryPath, int out) {
    Library lib = Load(libraryPath);
    lib.init(kRanks, kModes, "absent");
    Found found{-1, -1};
    const std::string first = lib.nameGet(0, 0);
    bool same = true;
    for (unsigned m = 0; m < kModes; ++m)
        for (unsigned r = 0; r < kRanks; ++r) same = same && first == lib.nameGet(r, m);
    if (!same)
        found.score = -2;
    else if (first.size() > 1 && first[0] == 'k')
        found.score = std::atoi(first.c_str() + 1);
    if (lib.gameLoad(0, kSaveName)) found.game = lib.livesGet();
    Send(out, &found, sizeof found);
    _exit(0);
}

// Reads exactly `size` bytes unless the writer's end closes; waits at most
// `timeoutMs` for each piece. Returns the bytes read.
std::size_t ReadFor(int fd, void* data, std::size_t size, int timeoutMs) {
    std::size_t got = 0;
    while (got < size) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, timeoutMs) <= 0) break;
        const ssize_t n = read(fd, static_cast<char*>(data) + got, size - got);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    return got;
}

Found ReadFiles(const char* libraryPath) {
    int p[2];
    if (pipe(p) != 0) Die("pipe");
    const pid_t pid = fork();
    if (pid < 0) Die("fork");
    if (pid == 0) {
        close(p[0]);
        RunReader(libraryPath, p[1]);
    }
    close(p[1]);
    Found found{};
    const bool complete = ReadFor(p[0], &found, sizeof found, 20000) == sizeof found;
    close(p[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77) {
        std::printf("SKIP: the library lacks an export the test needs\n");
        std::exit(77);
    }
    if (!complete) Die("the reader did not report");
    return found;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s LIBRARY SCRATCH KILLS\n", argv[0]);
        return 64;
    }
    const std::string library = fs::absolute(argv[1]).string();
    const fs::path scratch = fs::absolute(argv[2]);
    const int kills = std::atoi(argv[3]);
    if (scratch.parent_path() == scratch.root_path()) Die("give a scratch folder below a folder");

    // The scratch folder holds every place the library writes to; the
    // current folder has the game's signed settings.
    const fs::path storage = hs::loaded::PrepareScratch(scratch, kGameName, 7);
    unsetenv("BROWSER");

    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> delayUs(0, 12000);

    // Round 0 is not killed: it leaves k = 0 in both files.
    std::int32_t lastScore = -1;  // the last save of each file known complete
    std::int32_t lastGame = -1;
    int killsMade = 0, scoreLost = 0, gameLost = 0, mixed = 0, wrongContent = 0,
        failedSaves = 0, inFlightSeen = 0;
    long savesCompleted = 0;
    const auto started = std::chrono::steady_clock::now();

    for (int round = 0; round <= kills; ++round) {
        const std::int32_t first = lastScore + 1 > lastGame + 1 ? lastScore + 1 : lastGame + 1;
        int p[2];
        if (pipe(p) != 0) Die("pipe");
        const pid_t pid = fork();
        if (pid < 0) Die("fork");
        if (pid == 0) {
            close(p[0]);
            RunWriter(library.c_str(), p[1], first, round == 0 ? 1 : 1000000);
        }
        close(p[1]);
        Report ready{};
        if (ReadFor(p[0], &ready, sizeof ready, 20000) != sizeof ready || ready.kind != kReady) {
            int status = 0;
            waitpid(pid, &status, 0);
            if (WIFEXITED(status) && WEXITSTATUS(status) == 77) {
                std::printf("SKIP: the library lacks an export the test needs\n");
                return 77;
            }
            Die("the writer did not start");
        }
        if (round > 0) {
            usleep(static_cast<useconds_t>(delayUs(random)));
            kill(pid, SIGKILL);
            ++killsMade;
        }
        int status = 0;
        waitpid(pid, &status, 0);

        // What the writer finished before it died: score save k, then game
        // save k, then score save k + 1, ...
        std::int32_t scoreSaved = kNone, gameSaved = kNone;
        Report r{};
        while (ReadFor(p[0], &r, sizeof r, 1000) == sizeof r) {
            if (r.kind == kScoreSaved) scoreSaved = r.k, ++savesCompleted;
            if (r.kind == kGameSaved) gameSaved = r.k, ++savesCompleted;
            if (r.kind == kSaveFailed) ++failedSaves;
        }
        close(p[0]);
        const std::int32_t scoreDone = scoreSaved == kNone ? lastScore : scoreSaved;
        const std::int32_t gameDone = gameSaved == kNone ? lastGame : gameSaved;
        // The save that may have been under way at the kill, if any.
        const std::int32_t scoreNext = scoreSaved == kNone     ? first
                                       : gameSaved == scoreSaved ? scoreSaved + 1
                                                                 : kNone;
        const std::int32_t gameNext =
            scoreSaved != kNone && gameSaved != scoreSaved ? scoreSaved : kNone;

        const Found found = ReadFiles(library.c_str());
        auto check = [&](std::int32_t value, std::int32_t done, std::int32_t next, int* lost,
                         std::int32_t* last) {
            if (value == -1) {
                ++*lost;
            } else if (value == -2) {
                ++mixed;
            } else if (value == done || value == next) {
                if (value == next) ++inFlightSeen;
                *last = value;
                return;
            } else {
                ++wrongContent;
            }
            std::fprintf(stderr, "round %d: found %d, expected %d or %d\n", round, value, done, next);
            *last = done;
        };
        if (round == 0) {
            if (found.score != 0 || found.game != 0) Die("the first saves did not load");
            lastScore = lastGame = 0;
            continue;
        }
        check(found.score, scoreDone, scoreNext, &scoreLost, &lastScore);
        check(found.game, gameDone, gameNext, &gameLost, &lastGame);
    }

    int leftovers = 0;
    for (const auto& e : fs::directory_iterator(storage))
        if (e.path().extension() == ".tmp") ++leftovers;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    std::printf("kills made:                 %d\n", killsMade);
    std::printf("saves completed:            %ld\n", savesCompleted);
    std::printf("saves under way found done: %d\n", inFlightSeen);
    std::printf("score files lost:           %d\n", scoreLost);
    std::printf("saved games lost:           %d\n", gameLost);
    std::printf("mixed tables:               %d\n", mixed);
    std::printf("other content:              %d\n", wrongContent);
    std::printf("saves that reported 0:      %d\n", failedSaves);
    std::printf("temporary files left:       %d (removed by the next change of the score file)\n",
                leftovers);
    std::printf("time:                       %.1f s\n", seconds);
    const bool ok = scoreLost == 0 && gameLost == 0 && mixed == 0 && wrongContent == 0 &&
                    failedSaves == 0 && killsMade == kills;
    std::printf("%s\n", ok ? "PASS" : "FAIL");
    return ok ? 0 : 1;
}
