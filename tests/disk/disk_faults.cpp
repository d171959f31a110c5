// Faults of the disk under libHScoreDll.so, loaded with dlopen() as a game
// loads it:
//
//   disk_faults LIBRARY SCRATCH full|read-only|missing-folder
//
// full            the machine data folder is a small tmpfs of its own; a
//                 filler file takes all its space, then gives it back page by
//                 page while the game saves after every page
// read-only       the storage folder is bound read-only onto itself while
//                 the game runs (read-only from the start, the per-user
//                 folder serves instead)
// missing-folder  the storage folder is removed after the library made it
//
// Each case first writes a score file and a saved game that all later checks
// compare with. While the fault lasts every save must return 0 and leave
// both files exactly as they were, and a fresh process must load them; no
// temporary file may stay behind. Once the fault is gone, saves succeed
// again (full, read-only), or keep failing without creating the folder or
// any file (missing-folder).
//
// The mounts live in a mount namespace of this process alone (unshare), so
// they end with it. Where the process may not make one (no root, a sandbox
// that forbids it) the full and read-only cases exit 77: skipped.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "loaded_library.h"

namespace fs = std::filesystem;
using namespace hs::loaded;

namespace {

constexpr int kHScoreVer = 2;
constexpr char kGameName[] = "Disk Game";
// A ranked game waits 750 ms for the processor clock estimate: few slots.
constexpr unsigned kRanks = 3;
constexpr unsigned kModes = 2;
// Room for every file the saves below write: the score file of 2 x 3 slots
// is under 2 KiB, each saved game about 12 KiB.
constexpr char kTmpfsSize[] = "size=128k";

std::string g_library;
long g_calls = 0;
int g_crashes = 0;
int g_lost = 0;
int g_refused = 0;

[[noreturn]] void Skip(const char* what) {
    std::printf("SKIP: %s: %s\n", what, std::strerror(errno));
    std::exit(77);
}

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "FAIL: %s\n", what.c_str());
    std::exit(1);
}

// A mount namespace of our own, whose mounts do not reach the system's.
void OwnMountNamespace() {
    if (unshare(CLONE_NEWNS) != 0) Skip("no mount namespace");
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        Skip("mounts cannot be made private");
}

// The table and the game every check compares with: slot (rank r, mode m)
// holds 100 * (m + 1) + r, the saved game "g" the score 777.
int WriteBaseline() {
    Exports x = Load(g_library.c_str());
    x.KRHScoreInit(kRanks, kModes, "base");
    for (unsigned m = 0; m < kModes; ++m) {
        for (unsigned r = kRanks; r-- > 0;) {
            x.KRHScoreGameNew3("baseline", 3, m);
            x.KRHScoreGameScoreSet(static_cast<int>(100 * (m + 1) + r));
            if (x.KRHScoreGameEndOk() != static_cast<int>(kRanks - 1 - r)) return 20;
        }
    }
    x.KRHScoreGameNew3("saved", 2, 1);
    x.KRHScoreGameScoreSet(777);
    if (!x.KRHScoreGameSave("g")) return 21;
    return x.KRHScoreFInit() ? 0 : 22;
}

// Whether a fresh process loads the baseline whole.
bool BaselineLoads() {
    ++g_calls;
    return InChild("loading the baseline", [] {
               Exports x = Load(g_library.c_str());
               x.KRHScoreInit(kRanks, kModes, "not loaded");
               for (unsigned m = 0; m < kModes; ++m)
                   for (unsigned r = 0; r < kRanks; ++r)
                       if (x.KRHScoreValGet(r, m) != static_cast<int>(100 * (m + 1) + kRanks - 1 - r))
                           return 30;
               if (!x.KRHScoreGameLoad(0, "g") || x.KRHScoreGameScoreGet() != 777) return 31;
               return 0;
           }) == 0;
}

// Every save the library has, in a process of its own; the number of saves
// that reported success. `afterStart`, when given, runs once the library has
// started (false: the child ends with status 60).
int SaveEverything(const char* label, const std::function<bool()>& afterStart = nullptr) {
    int succeeded = 0;
    const int status = InChild(std::string("saving ") + label, [&] {
        Exports x = Load(g_library.c_str());
        x.KRHScoreInit(kRanks, kModes, "faulty");
        if (afterStart && !afterStart()) return 60;
        int ok = 0;
        ok += x.KRHScoreNameSet(0, "renamed", 0);
        ok += x.KRHScoreClear("cleared");
        x.KRHScoreGameNew3("new", 3, 1);
        x.KRHScoreGameScoreSet(5000);
        x.KRHScoreGameEndOk();  // ranks; its save is not reported
        // A saved game of some 12 KiB: three pages of the disk.
        x.KRHScoreGameNew3("long", 3, 0);
        for (int level = 0; level < 750; ++level) x.KRHScoreLvlNew(level);
        ok += x.KRHScoreGameSave("g");
        ok += x.KRHScoreGameSave("fresh name");
        ok += x.KRHScoreGameSave(nullptr);
        ok += x.KRHScoreFInit();
        return ok;  // the status carries the count
    }, true);
    if (status < 0 || status > 6) {  // killed, or a sanitizer's status
        ++g_crashes;
        return -1;
    }
    g_calls += 12;
    succeeded = status;
    g_refused += 6 - succeeded;
    return succeeded;
}

// The files of the storage folder equal the baseline's, with nothing else
// beside them but the score file's lock file (made once; it holds nothing).
void ExpectBaselineFiles(const fs::path& storage, const std::string& score,
                         const std::string& game, const char* when) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(storage, ec))
        if (e.path().filename() != "HScoreDll.lck") names.push_back(e.path().filename());
    const bool same = ReadFile(storage / "HScoreDll.sav") == score &&
                      ReadFile(storage / "HScoreDll_g.sav") == game && names.size() == 2;
    if (!same || !BaselineLoads()) {
        ++g_lost;
        std::string listing;
        for (const auto& n : names) listing += " " + n;
        Fail(std::string(when) + ": the stored files changed or do not load:" + listing);
    }
}

// Every file of the storage folder but the lock file passes the checks of
// its header, and no temporary file stayed behind.
void ExpectWholeFiles(const fs::path& storage, const char* when) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(storage, ec)) {
        const std::string name = e.path().filename();
        if (name == "HScoreDll.lck") continue;
        const bool score = name == "HScoreDll.sav";
        const bool game = !score && name.rfind("HScoreDll_", 0) == 0 && e.path().extension() == ".sav";
        if ((!score && !game) || !Whole(ReadFile(e.path()), score ? "HS13" : "ST13", kHScoreVer)) {
            ++g_lost;
            Fail(std::string(when) + ": " + name + " is not a whole stored file");
        }
    }
}

void Report(const char* name) {
    std::printf("disk faults (%s): %ld calls made, %d saves refused, crashes %d, files lost %d\n",
                name, g_calls, g_refused, g_crashes, g_lost);
}

// ------------------------------------------------------------------ cases

int Full(const fs::path& scratch) {
    OwnMountNamespace();
    const fs::path machine = scratch / "machine";
    if (mount("tmpfs", machine.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, kTmpfsSize) != 0)
        Skip("no tmpfs");
    if (InChild("baseline", WriteBaseline) != 0) Fail("the baseline was not written");
    g_calls += 4 + 4 * kModes * kRanks;
    const fs::path storage = machine / "Zenthari/HScoreDll" / kGameName;
    const std::string score = ReadFile(storage / "HScoreDll.sav");
    const std::string game = ReadFile(storage / "HScoreDll_g.sav");
    if (!Whole(score, "HS13", kHScoreVer) || !Whole(game, "ST13", kHScoreVer))
        Fail("the baseline files are not whole");

    // Fill the file system to the last byte.
    const fs::path filler = machine / "filler";
    const int fd = open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) Fail("no filler file");
    static const char kPage[4096] = {};
    off_t filled = 0;
    for (;;) {
        const ssize_t n = write(fd, kPage, sizeof kPage);
        if (n <= 0) break;
        filled += n;
    }
    for (;;) {  // the last bytes, if any
        if (write(fd, kPage, 1) != 1) break;
        ++filled;
    }
    fsync(fd);

    // Give back one page at a time and save everything after each: while no
    // new file fits, the old files stay exactly as they were; once some fit,
    // every file in the folder is whole, old or new.
    int pagesFreed = 0;
    int firstFit = -1;
    for (;;) {
        const int saved = SaveEverything("into a full disk");
        if (saved < 0) Fail("a save into a full disk crashed");
        if (saved == 0) {
            ExpectBaselineFiles(storage, score, game, "a full disk");
        } else {
            if (firstFit < 0) firstFit = pagesFreed;
            ExpectWholeFiles(storage, "a disk filling up");
        }
        if (saved == 6) break;
        if (filled == 0) Fail("saves fail with the whole disk free");
        filled = filled > 4096 ? filled - 4096 : 0;
        if (ftruncate(fd, filled) != 0) Fail("the filler does not shrink");
        ++pagesFreed;
    }
    close(fd);
    fs::remove(filler);
    std::printf("disk faults (full): the first save fitted after %d pages were freed, "
                "all of them after %d\n", firstFit, pagesFreed);
    if (firstFit == 0) Fail("a save into the full disk succeeded");

    // With room again, every save succeeds.
    if (SaveEverything("with room again") != 6) Fail("saves fail with room on the disk");
    ExpectWholeFiles(storage, "with room again");
    Report("full");
    return 0;
}

int ReadOnly(const fs::path& scratch) {
    OwnMountNamespace();
    if (InChild("baseline", WriteBaseline) != 0) Fail("the baseline was not written");
    g_calls += 4 + 4 * kModes * kRanks;
    const fs::path storage = scratch / "machine/Zenthari/HScoreDll" / kGameName;
    const std::string score = ReadFile(storage / "HScoreDll.sav");
    const std::string game = ReadFile(storage / "HScoreDll_g.sav");

    // The folder bound onto itself, then made read-only (root's rights do
    // not pass that).
    const auto makeReadOnly = [&] {
        return mount(storage.c_str(), storage.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
               mount(nullptr, storage.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY,
                     nullptr) == 0;
    };
    if (!makeReadOnly()) Skip("no read-only bind mount");
    // A folder read-only at the start is not used: the per-user one serves.
    if (SaveEverything("with a folder read-only from the start") != 6)
        Fail("saves fail with a machine folder read-only from the start");
    if (umount(storage.c_str()) != 0) Fail("the read-only binding does not go");
    const fs::path userData = scratch / "home/.local/share/Zenthari";
    if (!fs::exists(userData / "HScoreDll" / kGameName / "HScoreDll.sav"))
        Fail("the saves did not go to the per-user folder");
    fs::remove_all(userData);
    ExpectBaselineFiles(storage, score, game, "a folder read-only from the start");

    // The folder turns read-only while the game runs (in the child, which
    // shares this mount namespace): every save fails.
    for (int i = 0; i < 3; ++i) {
        if (SaveEverything("into a read-only folder", makeReadOnly) != 0)
            Fail("a save into a read-only folder succeeded, or it did not turn read-only");
        if (umount(storage.c_str()) != 0) Fail("the read-only binding does not go");
        ExpectBaselineFiles(storage, score, game, "a read-only folder");
    }
    if (SaveEverything("into the writable folder again") != 6)
        Fail("saves fail in the writable folder");
    Report("read-only");
    return 0;
}

int MissingFolder(const fs::path& scratch) {
    if (InChild("baseline", WriteBaseline) != 0) Fail("the baseline was not written");
    g_calls += 4 + 4 * kModes * kRanks;
    const fs::path storage = scratch / "machine/Zenthari/HScoreDll" / kGameName;
    if (!BaselineLoads()) Fail("the baseline does not load");
    fs::remove_all(storage);

    // Process attach makes the folder again; a game that was loaded before
    // it went keeps saving into the gone folder.
    const int status = InChild("saving into a removed folder", [&] {
        Exports x = Load(g_library.c_str());
        x.KRHScoreInit(kRanks, kModes, "kept");
        fs::remove_all(storage);
        int ok = 0;
        for (int round = 0; round < 5; ++round) {
            ok += x.KRHScoreNameSet(1, "renamed", 1);
            ok += x.KRHScoreClear("cleared");
            x.KRHScoreGameNew3("new", 3, 0);
            x.KRHScoreGameScoreSet(99);
            if (x.KRHScoreGameEndOk() != 0) return 40;  // ranked in memory
            ok += x.KRHScoreGameSave("g");
            ok += x.KRHScoreGameSave(nullptr);
            ok += x.KRHScoreGameLoad(0, "g");  // nothing to load: a fresh game
            if (x.KRHScoreGameScoreGet() != 0) return 41;
        }
        ok += x.KRHScoreFInit();
        return ok;
    }, true);
    g_calls += 2 + 5 * 9 + 1;
    if (status < 0 || status > 30) ++g_crashes;
    if (status != 0) Fail("a save without the storage folder succeeded or crashed");
    g_refused += 5 * 4 + 1;
    if (fs::exists(storage)) Fail("a save made the storage folder again");
    // Nothing landed elsewhere: the current folder holds the settings only.
    int others = 0;
    for (const auto& e : fs::recursive_directory_iterator(scratch / "run"))
        if (e.path().filename().string().rfind("HScoreDll.ini", 0) != 0) ++others;
    if (others != 0) Fail("a save wrote into the current folder");
    Report("missing-folder");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: disk_faults LIBRARY SCRATCH full|read-only|missing-folder\n");
        return 64;
    }
    g_library = fs::absolute(argv[1]).string();
    const fs::path scratch = fs::absolute(argv[2]);
    const std::string kind = argv[3];
    PrepareScratch(scratch, kGameName, kHScoreVer);
    if (kind == "full") return Full(scratch);
    if (kind == "read-only") return ReadOnly(scratch);
    if (kind == "missing-folder") return MissingFolder(scratch);
    std::fprintf(stderr, "disk_faults: unknown case %s\n", kind.c_str());
    return 64;
}
