// The Linux platform layer against the real system, in a scratch folder.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/posix/posix_platform.h"
#include "scoped_env.h"
#include "scratch_folder.h"

namespace hs {
namespace {

using test::LittleEndian32;
using test::ScopedEnv;
using test::ScratchFolder;

// The type numbers at the start of a value file.
constexpr std::uint32_t kStoredText = 1;
// Both numbers equal the registry's own, REG_SZ and REG_BINARY.
constexpr std::uint32_t kStoredBinary = 3;

// A file that cannot be opened reads as an empty string, so a comparison with expected content
// fails without an exception.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Both configuration folders point into the scratch folder, so the tests write to no real store.
// `scratch` has to stay the first member, because the two variables after it are built from its
// path.
class PosixStoreTest : public ::testing::Test {
protected:
    ScratchFolder scratch;
    ScopedEnv userConfig{"XDG_CONFIG_HOME", scratch / "user"};
    // XDG_CONFIG_DIRS is a list separated by colons in order of preference, so the scratch folder
    // comes before the system's own.
    ScopedEnv machineConfig{"XDG_CONFIG_DIRS", (scratch / "machine") + ":/etc/xdg"};
    posix::PosixPlatform sys;
};

TEST_F(PosixStoreTest, UserValueRoundTripsThroughOneFilePerValue) {
    KeyHandle key = sys.CreateUserKey("Software\\Tarnwick\\KRGPlayer");
    ASSERT_NE(key, nullptr);
    const unsigned char id[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    ASSERT_TRUE(sys.SetValue(key, "DataID", kValueBinary, id, sizeof id));
    sys.CloseKey(key);

    // The documented layout: lower-cased parts, the bytes as hex digits.
    const std::string folder = scratch / "user/HScoreDll/registry/software/tarnwick/krgplayer/";
    // Sixteen bytes make 32 lower-case digits and a closing newline. The binary ".value" form must
    // not appear beside it.
    EXPECT_EQ(ReadFile(folder + "dataid.hex"), "0102030405060708090a0b0c0d0e0f10\n");
    EXPECT_FALSE(std::filesystem::exists(folder + "dataid.value"));

    // Opened and queried in another case than it was written in: like the registry, the store
    // ignores the case of key and value names.
    key = sys.CreateUserKey("software\\tarnwick\\krgplayer");
    unsigned char back[16] = {};
    ValueType type = ValueType::Other;
    std::uint32_t size = sizeof back;
    ASSERT_TRUE(sys.QueryValue(key, "dataid", &type, back, &size));
    EXPECT_EQ(type, kValueBinary);
    EXPECT_EQ(size, 16u);
    EXPECT_EQ(std::memcmp(back, id, 16), 0);

    // A buffer too small fails and tells the size needed.
    size = 8;
    // `size` is both input and output. The refused call changes it from 8 to 16, so a caller can
    // get a buffer of that size and ask again.
    EXPECT_FALSE(sys.QueryValue(key, "DataID", &type, back, &size));
    EXPECT_EQ(size, 16u);
    sys.CloseKey(key);
}

TEST_F(PosixStoreTest, MachineKeysAreOnlyReadAndNeverCreated) {
    // With no value file below it, a machine key gives a null handle, not an empty key, and
    // looking for it must leave no folder behind.
    EXPECT_EQ(sys.OpenMachineKey("SOFTWARE\\Tarnwick\\GamePlayer"), nullptr);
    EXPECT_FALSE(std::filesystem::exists(scratch / "machine/HScoreDll"));

    // The length 6 takes in the null after "mark7", so the file holds four type bytes and then six
    // bytes of text.
    scratch.Write("machine/HScoreDll/registry/software/tarnwick/gameplayer/dmark.value",
                  LittleEndian32(kStoredText) + std::string("mark7", 6));
    KeyHandle key = sys.OpenMachineKey("SOFTWARE\\Tarnwick\\GamePlayer");
    ASSERT_NE(key, nullptr);
    char text[64] = {};
    ValueType type = ValueType::Other;
    std::uint32_t size = sizeof text;
    ASSERT_TRUE(sys.QueryValue(key, "DMark", &type, text, &size));
    EXPECT_EQ(type, kValueText);
    EXPECT_STREQ(text, "mark7");
    // The value itself is well formed (the 2 counts the null after "x"), so the refusal comes from
    // the key being a machine key.
    EXPECT_FALSE(sys.SetValue(key, "DMark", kValueText, "x", 2));
    sys.CloseKey(key);
}

// Value files as a person writes them, and the earlier binary form, which
// is still read and goes with the next write.
TEST_F(PosixStoreTest, HandWrittenValueFilesAreRead) {
    struct Case {
        const char* what;
        const char* file;     // in the key's folder
        std::string content;
        bool ok;
        ValueType type;
        std::string value;    // as the registry gives it
    };
    // Text comes back with the terminating null that a person does not write into the file: "D123"
    // is 5 bytes with or without its final newline, and an empty file gives one null byte.
    // Malformed hex fails as a whole, so "0ff" does not yield its first byte.
    const Case cases[] = {
        {"text with a newline", "dmark.txt", "D123\n", true, kValueText, std::string("D123", 5)},
        {"text without one", "dmark.txt", "D123", true, kValueText, std::string("D123", 5)},
        {"only one newline is dropped", "dmark.txt", "D1\n\n", true, kValueText,
         std::string("D1\n", 4)},
        {"empty text", "dmark.txt", "", true, kValueText, std::string(1, '\0')},
        {"hex, either case", "dmark.hex", "00fF7a\n", true, kValueBinary, std::string("\0\xff\x7a", 3)},
        {"hex with an odd count", "dmark.hex", "0ff\n", false, kValueBinary, ""},
        {"hex with another character", "dmark.hex", "0g\n", false, kValueBinary, ""},
        {"hex with a space", "dmark.hex", "00 ff\n", false, kValueBinary, ""},
        {"the earlier form", "dmark.value", LittleEndian32(kStoredText) + std::string("D9", 3), true,
         kValueText, std::string("D9", 3)},
    };
    const std::string folder = scratch / "user/HScoreDll/registry/software/test/";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases use three file names for the same value, so a file left from the case before
        // could answer in place of this one.
        std::filesystem::remove_all(folder);
        scratch.Write("user/HScoreDll/registry/software/test/" + std::string(c.file), c.content);
        KeyHandle key = sys.CreateUserKey("software\\test");
        ASSERT_NE(key, nullptr);
        char data[64] = {};
        ValueType type = ValueType::Other;
        std::uint32_t size = sizeof data;
        ASSERT_EQ(sys.QueryValue(key, "DMark", &type, data, &size), c.ok);
        if (c.ok) {
            EXPECT_EQ(type, c.type);
            EXPECT_EQ(std::string(data, size), c.value);
        }
        sys.CloseKey(key);
    }

    // A write leaves the plain form alone: the earlier file goes.
    std::filesystem::remove_all(folder);
    scratch.Write("user/HScoreDll/registry/software/test/dataid.value",
                  LittleEndian32(kStoredBinary) + std::string(16, 'x'));
    KeyHandle key = sys.CreateUserKey("software\\test");
    // The value changes from binary to text here. The length 3 counts the null, which the file
    // does not keep: "id" is stored with a newline in its place.
    ASSERT_TRUE(sys.SetValue(key, "DataID", kValueText, "id", 3));
    sys.CloseKey(key);
    EXPECT_EQ(ReadFile(folder + "dataid.txt"), "id\n");
    EXPECT_FALSE(std::filesystem::exists(folder + "dataid.value"));
}

TEST_F(PosixStoreTest, NamesThatCouldLeaveTheStoreAreRejected) {
    // The parts between backslashes become folder names. A part that is "..", "." or empty, or
    // that holds a slash, makes the whole path invalid, and so does an empty path.
    for (const char* path : {"software\\..\\..\\etc", "software\\\\x", "a/b", "", "software\\."})
        EXPECT_EQ(sys.CreateUserKey(path), nullptr) << path;
    KeyHandle key = sys.CreateUserKey("software\\test");
    ASSERT_NE(key, nullptr);
    // Value names become file names and follow the same rule. The key was opened under a good
    // name, so these failures are due to the value names alone.
    for (const char* name : {"..", "../escape", "", "a/b"})
        EXPECT_FALSE(sys.SetValue(key, name, kValueText, "x", 2)) << name;
    sys.CloseKey(key);
}

TEST(PosixFoldersTest, MachineFolderMustExistAndBeWritable) {
    ScratchFolder scratch;
    posix::PosixPlatform sys;
    char out[kMaxPath] = {};
    {
        // A missing machine-wide folder is reported and not made, unlike the per-user folder in
        // the next test.
        ScopedEnv machine(posix::kMachineDataEnv, scratch / "missing");
        EXPECT_FALSE(sys.GetAppDataFolder(AppDataFolder::MachineWide, out));
        EXPECT_FALSE(std::filesystem::exists(scratch / "missing"));
    }
    std::filesystem::create_directories(scratch / "games");
    ScopedEnv machine(posix::kMachineDataEnv, scratch / "games");
    ASSERT_TRUE(sys.GetAppDataFolder(AppDataFolder::MachineWide, out));
    EXPECT_EQ(std::string(out), scratch / "games");
}

TEST(PosixFoldersTest, UserFolderIsCreatedBelowXdgDataHome) {
    ScratchFolder scratch;
    posix::PosixPlatform sys;
    char out[kMaxPath] = {};
    {
        // Two levels are missing here, "data" and "home", and both have to be made.
        ScopedEnv data("XDG_DATA_HOME", scratch / "data/home");
        ASSERT_TRUE(sys.GetAppDataFolder(AppDataFolder::PerUser, out));
        EXPECT_EQ(std::string(out), scratch / "data/home");
        EXPECT_TRUE(std::filesystem::is_directory(out));
    }
    // A null value unsets the variable, which leaves the XDG default below HOME, ".local/share".
    ScopedEnv data("XDG_DATA_HOME", nullptr);
    ScopedEnv home("HOME", scratch / "h");
    ASSERT_TRUE(sys.GetAppDataFolder(AppDataFolder::PerUser, out));
    EXPECT_EQ(std::string(out), scratch / "h/.local/share");
}

TEST(PosixFoldersTest, AppendPathJoinsWithOneSeparatorAndNeverOverflows) {
    posix::PosixPlatform sys;
    // The path starts with a trailing separator and a later part brings a leading one; in both
    // places exactly one must remain.
    char path[kMaxPath] = "/var/games/";
    ASSERT_TRUE(sys.AppendPath(path, "Zenthari"));
    ASSERT_TRUE(sys.AppendPath(path, "/HScoreDll"));
    EXPECT_STREQ(path, "/var/games/Zenthari/HScoreDll");

    // Path, separator and this part together make kMaxPath characters, which leaves no room for
    // the null. One character less gives kMaxPath - 1, the longest path that fits.
    std::string longPart(kMaxPath - std::strlen(path) - 1, 'x');  // one byte too many
    EXPECT_FALSE(sys.AppendPath(path, longPart.c_str()));
    // A refused append must leave the path as it was, not partly extended.
    EXPECT_STREQ(path, "/var/games/Zenthari/HScoreDll");
    longPart.pop_back();
    EXPECT_TRUE(sys.AppendPath(path, longPart.c_str()));
    EXPECT_EQ(std::strlen(path), kMaxPath - 1);
}

// A single level below the data folder is enough to refuse the whole path. Each case changes one
// thing in a tree of the user's own, so the answer can be put down to that change.
TEST(PosixFoldersTest, AMachineStorageFolderIsKeptOnlyWhereNoOtherAccountReachesIn) {
    ScratchFolder scratch;
    posix::PosixPlatform sys;
    const std::string games = scratch / "games";
    // The variable ends in a slash while the paths compared with it do not double it; this must
    // make no difference.
    ScopedEnv machine(posix::kMachineDataEnv, games + "/");
    const std::string store = games + "/Zenthari/HScoreDll/Game";
    // Giving folders to another account needs root. For an ordinary user the four cases marked
    // needsRoot are passed over, so a full check of these rules needs a run as root.
    const bool root = geteuid() == 0;
    const struct {
        const char* what;
        bool needsRoot;
        void (*change)(const std::string& games, const std::string& store);
        bool kept;
    } cases[] = {
        {"the user's own tree", false, [](const std::string&, const std::string&) {}, true},
        {"a link at the game's folder", false,
         [](const std::string& g, const std::string& s) {
             std::filesystem::remove(s);
             // The link's target, "elsewhere" beside the games folder, is created before the
             // change is made, so the refusal is for the link and not for a missing folder.
             std::filesystem::create_directory_symlink(g + "/../elsewhere", s);
         },
         false},
        {"a level open to all", false,
         [](const std::string& g, const std::string&) { chmod((g + "/Zenthari/HScoreDll").c_str(), 0777); },
         false},
        {"a sticky level open to all", false,
         [](const std::string& g, const std::string&) { chmod((g + "/Zenthari").c_str(), 01777); },
         false},
        {"another account's level", true,
         [](const std::string& g, const std::string&) { chown((g + "/Zenthari").c_str(), 4242, 4242); },
         false},
        {"another account's setgid level of the user's group", true,
         [](const std::string& g, const std::string&) {
             // Mode 02775 lets the owner and the group write. The group is the process's own, so
             // the level is accepted although account 4242 owns it; the next case differs only in
             // its group, 4200, and is refused.
             chown((g + "/Zenthari").c_str(), 4242, getegid());
             chmod((g + "/Zenthari").c_str(), 02775);
         },
         true},
        {"a setgid level of another group, writable by it", true,
         [](const std::string& g, const std::string&) {
             chown((g + "/Zenthari").c_str(), 4242, 4200);
             chmod((g + "/Zenthari").c_str(), 02775);
         },
         false},
        {"another account's sticky last folder", true,
         [](const std::string&, const std::string& s) {
             chown(s.c_str(), 4242, getegid());
             // Setgid and sticky together. In a sticky folder only root, the folder's owner or a
             // file's owner may replace that file, so members of the group could not swap in each
             // other's files.
             chmod(s.c_str(), 03775);
         },
         false},
    };
    for (const auto& c : cases) {
        if (c.needsRoot && !root) continue;
        // The tree is built anew for each case, because owners, modes and links set by one would
        // otherwise carry over into the next.
        std::filesystem::remove_all(games);
        std::filesystem::create_directories(store);
        std::filesystem::create_directories(scratch / "elsewhere");
        c.change(games, store);
        EXPECT_EQ(sys.MayKeepFilesIn(store.c_str()), c.kept) << c.what;
    }
    // Only folders below the machine-wide data folder qualify.
    std::filesystem::create_directories(scratch / "games2/Zenthari");
    // "games2" begins with the same characters as "games", so a comparison of text without regard
    // to where a path part ends would accept it.
    EXPECT_FALSE(sys.MayKeepFilesIn((scratch / "games2/Zenthari").c_str()));
    EXPECT_FALSE(sys.MayKeepFilesIn(games.c_str()));
}

TEST(PosixFoldersTest, WhatIsMadeInASetgidFolderIsTheGroupsToWrite) {
    ScratchFolder scratch;
    posix::PosixPlatform sys;
    // Fixes the modes whoever runs the test: 022 turns 0777 and 0666 into 0755 and 0644, the plain
    // folder's figures. Below the setgid folder the group's write bit must survive this umask. The
    // umask belongs to the whole process, hence the saved value.
    const mode_t umaskBefore = umask(022);
    const std::string shared = scratch / "shared";
    std::filesystem::create_directory(shared);
    // The mode is set by chmod because the umask would have taken the group's write bit from a
    // newly created folder; chmod is not subject to it.
    ASSERT_EQ(chmod(shared.c_str(), 02775), 0);
    const struct {
        std::string folder;
        mode_t folderMode;
        mode_t fileMode;
    } cases[] = {
        {shared + "/Zenthari", 02775, 0664},
        {scratch / "plain", 0755, 0644},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(sys.CreateFolder(c.folder.c_str())) << c.folder;
        struct stat info {};
        ASSERT_EQ(lstat(c.folder.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, c.folderMode) << c.folder;
        const std::string file = c.folder + "/HScoreDll.sav";
        FileHandle handle = sys.CreateFileForWrite(file.c_str());
        ASSERT_NE(handle, nullptr) << file;
        sys.CloseFile(handle);
        ASSERT_EQ(lstat(file.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, c.fileMode) << file;
    }
    EXPECT_FALSE(sys.CreateFolder(shared.c_str()));  // there already
    umask(umaskBefore);
}

TEST(PosixFilesTest, RenameOverSwapsTheWholeContent) {
    ScratchFolder scratch;
    posix::PosixPlatform sys;
    const std::string target = scratch.Write("score.sav", "old content");
    const std::string temporary = scratch / "score.sav.tmp";
    FileHandle file = sys.CreateFileForWrite(temporary.c_str());
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(sys.WriteFile(file, "new", 3));
    // Going back to the start overwrites one byte and keeps the rest, so "new" becomes "New".
    ASSERT_TRUE(sys.SeekFile(file, 0));
    ASSERT_TRUE(sys.WriteFile(file, "N", 1));
    ASSERT_TRUE(sys.FlushFile(file));
    ASSERT_TRUE(sys.CloseFile(file));
    // Until the rename, a reader of the target sees the old content whole; the new bytes exist
    // only under the temporary name.
    EXPECT_EQ(ReadFile(target), "old content");
    ASSERT_TRUE(sys.RenameOver(temporary.c_str(), target.c_str()));
    EXPECT_EQ(ReadFile(target), "New");
    EXPECT_FALSE(std::filesystem::exists(temporary));
    EXPECT_FALSE(sys.RenameOver((scratch / "absent").c_str(), target.c_str()));
}

// Locks between processes: flock on the lock file, as two open files of
// this process (which exclude each other as two processes would) and a child.
TEST(PosixFilesTest, FileLocksExcludeAWriterAndEndWithTheirHolder) {
    ScratchFolder scratch;
    posix::PosixPlatform sys;
    // A lock file left behind by a holder long gone is no lock.
    const std::string path = scratch.Write("score.lck", "left behind");
    auto take = [&](LockKind kind, std::uint32_t timeoutMs, LockHandle* lock) {
        return sys.TakeFileLock(path.c_str(), kind, timeoutMs, lock);
    };
    LockHandle first = nullptr, second = nullptr, third = nullptr;
    // A timeout of 0 still takes a free lock; it only means that there is no waiting for a busy
    // one.
    ASSERT_EQ(take(LockKind::Exclusive, 0, &first), LockResult::Taken);
    EXPECT_EQ(take(LockKind::Exclusive, 30, &second), LockResult::TimedOut);
    // The handle must stay null after a timeout, so there is nothing to release.
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(take(LockKind::Shared, 30, &second), LockResult::TimedOut);
    sys.ReleaseFileLock(first);
    // Shared locks exist side by side, but a writer has to wait until the last of them is gone.
    ASSERT_EQ(take(LockKind::Shared, 0, &first), LockResult::Taken);
    ASSERT_EQ(take(LockKind::Shared, 0, &second), LockResult::Taken);
    EXPECT_EQ(take(LockKind::Exclusive, 30, &third), LockResult::TimedOut);
    // Both must go before the fork. A flock lock belongs to the open file, which a child shares,
    // so a lock still held here would live on in the child as well.
    sys.ReleaseFileLock(first);
    sys.ReleaseFileLock(second);

    // A holder killed with the lock held.
    int ready[2];
    // The pipe orders the two processes: the child writes its byte only once it holds the lock,
    // and the parent's read waits for it. Without this the parent might try before the child had
    // taken anything.
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    if (child == 0) {
        LockHandle held = nullptr;
        // The child leaves through _exit, so it neither returns into the test runner nor runs the
        // parent's exit handlers and buffered output a second time.
        if (take(LockKind::Exclusive, 0, &held) != LockResult::Taken) _exit(1);
        if (write(ready[1], "x", 1) != 1) _exit(2);
        sleep(30);  // until killed, or the test gave up
        _exit(0);
    }
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    EXPECT_EQ(take(LockKind::Exclusive, 30, &third), LockResult::TimedOut);
    kill(child, SIGKILL);
    // Once waitpid returns, the kernel has closed the child's files and dropped its lock with
    // them. SIGKILL lets no code of the child run, so nothing else could have released it.
    waitpid(child, nullptr, 0);
    EXPECT_EQ(take(LockKind::Exclusive, 1000, &third), LockResult::Taken);
    sys.ReleaseFileLock(third);
    close(ready[0]);
    close(ready[1]);
    // Taking the lock neither empties nor writes the file; its content has no meaning.
    EXPECT_EQ(ReadFile(path), "left behind");
}

TEST(PosixFilesTest, WhatIsNoLockFileIsUnavailableAtOnce) {
    ScratchFolder scratch;
    posix::PosixPlatform sys;
    const std::string victim = scratch.Write("victim", "someone else's");
    std::filesystem::create_symlink(victim, scratch / "link.lck");
    ASSERT_EQ(mkfifo((scratch / "pipe.lck").c_str(), 0600), 0);
    std::filesystem::create_directory(scratch / "folder.lck");
    // A link, a FIFO, a folder, and a name in a folder that does not exist: none can become a lock
    // file by waiting.
    for (const char* name : {"link.lck", "pipe.lck", "folder.lck", "missing/x.lck"}) {
        SCOPED_TRACE(name);
        LockHandle lock = nullptr;
        // The full minute is allowed on purpose: Unavailable, and not TimedOut, shows that the
        // call did not wait for the timeout to run out.
        EXPECT_EQ(sys.TakeFileLock((scratch / name).c_str(), LockKind::Exclusive, 60000, &lock),
                  LockResult::Unavailable);
        EXPECT_EQ(lock, nullptr);
    }
    EXPECT_EQ(ReadFile(victim), "someone else's");
}

TEST(PosixFilesTest, AFileStampTellsAReplacedFileEvenOfTheSameBytes) {
    ScratchFolder scratch;
    posix::PosixPlatform sys;
    const std::string path = scratch / "score.sav";
    FileStamp none;
    EXPECT_FALSE(sys.ReadFileStamp(path.c_str(), &none));
    // A failed read must leave the stamp at its default value, so that "no file" compares equal to
    // "no file".
    EXPECT_EQ(none, FileStamp{});

    scratch.Write("score.sav", "HS13 the header and more");
    FileStamp first, again, replaced;
    ASSERT_TRUE(sys.ReadFileStamp(path.c_str(), &first));
    ASSERT_TRUE(sys.ReadFileStamp(path.c_str(), &again));
    EXPECT_EQ(first, again);
    // `head` holds the first 16 bytes, here up to and including the space after "header"; the
    // other 8 bytes of the 24 count only in `size`.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(first.head), 16), "HS13 the header ");
    EXPECT_EQ(first.size, 24u);

    scratch.Write("next.sav", "HS13 the header and more");
    // The new file has the same size and the same first bytes, so the stamps can differ only in
    // what they record beyond content.
    ASSERT_TRUE(sys.RenameOver((scratch / "next.sav").c_str(), path.c_str()));
    ASSERT_TRUE(sys.ReadFileStamp(path.c_str(), &replaced));
    EXPECT_NE(replaced, first);
}

struct LocaleCase {
    // A null in `lcAll` or `lang` means that the variable is unset for the case.
    const char* lcAll;
    const char* lang;
    const char* expected;  // null: the locale names no code page
};

TEST(PosixTextTest, DefaultCodePageFollowsTheLocaleLanguage) {
    // Besides the language, the cases fix three rules: the territory separates zh_TW from zh_CN, a
    // code page named in the locale (CP1253) goes before the language, and LC_ALL goes before
    // LANG.
    const LocaleCase cases[] = {
        {nullptr, "ru_RU.UTF-8", "1251"}, {nullptr, "de_DE.UTF-8", "1252"},
        {nullptr, "pl_PL", "1250"},       {nullptr, "zh_TW.UTF-8", "950"},
        {nullptr, "zh_CN.UTF-8", "936"},  {nullptr, "en_US.CP1253", "1253"},
        {"el_GR.UTF-8", "en_US", "1253"}, {nullptr, "C.UTF-8", nullptr},
        {nullptr, "POSIX", nullptr},      {nullptr, nullptr, nullptr},
    };
    posix::PosixPlatform sys;
    // LC_CTYPE ranks between LC_ALL and LANG, so a value from the tester's own environment would
    // hide the LANG of the cases.
    ScopedEnv ctype("LC_CTYPE", nullptr);
    for (const LocaleCase& c : cases) {
        ScopedEnv all("LC_ALL", c.lcAll);
        ScopedEnv lang("LANG", c.lang);
        char text[16] = {};
        SCOPED_TRACE(c.lang ? c.lang : "(unset)");
        if (c.expected) {
            ASSERT_TRUE(sys.DefaultAnsiCodePageText(text));
            EXPECT_STREQ(text, c.expected);
        } else {
            EXPECT_FALSE(sys.DefaultAnsiCodePageText(text));
        }
    }
}

struct ConversionCase {
    std::uint32_t codePage;
    std::u16string text;
    std::string expected;
};

TEST(PosixTextTest, WideToCodePageReplacesWhatHasNoMapping) {
    // The literal is split after \xdf because a hex escape takes in all hex digits that follow,
    // and the "e" would become part of it.
    const ConversionCase cases[] = {
        {1252, u"Gr\u00fc\u00dfe \u20ac", "Gr\xfc\xdf" "e \x80"},
        {1252, u"\u0416ok", "?ok"},         // Cyrillic has no place in 1252
        {1251, u"\u0416ok", "\xc6ok"},
        {1252, u"a\U0001F600b", "a?b"},     // a surrogate pair is one character
        {1252, std::u16string(u"a") + char16_t(0xD800), "a?"},  // a lone surrogate
        {65001, u"\u00e9", "\xc3\xa9"},
    };
    posix::PosixPlatform sys;
    for (const ConversionCase& c : cases) {
        SCOPED_TRACE(c.expected);
        const auto* units = reinterpret_cast<const std::uint16_t*>(c.text.data());
        const int count = static_cast<int>(c.text.size());
        // A null buffer with room 0 asks for the number of bytes only. No terminating null is
        // counted: "?ok" needs 3.
        const int needed = sys.WideToCodePage(c.codePage, units, count, nullptr, 0);
        ASSERT_EQ(needed, static_cast<int>(c.expected.size()));
        std::string out(needed, '\0');
        ASSERT_EQ(sys.WideToCodePage(c.codePage, units, count, &out[0], needed), needed);
        EXPECT_EQ(out, c.expected);
        // With needed - 1 bytes the call must fail with 0 and not cut the text. At needed = 1 the
        // room would be 0, which is the question for the size, so that case is left out.
        if (needed > 1) {
            EXPECT_EQ(sys.WideToCodePage(c.codePage, units, count, &out[0], needed - 1), 0);
        }
    }
    const std::uint16_t a[] = {'a'};
    EXPECT_EQ(sys.WideToCodePage(4242, a, 1, nullptr, 0), 0);  // unknown code page
}

// Texts of many characters the code page lacks, mixed with ones it has, in
// single-byte and double-byte code pages: each missing character becomes one
// default character, the others their bytes, lone surrogates included.
TEST(PosixTextTest, LongTextsFullOfMissingCharactersConvertWhole) {
    const auto repeat = [](const auto& piece, int times) {
        // decay_t removes the const and the reference that `decltype(piece)` carries, leaving a
        // string type that can be appended to and returned.
        std::decay_t<decltype(piece)> text;
        for (int i = 0; i < times; ++i) text += piece;
        return text;
    };
    // A low surrogate without its partner is no character in any encoding; it has to come out as
    // one "?" even in UTF-8.
    const std::u16string lone(1, char16_t(0xDC00));
    // In the 932 text each repeat is five units and five bytes: the first letter gives "?", the
    // kana two bytes, "x" one, and the surrogate pair a single "?". 30000 repeats therefore need
    // 150000 bytes, and a replacement counted wrongly just once changes the total.
    const ConversionCase cases[] = {
        {1252, repeat(std::u16string(u"\u0416\u4e00a\u00e9"), 50000), repeat(std::string("??a\xe9"), 50000)},
        {1251, repeat(std::u16string(u"\u00e9\u0416") + lone, 40000), repeat(std::string("?\xc6?"), 40000)},
        {932, repeat(std::u16string(u"\u00eb\u3042x\U0001F600"), 30000), repeat(std::string("?\x82\xa0x?"), 30000)},
        // U+2170 has two codes in 932 (0xEEEF and 0xFA40): the one iconv gives.
        {932, std::u16string(u"\u2170\u00eb\u2252"), "\xfa\x40?\x81\xe0"},
        {65001, repeat(std::u16string(u"\u00e9") + lone, 30000), repeat(std::string("\xc3\xa9?"), 30000)},
    };
    posix::PosixPlatform sys;
    for (const ConversionCase& c : cases) {
        SCOPED_TRACE(c.codePage);
        const auto* units = reinterpret_cast<const std::uint16_t*>(c.text.data());
        const int count = static_cast<int>(c.text.size());
        ASSERT_EQ(sys.WideToCodePage(c.codePage, units, count, nullptr, 0),
                  static_cast<int>(c.expected.size()));
        std::string out(c.expected.size(), '\0');
        ASSERT_EQ(sys.WideToCodePage(c.codePage, units, count, &out[0], static_cast<int>(out.size())),
                  static_cast<int>(out.size()));
        // Compared as a plain condition: EXPECT_EQ would print both strings on failure, up to
        // 200000 bytes each.
        EXPECT_TRUE(out == c.expected);
    }
}

// Handlers record what the hooks hand them.
std::vector<MouseEvent::Kind> g_mouseMessages;
// The handlers are plain functions without a context argument, so what they record has to be
// global. The test empties both lists before it starts.
std::vector<KeyEvent> g_keyFlags;
void RecordMouse(const MouseEvent& event) { g_mouseMessages.push_back(event.kind); }
void RecordKey(KeyEvent event) { g_keyFlags.push_back(event); }

MouseEvent At(std::int32_t x, std::int32_t y, bool release) {
    MouseEvent event;
    event.kind = release ? MouseEvent::Kind::ButtonRelease : MouseEvent::Kind::Position;
    event.x = x;
    event.y = y;
    return event;
}

TEST(PosixInputTest, ReportedEventsReachOnlyInstalledHandlers) {
    posix::PosixPlatform sys;
    g_mouseMessages.clear();
    g_keyFlags.clear();
    // The position is kept with no hook installed, and negative coordinates are kept as they are.
    sys.ReportMouseEvent(At(7, -3, false));  // before any hook: only the position
    std::int32_t x = 0, y = 0;
    sys.CursorPos(&x, &y);
    EXPECT_EQ(x, 7);
    EXPECT_EQ(y, -3);
    EXPECT_TRUE(g_mouseMessages.empty());

    HookHandle keyboard = sys.InstallKeyboardHook(RecordKey);
    HookHandle mouse = sys.InstallMouseHook(RecordMouse);
    ASSERT_NE(keyboard, nullptr);
    ASSERT_NE(mouse, nullptr);
    // The refused second hook must not disturb the first: the two mouse events below arrive once
    // each.
    EXPECT_EQ(sys.InstallMouseHook(RecordMouse), nullptr);  // one of each kind
    sys.ReportMouseEvent(At(1, 1, false));
    sys.ReportMouseEvent(At(1, 1, true));
    sys.ReportKeyEvent(KeyEvent::Press);
    sys.ReportKeyEvent(KeyEvent::Repeat);
    EXPECT_EQ(g_mouseMessages, (std::vector<MouseEvent::Kind>{MouseEvent::Kind::Position,
                                                              MouseEvent::Kind::ButtonRelease}));
    EXPECT_EQ(g_keyFlags, (std::vector<KeyEvent>{KeyEvent::Press, KeyEvent::Repeat}));

    sys.RemoveHook(keyboard);
    sys.RemoveHook(mouse);
    // After removal both reports still go through the platform, but the lists must stay at the two
    // entries each already has.
    sys.ReportMouseEvent(At(2, 2, true));
    sys.ReportKeyEvent(KeyEvent::Repeat);
    EXPECT_EQ(g_mouseMessages.size(), 2u);
    EXPECT_EQ(g_keyFlags.size(), 2u);
}

// --- the diagnostics' sink and the system's error text ---

TEST(PosixDiagnosticsTest, TheSettingChoosesNothingTheStandardErrorOrAFileAppendedTo) {
    ScratchFolder scratch;
    // An unset variable and an empty one both mean that no diagnostics are wanted.
    EXPECT_FALSE(posix::DiagnosticsSink(nullptr).Wanted());
    EXPECT_FALSE(posix::DiagnosticsSink("").Wanted());

    const std::string log = scratch.Write("log/hscore.log", "an earlier line\n");
    {
        // The sink lives in its own scope, so it is destroyed before the file is read. It adds the
        // newline to each line itself.
        posix::DiagnosticsSink sink(log.c_str());
        ASSERT_TRUE(sink.Wanted());
        sink.Write("HScoreDll: KRHScoreSend: one");
        sink.Write("HScoreDll: KRHScoreSend: two");
    }
    EXPECT_EQ(ReadFile(log), "an earlier line\nHScoreDll: KRHScoreSend: one\nHScoreDll: KRHScoreSend: two\n");

    ::testing::internal::CaptureStderr();
    {
        // The word "stderr" selects the stream and is not taken as a file name.
        posix::DiagnosticsSink sink("stderr");
        EXPECT_TRUE(sink.Wanted());
        sink.Write("to the standard error");
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "to the standard error\n");

    // A file that cannot be had: the lines go to the standard error, after
    // the reason. A link is never followed.
    std::filesystem::create_symlink(scratch / "elsewhere", scratch / "link.log");
    for (const std::string& path : {scratch / "missing/hscore.log", scratch / "link.log"}) {
        SCOPED_TRACE(path);
        ::testing::internal::CaptureStderr();
        {
            posix::DiagnosticsSink sink(path.c_str());
            EXPECT_TRUE(sink.Wanted());
            sink.Write("a line");
        }
        const std::string err = ::testing::internal::GetCapturedStderr();
        // rfind with position 0 tests the beginning only. The system's reason follows the path and
        // is not spelled out here, so the line written later is looked for separately, with the
        // newlines around it.
        EXPECT_EQ(err.rfind("HScoreDll: cannot open the file that HSCORE_LOG names, the lines "
                            "follow on the standard error: " + path + ": ", 0), 0u) << err;
        EXPECT_NE(err.find("\na line\n"), std::string::npos) << err;
    }
    // Opening the dangling link for writing would have created its target, so the target's absence
    // shows that the link was not followed.
    EXPECT_FALSE(std::filesystem::exists(scratch / "elsewhere"));
}

TEST(PosixDiagnosticsTest, TheErrorTextIsTheSystemsAndLeavesTheErrorAsItWas) {
    posix::PosixPlatform sys;
    char text[256];
    // errno is set by hand in place of a failed system call.
    errno = ENOENT;
    sys.LastErrorText(text, sizeof text);
    EXPECT_STREQ(text, "No such file or directory");
    // Fetching the text must leave errno alone, because a caller may ask for the kind of error
    // afterwards, as the next check does.
    EXPECT_EQ(errno, ENOENT);
    EXPECT_TRUE(sys.LastErrorIsNotFound());
    errno = EACCES;
    EXPECT_FALSE(sys.LastErrorIsNotFound());
    char small[4];
    sys.LastErrorText(small, sizeof small);  // does not fit: empty, never cut
    EXPECT_STREQ(small, "");
    // No error gives an empty text, not the system's wording for success.
    errno = 0;
    sys.LastErrorText(text, sizeof text);
    EXPECT_STREQ(text, "");
}

TEST(PosixDiagnosticsTest, RefusedReadsAndPagesSayWhy) {
    ScratchFolder scratch;
    posix::PosixPlatform sys;
    const std::string empty = scratch.Write("empty", "");
    const std::string big = scratch.Write("big", "12345");
    const std::string page = scratch.Write("page.html", "read-only");
    ASSERT_EQ(chmod(page.c_str(), 0444), 0);
    struct Case {
        std::string path;
        int error;
    };
    // The limit below is 4 bytes, so "12345" is one too long. Neither ENODATA nor EFBIG is what
    // the system reports for reading such small files; ReadWholeFile has to set them itself to
    // give the reason.
    const Case cases[] = {
        {empty, ENODATA}, {big, EFBIG}, {scratch.Path().string(), EISDIR}, {scratch / "none", ENOENT}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        FileBuffer out;
        // Cleared first, so that the value checked comes from this call and not from the case
        // before.
        errno = 0;
        EXPECT_FALSE(sys.ReadWholeFile(c.path.c_str(), 4, &out));
        EXPECT_EQ(errno, c.error);
    }
    errno = 0;
    EXPECT_EQ(sys.CreatePageFile(page.c_str()), nullptr);
    EXPECT_EQ(errno, EACCES);
}

// --- names found as Windows finds them ---

TEST(PosixFindFileNameTest, TheExactNameFirstThenTheOneMatchInAnotherCase) {
    ScratchFolder scratch;
    posix::PosixPlatform sys;
    struct Case {
        const char* what;
        std::vector<std::string> files;  // in the folder
        NameMatch match;
        std::string found;  // the name found
    };
    // An exact match wins whatever else is in the folder. Without one, two candidates are reported
    // as ambiguous instead of one being picked by directory order. The whole name has to match:
    // neither the longer ".ini.crc" nor the shorter ".in" will do.
    const Case cases[] = {
        {"exact", {"HScoreDll.ini"}, NameMatch::Found, "HScoreDll.ini"},
        {"lower case", {"hscoredll.ini"}, NameMatch::Found, "hscoredll.ini"},
        {"upper case", {"HSCOREDLL.INI"}, NameMatch::Found, "HSCOREDLL.INI"},
        {"exact among others", {"hscoredll.ini", "HScoreDll.ini", "HSCOREDLL.INI"}, NameMatch::Found, "HScoreDll.ini"},
        {"two others: ambiguous", {"hscoredll.ini", "HSCOREDLL.INI"}, NameMatch::Ambiguous, ""},
        {"none", {"HScoreDll.ini.crc", "HScoreDll.in"}, NameMatch::Missing, ""},
        {"only ASCII letters fold", {"HScoreDll\xC3\xAF.ini"}, NameMatch::Missing, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(scratch.Path() / "f");
        for (const std::string& name : c.files) scratch.Write("f/" + name, name);
        char out[kMaxPath] = {};
        const std::string wanted = scratch / "f/HScoreDll.ini";
        EXPECT_EQ(sys.FindFileName(wanted.c_str(), out, sizeof out), c.match);
        if (c.match == NameMatch::Found) {
            // The result keeps the folder as it was asked for and takes the last part in its real
            // spelling, which is what a file system that minds case needs to open it.
            EXPECT_EQ(out, scratch / ("f/" + c.found));
        }
    }

    // A bare name is looked for in the current folder, and found as it is.
    scratch.Write("cwd/hscoredll.INI.CRC", "x");
    test::ScopedCurrentFolder current(scratch.Path() / "cwd");
    char out[kMaxPath] = {};
    EXPECT_EQ(sys.FindFileName("HScoreDll.ini.crc", out, sizeof out), NameMatch::Found);
    EXPECT_STREQ(out, "hscoredll.INI.CRC");
    EXPECT_EQ(sys.FindFileName("HScoreDll.ini", out, sizeof out), NameMatch::Missing);
    // A folder that is not there, and a path that does not fit.
    EXPECT_EQ(sys.FindFileName((scratch / "none/HScoreDll.ini").c_str(), out, sizeof out), NameMatch::Missing);
    // The name found has 17 characters and cannot fit into 5 bytes. It is reported as Missing and
    // not handed back cut.
    EXPECT_EQ(sys.FindFileName("hscoredll.ini.crc", out, 5), NameMatch::Missing);
}

// --- where the pages take their images from ---

TEST(PosixPageImagesTest, BesideTheLibraryElseTheInstallsDataFolder) {
    ScratchFolder scratch;
    posix::PosixPlatform sys;
    const std::string library = scratch.Write("usr/lib/libHScoreDll.so.1", "ELF");
    // The expected folder is in canonical form because this answer has symbolic links resolved,
    // and the scratch folder may itself lie behind one. The data folder is reached from the
    // library's place: from usr/lib to usr/share.
    const std::string data = (std::filesystem::canonical(scratch.Path()) / "usr/share/HScoreDll/").string();
    auto imagesPath = [&] {
        char out[kMaxPath] = {};
        EXPECT_TRUE(sys.PageImagesPath(library.c_str(), out, sizeof out));
        return std::string(out);
    };
    // This answer is the library's own file path, while the data folder's ends in a slash. In
    // both, the folder is what stands before the last slash.
    EXPECT_EQ(imagesPath(), library);  // none anywhere: the library's folder, as ever
    scratch.Write("usr/share/HScoreDll/KRHSImages/top.png", "png");
    EXPECT_EQ(imagesPath(), data);  // a system-wide library: the data folder's
    // The images in the data folder are still there, so this also shows that those beside the
    // library come first.
    scratch.Write("usr/lib/KRHSImages/top.png", "png");
    EXPECT_EQ(imagesPath(), library);  // beside the library: those, as ever
    char small[8];
    EXPECT_FALSE(sys.PageImagesPath(library.c_str(), small, sizeof small));
}

}  // namespace
}  // namespace hs
