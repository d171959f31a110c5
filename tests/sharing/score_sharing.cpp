// Games of one account played at once: several processes that load
// libHScoreDll.so rank, name and save into the same storage folder.
//
//   score_sharing LIBRARY SCRATCH play PROCESSES ROUNDS GAMES
//   score_sharing LIBRARY SCRATCH kill ROUNDS
//
// play: each round starts from an empty storage folder and forks PROCESSES
// players. Each loads LIBRARY with dlopen(), opens a table of 2 modes with
// room for every result of the round, waits until all are ready and then
// plays GAMES games, each with a score of its own:
//   KRHScoreGameNew3, KRHScoreGameScoreSet, KRHScoreGameEndOk,
//   KRHScoreNameSet(rank, "p<player>g<game>", mode),
//   KRHScoreGameLifesSet(player) + KRHScoreGameSave("p<player>") and
//   KRHScoreGameSave("shared"),
// and ends with KRHScoreFInit. Then a fresh process loads the table and the
// saved games. Every result must be in its mode with its own name (results
// lost, names lost), every call that saves must return 1 on this healthy disk
// (saves failed), every stored file must pass its header checks and load,
// and no temporary file may be left.
//
// kill: each round a writer ranks and renames in a loop; it is killed with
// SIGKILL while it holds the lock of the score file (seen in /proc/locks).
// A fresh process must then rank and name a result at once, with its save
// returning 1 (blocked saves).
//
// SCRATCH is emptied and holds every place the library writes to. Exit
// status 0 when nothing was lost or failed.
#include <poll.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <set>
#include <thread>
#include <vector>

#include "loaded_library.h"

namespace fs = std::filesystem;
using namespace hs::loaded;

namespace {

constexpr int kHScoreVer = 3;
constexpr char kGameName[] = "Shared Game";
constexpr unsigned kModes = 2;

// What a player counts.
struct Tally {
    std::int32_t notRanked;   // KRHScoreGameEndOk gave -1
    std::int32_t saveFailed;  // KRHScoreNameSet, KRHScoreGameSave or KRHScoreFInit gave 0
};

// One slot as a fresh process reads it.
struct Slot {
    std::int32_t score;
    char name[33];
};

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "score_sharing: %s\n", what.c_str());
    std::exit(1);
}

void Send(int fd, const void* data, std::size_t size) {
    if (write(fd, data, size) != static_cast<ssize_t>(size)) _exit(4);
}

// Reads exactly `size` bytes, waiting at most `timeoutMs` for each piece.
bool Receive(int fd, void* data, std::size_t size, int timeoutMs) {
    std::size_t got = 0;
    while (got < size) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, timeoutMs) <= 0) return false;
        const ssize_t n = read(fd, static_cast<char*>(data) + got, size - got);
        if (n <= 0) return false;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

std::int32_t ScoreOf(int round, int player, int game) {
    return 1000 + round * 10000 + player * 100 + game;
}

std::string NameOf(int player, int game) {
    return "p" + std::to_string(player) + "g" + std::to_string(game);
}

pid_t Fork(const std::function<void()>& child) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) Fail("fork");
    if (pid == 0) {
        child();
        _exit(0);
    }
    return pid;
}

int Wait(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    return status;
}

// A player of the play mode: reports ready, waits for the start (the close
// of `go`), plays and reports its tally.
void Play(const char* library, int round, int player, int games, unsigned ranks, int ready,
          int go, int out) {
    Exports x = Load(library);
    x.KRHScoreInit(ranks, kModes, "nobody");
    char byte = 1;
    Send(ready, &byte, 1);
    pollfd p{go, POLLIN, 0};
    poll(&p, 1, 20000);
    Tally tally{0, 0};
    const std::string own = "p" + std::to_string(player);
    for (int g = 0; g < games; ++g) {
        const unsigned mode = static_cast<unsigned>(g) % kModes;
        x.KRHScoreGameNew3("game", 3, mode);
        x.KRHScoreGameScoreSet(ScoreOf(round, player, g));
        const int rank = x.KRHScoreGameEndOk();
        if (rank < 0) {
            ++tally.notRanked;
        } else if (!x.KRHScoreNameSet(static_cast<unsigned>(rank), NameOf(player, g).c_str(),
                                      mode)) {
            ++tally.saveFailed;
        }
        x.KRHScoreGameLifesSet(player + 1);
        if (!x.KRHScoreGameSave(own.c_str())) ++tally.saveFailed;
        if (!x.KRHScoreGameSave("shared")) ++tally.saveFailed;
    }
    if (!x.KRHScoreFInit()) ++tally.saveFailed;
    Send(out, &tally, sizeof tally);
}

// A fresh process reads the table and reports every slot, then the lives of
// each saved game (-1 when it does not load).
void ReadBack(const char* library, unsigned ranks, int players, int out) {
    Exports x = Load(library);
    x.KRHScoreInit(ranks, kModes, "absent");
    for (unsigned m = 0; m < kModes; ++m) {
        for (unsigned r = 0; r < ranks; ++r) {
            Slot s{};
            s.score = x.KRHScoreValGet(r, m);
            std::snprintf(s.name, sizeof s.name, "%s", x.KRHScoreNameGet(r, m));
            Send(out, &s, sizeof s);
        }
    }
    for (int p = 0; p <= players; ++p) {
        const std::string save = p < players ? "p" + std::to_string(p) : "shared";
        const std::int32_t lives = x.KRHScoreGameLoad(0, save.c_str()) ? x.KRHScoreGameLifesGet() : -1;
        Send(out, &lives, sizeof lives);
    }
}

struct Figures {
    long results = 0, resultsLost = 0, namesLost = 0, notRanked = 0;
    long saves = 0, savesFailed = 0, filesDamaged = 0, gamesNotLoaded = 0, leftovers = 0;
};

void PlayRound(const char* library, const fs::path& storage, int round, int players, int games,
               Figures& f) {
    const unsigned ranks = static_cast<unsigned>(players * games);
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(storage, ec)) fs::remove(e.path(), ec);

    int ready[2], go[2];
    if (pipe(ready) != 0 || pipe(go) != 0) Fail("pipe");
    std::vector<std::pair<pid_t, int>> children;
    for (int p = 0; p < players; ++p) {
        int out[2];
        if (pipe(out) != 0) Fail("pipe");
        const pid_t pid = Fork([&] {
            close(ready[0]);
            close(go[1]);
            close(out[0]);
            Play(library, round, p, games, ranks, ready[1], go[0], out[1]);
        });
        close(out[1]);
        children.emplace_back(pid, out[0]);
    }
    close(ready[1]);
    close(go[0]);
    char byte = 0;
    for (int p = 0; p < players; ++p)
        if (!Receive(ready[0], &byte, 1, 20000)) Fail("a player did not start");
    close(ready[0]);
    close(go[1]);  // all start at once
    for (auto& [pid, fd] : children) {
        Tally t{};
        if (!Receive(fd, &t, sizeof t, 60000)) Fail("a player did not report");
        close(fd);
        Wait(pid);
        f.notRanked += t.notRanked;
        f.savesFailed += t.saveFailed;
        f.saves += 3L * games + 1;
    }

    // Every stored file is whole, and no temporary file is left.
    for (const auto& e : fs::directory_iterator(storage, ec)) {
        const std::string name = e.path().filename().string();
        if (e.path().extension() == ".tmp") ++f.leftovers;
        for (const auto& [path, magic] : StoredFiles(storage))
            if (path == e.path().string() && !Whole(ReadFile(e.path()), magic, kHScoreVer))
                ++f.filesDamaged;
    }

    int out[2];
    if (pipe(out) != 0) Fail("pipe");
    const pid_t reader = Fork([&] {
        close(out[0]);
        ReadBack(library, ranks, players, out[1]);
    });
    close(out[1]);
    std::vector<Slot> slots(kModes * ranks);
    for (Slot& s : slots)
        if (!Receive(out[0], &s, sizeof s, 20000)) Fail("the reader did not report");
    std::vector<std::int32_t> lives(static_cast<std::size_t>(players) + 1);
    for (std::int32_t& l : lives)
        if (!Receive(out[0], &l, sizeof l, 20000)) Fail("the reader did not report");
    close(out[0]);
    Wait(reader);

    for (int p = 0; p < players; ++p) {
        if (lives[p] != p + 1) ++f.gamesNotLoaded;
        for (int g = 0; g < games; ++g) {
            ++f.results;
            const unsigned mode = static_cast<unsigned>(g) % kModes;
            const std::int32_t score = ScoreOf(round, p, g);
            const Slot* found = nullptr;
            for (unsigned r = 0; r < ranks; ++r)
                if (slots[mode * ranks + r].score == score) found = &slots[mode * ranks + r];
            if (!found)
                ++f.resultsLost;
            else if (NameOf(p, g) != found->name)
                ++f.namesLost;
        }
    }
    // The shared saved game holds one player's whole game.
    if (lives[players] < 1 || lives[players] > players) ++f.gamesNotLoaded;
}

// Whether the process holds a file lock (its pid in /proc/locks).
bool HoldsALock(pid_t pid) {
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        std::istringstream words(line);
        std::string number, kind, mode, access;
        long holder = 0;
        if (words >> number >> kind >> mode >> access >> holder && holder == pid) return true;
    }
    return false;
}

int KillRounds(const char* library, const fs::path& storage, int rounds) {
    int killedHolding = 0, blocked = 0, damaged = 0;
    for (int round = 0; round < rounds; ++round) {
        const pid_t writer = Fork([&] {
            Exports x = Load(library);
            x.KRHScoreInit(10, 1, "writer");
            for (int g = 0; g < 1000000; ++g) {
                x.KRHScoreGameNew3("game", 3, 0);
                x.KRHScoreGameScoreSet(g);
                const int rank = x.KRHScoreGameEndOk();
                if (rank >= 0) x.KRHScoreNameSet(static_cast<unsigned>(rank), "writer", 0);
            }
        });
        // Kill it in the middle of a change: while it holds the lock.
        bool held = false;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!held && std::chrono::steady_clock::now() < until) {
            held = HoldsALock(writer);
            if (!held) std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        kill(writer, SIGKILL);
        Wait(writer);
        if (held) ++killedHolding;

        int out[2];
        if (pipe(out) != 0) Fail("pipe");
        const pid_t next = Fork([&] {
            Exports x = Load(library);
            x.KRHScoreInit(10, 1, "next");
            x.KRHScoreGameNew3("game", 3, 0);
            x.KRHScoreGameScoreSet(2000000000);
            const int rank = x.KRHScoreGameEndOk();
            const std::int32_t saved =
                rank == 0 && x.KRHScoreNameSet(0, "next", 0) && x.KRHScoreFInit();
            Send(out[1], &saved, sizeof saved);
        });
        close(out[1]);
        std::int32_t saved = 0;
        if (!Receive(out[0], &saved, sizeof saved, 30000)) Fail("the next process did not report");
        close(out[0]);
        Wait(next);
        if (!saved) ++blocked;
        for (const auto& [path, magic] : StoredFiles(storage))
            if (!Whole(ReadFile(path), magic, kHScoreVer)) ++damaged;
    }
    std::printf("rounds:                       %d\n", rounds);
    std::printf("writers killed holding lock:  %d\n", killedHolding);
    std::printf("next processes blocked:       %d\n", blocked);
    std::printf("files damaged:                %d\n", damaged);
    const bool ok = killedHolding == rounds && blocked == 0 && damaged == 0;
    std::printf("%s\n", ok ? "PASS" : "FAIL");
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr,
                     "usage: %s LIBRARY SCRATCH play PROCESSES ROUNDS GAMES\n"
                     "       %s LIBRARY SCRATCH kill ROUNDS\n",
                     argv[0], argv[0]);
        return 64;
    }
    const std::string library = fs::absolute(argv[1]).string();
    const fs::path scratch = fs::absolute(argv[2]);
    const std::string mode = argv[3];
    if (scratch.parent_path() == scratch.root_path()) Fail("give a scratch folder below a folder");
    const fs::path storage = PrepareScratch(scratch, kGameName, kHScoreVer);
    fs::create_directories(storage);

    if (mode == "kill") return KillRounds(library.c_str(), storage, std::atoi(argv[4]));
    if (mode != "play" || argc != 7) Fail("unknown mode or arguments");
    const int players = std::atoi(argv[4]);
    const int rounds = std::atoi(argv[5]);
    const int games = std::atoi(argv[6]);
    if (players < 1 || rounds < 1 || games < 1) Fail("counts must be positive");

    Figures f;
    const auto started = std::chrono::steady_clock::now();
    for (int round = 0; round < rounds; ++round)
        PlayRound(library.c_str(), storage, round, players, games, f);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    std::printf("players x rounds x games:     %d x %d x %d\n", players, rounds, games);
    std::printf("results lost:                 %ld of %ld\n", f.resultsLost, f.results);
    std::printf("names lost:                   %ld of %ld\n", f.namesLost, f.results);
    std::printf("results not ranked:           %ld\n", f.notRanked);
    std::printf("saves failed:                 %ld of %ld\n", f.savesFailed, f.saves);
    std::printf("files damaged:                %ld\n", f.filesDamaged);
    std::printf("saved games not loaded:       %ld of %ld\n", f.gamesNotLoaded,
                static_cast<long>(rounds) * (players + 1));
    std::printf("temporary files left:         %ld\n", f.leftovers);
    std::printf("time:                         %.1f s\n", seconds);
    const bool ok = f.resultsLost == 0 && f.namesLost == 0 && f.notRanked == 0 &&
                    f.savesFailed == 0 && f.filesDamaged == 0 && f.gamesNotLoaded == 0 &&
                    f.leftovers == 0;
    std::printf("%s\n", ok ? "PASS" : "FAIL");
    return ok ? 0 : 1;
}
