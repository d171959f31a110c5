/*
 * Runs the library's start-up against real files in a scratch folder and a fake platform, then
 * checks the settings, message boxes, diagnostics and folders that result. A test writes a
 * settings file below cwd or lib, usually with a checksum companion, calls Attach, and reads the
 * settings it returns. The fixture points the module path, the current folder and the machine data
 * folder into the scratch folder. Several tests attach repeatedly in one process, so they rely on
 * each start-up reading its settings afresh, and they clear the fake's records wherever an earlier
 * start-up would spoil a check.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "HScoreDll.h"
#include "frame/config_map.h"
#include "frame/error_box.h"
#include "frame/library_module.h"
#include "frame/path_component.h"
#include "frame/settings.h"
#include "scoped_env.h"
#include "scratch_folder.h"
#include "tests/support/memory_platform.h"

namespace hs {
namespace {

// A platform whose machine-wide key store is a map, so that tests can give
// the game-center values.
class SettingsPlatform : public test::MemoryPlatform {
public:
    // Handed out byte for byte, with no ending zero added: a test that wants one stored must put
    // it into the string.
    std::map<std::string, std::string> machineValues;  // value name -> bytes
    // Recorded even when the open fails; empty means that no open was tried since the last clear.
    std::string openedKey;
    bool machineKeyExists = true;

    // The handle is made from this object itself, which lets QueryValue and CloseKey tell this key
    // from the handles of the base class.
    KeyHandle OpenMachineKey(const char* path) override {
        openedKey = path;
        return machineKeyExists ? test::AsHandle<KeyHandle>(this) : nullptr;
    }
    // Answers a size query when data is null, and otherwise copies the value. On success *size
    // becomes the number of bytes stored, so "portal" gives 6.
    bool QueryValue(KeyHandle key, const char* name, ValueType* type, void* data,
                    std::uint32_t* size) override {
        if (key != test::AsHandle<KeyHandle>(this))
            return test::MemoryPlatform::QueryValue(key, name, type, data, size);
        auto it = machineValues.find(name);
        if (it == machineValues.end()) return false;
        if (type) *type = kValueText;
        // Checked before the copy, so a buffer that is too small is neither written nor overrun,
        // and *size keeps the caller's number.
        if (data && it->second.size() > *size) return false;
        if (data) std::memcpy(data, it->second.data(), it->second.size());
        *size = static_cast<std::uint32_t>(it->second.size());
        return true;
    }
    // The key made here owns nothing, so closing it does nothing; other handles go on to the base
    // class.
    void CloseKey(KeyHandle key) override {
        if (key != test::AsHandle<KeyHandle>(this)) test::MemoryPlatform::CloseKey(key);
    }
};

// Ends in a line break so that tests can append further lines. An appended key that repeats one of
// these replaces it, because the last value counts.
constexpr const char* kMinimalSettings = "HScoreUrl=look.php\nHScorePostUrl=post.php\nGName=Demo\n";

class LoadSettingsTest : public ::testing::Test {
protected:
    // The folders are made before the last line enters cwd, and all three stay empty until a test
    // writes to them.
    void SetUp() override {
        previous_ = SetPlatform(&fake);
        // Only the folder part matters to these tests: lib is the second place searched for the
        // settings file, and no library file is written there.
        fake.modulePath = scratch / "lib/libHScoreDll.so";
        std::filesystem::create_directories(scratch.Path() / "lib");
        std::filesystem::create_directories(scratch.Path() / "cwd");
        std::filesystem::create_directories(scratch.Path() / "machine");
        setenv("HSCORE_MACHINE_DATA_DIR", (scratch / "machine").c_str(), 1);
        current_ = std::make_unique<test::ScopedCurrentFolder>(scratch.Path() / "cwd");
    }
    // Leaves cwd while the scratch folder still exists, and puts the old platform back before the
    // fake is destroyed, since members outlive TearDown.
    void TearDown() override {
        current_.reset();
        unsetenv("HSCORE_MACHINE_DATA_DIR");
        SetPlatform(previous_);
    }

    // Runs process attach as the library's load does, and the rest of the
    // start-up as the first export does.
    const HScoreSettings& Attach() {
        // The two steps stay separate because the first only reads files; the box, the key and the
        // storage folder come with the second.
        OnProcessAttach(nullptr);
        CompleteStartUp();
        return Settings();
    }
    // Takes the name as it stands, so a game name that is no plain folder name must go through
    // ToPathComponent first.
    std::string StorageFor(const std::string& game) const {
        return scratch / ("machine/Zenthari/HScoreDll/" + game);
    }

    test::ScratchFolder scratch;
    SettingsPlatform fake;

private:
    Platform* previous_ = nullptr;
    // A pointer, because the change of folder can only be made once SetUp has created cwd, and
    // must be undone in TearDown.
    std::unique_ptr<test::ScopedCurrentFolder> current_;
};

TEST_F(LoadSettingsTest, ValidSettingsCreateTheStorageFolderAndReadTheGameCenterValues) {
    scratch.WriteSigned("cwd/HScoreDll.ini", kMinimalSettings);
    // DMark is stored with its ending zero, 5 bytes, and GPortal without one, 6 bytes. Both must
    // come out as plain text.
    fake.machineValues = {{"DMark", std::string("dm42\0", 5)}, {"GPortal", "portal"}};

    const HScoreSettings& s = Attach();
    EXPECT_TRUE(s.SettingsOk);
    EXPECT_TRUE(fake.boxes.empty());
    // The file gives no GameVer, so this is the default after a file was read; with no file at all
    // the field stays empty.
    EXPECT_STREQ(s.GameVer, "0");
    EXPECT_STREQ(s.StorageFolder, StorageFor("Demo").c_str());
    EXPECT_TRUE(std::filesystem::is_directory(StorageFor("Demo")));
    EXPECT_STREQ(s.DMark, "dm42");
    EXPECT_STREQ(s.GPortal, "portal");
    // The path of the key is itself an entry of the embedded global configuration.
    EXPECT_EQ(fake.openedKey, GlobalConfig().Get("GlbCfgPath", ""));
    EXPECT_STREQ(s.GlbGPlayerHomeUrl, GlobalConfig().Get("GlbGPlayerHomeUrl", ""));
    // Without this, the line above would also hold if the entry were absent and both sides were
    // empty.
    EXPECT_STRNE(s.GlbGPlayerHomeUrl, "");
    EXPECT_STREQ(ModuleFolder(), (scratch / "lib").c_str());
}

// Both files are valid and differ only in GName, so the name tells which one was read.
TEST_F(LoadSettingsTest, CurrentFolderComesBeforeTheLibraryFolder) {
    scratch.WriteSigned("cwd/HScoreDll.ini", "HScoreUrl=a\nHScorePostUrl=b\nGName=Current\n");
    scratch.WriteSigned("lib/HScoreDll.ini", "HScoreUrl=a\nHScorePostUrl=b\nGName=Beside\n");
    EXPECT_STREQ(Attach().GName, "Current");
}

// A companion must hold exactly the four checksum bytes, lowest byte first. Each case breaks one
// part of that, and the search must go on to the library folder without a message.
TEST_F(LoadSettingsTest, DamagedCompanionInTheCurrentFolderFallsBackToTheLibraryFolder) {
    const std::string beside = "HScoreUrl=a\nHScorePostUrl=b\nGName=Beside\n";
    const std::string current = "HScoreUrl=a\nHScorePostUrl=b\nGName=Current\n";
    const std::string goodCompanion = test::LittleEndian32(test::ReferenceChecksum(current));
    struct Case {
        const char* what;
        std::string companion;  // "" writes none
    };
    // The length cases keep the right bytes at the start, so a check that compared only a prefix,
    // or ignored what follows the fourth byte, would fail here.
    const Case cases[] = {
        {"no companion", ""},
        {"3 bytes", goodCompanion.substr(0, 3)},
        {"5 bytes", goodCompanion + "x"},
        {"another checksum", test::LittleEndian32(test::ReferenceChecksum(current) ^ 1)},
        {"big-endian", std::string(goodCompanion.rbegin(), goodCompanion.rend())},
    };
    scratch.WriteSigned("lib/HScoreDll.ini", beside);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removed in each round, or the companion of an earlier case would still be there in a
        // case that writes none.
        std::filesystem::remove(scratch.Path() / "cwd/HScoreDll.ini.crc");
        scratch.Write("cwd/HScoreDll.ini", current);
        if (!c.companion.empty()) scratch.Write("cwd/HScoreDll.ini.crc", c.companion);
        fake.boxes.clear();
        EXPECT_STREQ(Attach().GName, "Beside");
        EXPECT_TRUE(fake.boxes.empty());
    }
}

TEST_F(LoadSettingsTest, NoSettingsFileShowsExactlyOneBoxAndCreatesNothing) {
    scratch.Write("cwd/HScoreDll.ini", kMinimalSettings);  // unsigned: counts as missing
    // A correctly signed file under a longer name must not be taken in place of the real one.
    scratch.WriteSigned("cwd/HScoreDll.ini.txt", kMinimalSettings);
    const HScoreSettings& s = Attach();
    // Stops the test here if there is no box, because the next lines index the first one.
    ASSERT_EQ(fake.boxes.size(), 1u);
    EXPECT_EQ(fake.boxes[0].text, "Can't open config - missed \"hscoredll.ini\" file");
    EXPECT_EQ(fake.boxes[0].caption, "Velmora HScore error");
    EXPECT_FALSE(s.SettingsOk);
    // Empty rather than "0": the default version is only seen once a settings file has been read.
    EXPECT_STREQ(s.GameVer, "");
    EXPECT_EQ(s.HScoreVer, 0);
    EXPECT_STREQ(s.StorageFolder, "");
    EXPECT_TRUE(std::filesystem::is_empty(scratch.Path() / "machine"));
    // What a developer sees with HSCORE_LOG set.
    EXPECT_EQ(fake.diagnostics,
              (std::vector<std::string>{
                  "HScoreDll: library load: no companion .crc beside the settings file (sign it): "
                  "HScoreDll.ini.crc",
                  "HScoreDll: library load: no settings file in the current folder nor beside the "
                  "library: " + scratch / "lib/HScoreDll.ini"}));
}

// The settings file and its companion are found as Windows finds them: each
// name in any letter case, the exact one first; several names of other
// cases and none exact are no settings file.
TEST_F(LoadSettingsTest, TheSettingsFileAndItsCompanionAreFoundInAnyLetterCase) {
    // One settings file and the companion to write for it, named separately so that their letter
    // cases can differ.
    struct File {
        std::string name;  // below the scratch folder
        std::string game;  // its GName; its companion is written by `companion`
        std::string companion;
    };
    struct Case {
        const char* what;
        std::vector<File> files;
        const char* game;  // nullptr: none is read (the box)
    };
    // Several rows put names side by side that differ only in case, which needs a case-sensitive
    // file system. In the last row the settings file is found, but its two companions both differ
    // from hscoredll.ini.crc in case, so neither counts. The crc-spare entry is there only to
    // carry the second companion.
    const Case cases[] = {
        {"both lower case", {{"cwd/hscoredll.ini", "Lower", "cwd/hscoredll.ini.crc"}}, "Lower"},
        {"each its own case", {{"cwd/HSCOREDLL.INI", "Upper", "cwd/HScoreDll.ini.CRC"}}, "Upper"},
        {"beside the library", {{"lib/hscoredll.ini", "Beside", "lib/HSCOREDLL.ini.crc"}}, "Beside"},
        {"the exact name first",
         {{"cwd/hscoredll.ini", "Lower", "cwd/hscoredll.ini.crc"},
          {"cwd/HScoreDll.ini", "Exact", "cwd/HScoreDll.ini.crc"}},
         "Exact"},
        {"two others: none, the next place serves",
         {{"cwd/hscoredll.ini", "Lower", "cwd/hscoredll.ini.crc"},
          {"cwd/HSCOREDLL.INI", "Upper", "cwd/HSCOREDLL.INI.crc"},
          {"lib/HScoreDll.ini", "Beside", "lib/HScoreDll.ini.crc"}},
         "Beside"},
        {"two others and nothing beside",
         {{"lib/hscoredll.ini", "Lower", "lib/hscoredll.ini.crc"},
          {"lib/HSCOREDLL.INI", "Upper", "lib/HSCOREDLL.INI.crc"}},
         nullptr},
        {"two companions of other cases",
         {{"cwd/hscoredll.ini", "Lower", "cwd/HSCOREDLL.INI.CRC"},
          {"cwd/hscoredll.ini.crc-spare", "", "cwd/hscoredll.INI.CRC"}},
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Files left from the row before would change which names match, so both places start
        // empty.
        for (const char* folder : {"cwd", "lib"})  // emptied, not removed: cwd is the current one
            for (const auto& entry : std::filesystem::directory_iterator(scratch.Path() / folder))
                std::filesystem::remove_all(entry.path());
        for (const File& f : c.files) {
            const std::string text = "HScoreUrl=a\nHScorePostUrl=b\nGName=" + f.game + "\n";
            // Written in two plain steps instead of with WriteSigned, because the row chooses the
            // companion's name.
            scratch.Write(f.name, text);
            scratch.Write(f.companion, test::LittleEndian32(test::ReferenceChecksum(text)));
        }
        fake.boxes.clear();
        const HScoreSettings& s = Attach();
        EXPECT_EQ(s.SettingsOk, c.game != nullptr);
        EXPECT_EQ(fake.boxes.size(), c.game ? 0u : 1u);
        if (c.game) {
            EXPECT_STREQ(s.GName, c.game);
        }
    }
    // An ambiguous name is told to the developer.
    const std::string ambiguous =
        "HScoreDll: library load: several names match the settings file in other letter cases, "
        "none is used: hscoredll.ini.crc";
    // Diagnostics are not cleared between the rows, so the message is searched for in the whole
    // list instead of being compared with it.
    EXPECT_NE(std::find(fake.diagnostics.begin(), fake.diagnostics.end(), ambiguous),
              fake.diagnostics.end());
}

// Process attach runs under the system's loader lock: it reads the files
// only. The box, the game-center key and the storage folder wait for the
// first export, and come once.
TEST_F(LoadSettingsTest, AttachReadsOnlyFilesTheFirstExportDoesTheRestOnce) {
    struct Case {
        const char* what;
        const char* settings;  // nullptr: no settings file
        std::size_t boxes;
        // Stands for the key as well: the folder is created and the key opened together, or
        // neither happens.
        bool storage;
    };
    const Case cases[] = {
        {"no settings file", nullptr, 1, false},
        {"valid settings", kMinimalSettings, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The storage folder of an earlier row would otherwise make the check for an empty machine
        // folder fail.
        std::filesystem::remove_all(scratch / "machine/Zenthari");
        std::filesystem::remove(scratch / "cwd/HScoreDll.ini");
        if (c.settings) scratch.WriteSigned("cwd/HScoreDll.ini", c.settings);
        fake.boxes.clear();
        fake.openedKey.clear();

        // Called directly instead of through Attach, so that the checks below fall between the two
        // steps of the start-up.
        OnProcessAttach(nullptr);
        EXPECT_TRUE(fake.boxes.empty());
        EXPECT_TRUE(fake.openedKey.empty());
        EXPECT_TRUE(std::filesystem::is_empty(scratch / "machine"));
        EXPECT_STREQ(Settings().StorageFolder, "");

        // The first export completes the start-up and the second must add nothing: without a
        // settings file, repeating it would show two boxes instead of one. The values the exports
        // return do not matter here.
        KRHScoreSendLookIsPresent();
        KRHScoreComplNumbGet();
        EXPECT_EQ(fake.boxes.size(), c.boxes);
        EXPECT_EQ(!fake.openedKey.empty(), c.storage);
        EXPECT_EQ(std::filesystem::is_directory(StorageFor("Demo")), c.storage);
    }
}

// The checksum of no bytes is valid, so it is the emptiness alone that makes the file count as
// missing.
TEST_F(LoadSettingsTest, EmptyFileWithValidCompanionCountsAsMissing) {
    scratch.WriteSigned("cwd/HScoreDll.ini", "");
    EXPECT_FALSE(Attach().SettingsOk);
    EXPECT_EQ(fake.boxes.size(), 1u);
}

// A signed settings file over the size limit is never read: it counts as
// missing, with the message of a missing file; one at the limit is read.
TEST_F(LoadSettingsTest, ASettingsFileOverTheSizeLimitCountsAsMissing) {
    // Fills the file to exactly kMaxSettingsFileSize bytes. The filler is one last line without an
    // equals sign, so it sets no key.
    const std::string padding(kMaxSettingsFileSize - std::strlen(kMinimalSettings), ';');
    scratch.WriteSigned("cwd/HScoreDll.ini", kMinimalSettings + padding);
    EXPECT_TRUE(Attach().SettingsOk);
    EXPECT_TRUE(fake.boxes.empty());

    // One byte more than before, signed correctly, so only the size can be the reason for refusing
    // it.
    scratch.WriteSigned("cwd/HScoreDll.ini", kMinimalSettings + padding + ";");
    // Drops the reads of the accepted file, which did fetch bytes under the same name.
    fake.wholeReads.clear();
    const HScoreSettings& s = Attach();
    EXPECT_FALSE(s.SettingsOk);
    ASSERT_EQ(fake.boxes.size(), 1u);
    EXPECT_EQ(fake.boxes[0].text, kMissingSettingsMessage);
    // A read may have been tried, but it must have brought no bytes: the limit applies before the
    // contents are loaded. The bare name is how the file in the current folder is opened.
    for (const auto& read : fake.wholeReads)
        if (read.path == "HScoreDll.ini") {
            EXPECT_EQ(read.bytes, 0u);
        }
}

// An incomplete file is still read, and its other values are kept. It only ends the start-up
// early, before the key and the storage folder, and tells the developer instead of showing a box.
TEST_F(LoadSettingsTest, MissingPostUrlClearsSettingsOkWithoutAMessage) {
    scratch.WriteSigned("cwd/HScoreDll.ini", "HScoreUrl=look.php\nGName=Demo\nHScoreVer=3\n");
    const HScoreSettings& s = Attach();
    EXPECT_FALSE(s.SettingsOk);
    EXPECT_TRUE(fake.boxes.empty());
    EXPECT_STREQ(s.GameVer, "0");
    EXPECT_STREQ(s.GName, "Demo");
    EXPECT_EQ(s.HScoreVer, 3);
    EXPECT_STREQ(s.StorageFolder, "");
    EXPECT_TRUE(std::filesystem::is_empty(scratch.Path() / "machine"));
    EXPECT_TRUE(fake.openedKey.empty());
    EXPECT_EQ(fake.diagnostics, std::vector<std::string>{
                                    "HScoreDll: library load: the settings file gives no "
                                    "HScorePostUrl: no page is shown: HScoreDll.ini"});
}

TEST_F(LoadSettingsTest, MissingGlobalConfigShowsItsBoxAndSkipsTheRest) {
    scratch.WriteSigned("cwd/HScoreDll.ini", kMinimalSettings);
    // The settings file itself is valid, so the one box can only come from the hidden resource.
    fake.hiddenResources = {"GLOBALCONFIG.INI"};
    const HScoreSettings& s = Attach();
    ASSERT_EQ(fake.boxes.size(), 1u);
    EXPECT_EQ(fake.boxes[0].text, "Can't open GlobalConfig - missed resource file");
    EXPECT_FALSE(s.SettingsOk);
    EXPECT_STREQ(s.StorageFolder, "");
    // The key's path comes from the global configuration, so without it there is nothing to open.
    EXPECT_TRUE(fake.openedKey.empty());
}

TEST_F(LoadSettingsTest, GameCenterValuesThatDoNotFitStayEmpty) {
    scratch.WriteSigned("cwd/HScoreDll.ini", kMinimalSettings);
    // 64 characters are too many for DMark, while 519 just fit GPortal. A machine value that is
    // too long is dropped whole, unlike a value from the settings file, which is cut.
    fake.machineValues = {{"DMark", std::string(64, 'd')}, {"GPortal", std::string(519, 'p')}};
    const HScoreSettings& s = Attach();
    EXPECT_STREQ(s.DMark, "");
    EXPECT_EQ(std::strlen(s.GPortal), 519u);
    EXPECT_TRUE(s.SettingsOk);

    // Second start-up in the same test, now with a key that cannot be opened. That is no error for
    // the settings either.
    fake.machineKeyExists = false;
    fake.errorText = "No such file or directory";
    // The comparison below is with the whole list, so it must hold this start-up's messages only.
    fake.diagnostics.clear();
    EXPECT_TRUE(Attach().SettingsOk);
    // The first start-up left 519 characters here; they must not survive into the second.
    EXPECT_STREQ(Settings().GPortal, "");
    EXPECT_EQ(fake.diagnostics, std::vector<std::string>{
                                    "HScoreDll: library load: cannot open the game center's key, DMark and "
                                    "GPortal are empty: " + std::string(GlobalConfig().Get("GlbCfgPath", "")) +
                                    ": No such file or directory"});
}

TEST_F(LoadSettingsTest, TheGameNameIsOneFolderAndThePagesKeepItsText) {
    // A name that climbs, one that is absolute, and one that is nothing but the parent folder.
    for (const char* game : {"../../Escape", "/tmp/Escape", ".."}) {
        char folder[128];
        // The expected folder comes from the library's own conversion, so this test checks that
        // the conversion is used, not what it yields.
        ToPathComponent(game, folder, sizeof folder);
        scratch.WriteSigned("cwd/HScoreDll.ini", std::string("HScoreUrl=a\nHScorePostUrl=b\nGName=") +
                                                      game + "\n");
        const HScoreSettings& s = Attach();
        // Only the folder name is converted; the pages need the name as the file gives it.
        EXPECT_STREQ(s.GName, game);
        EXPECT_EQ(s.StorageFolder, StorageFor(folder)) << game;
        EXPECT_TRUE(std::filesystem::is_directory(s.StorageFolder)) << game;
    }
    // Joined unchanged to machine/Zenthari/HScoreDll, "../../Escape" would climb two levels and
    // end up here.
    EXPECT_FALSE(std::filesystem::exists(scratch / "machine/Escape"));
    EXPECT_FALSE(std::filesystem::exists(scratch / "Escape"));
}

TEST_F(LoadSettingsTest, ALinkInTheMachineFolderIsNotUsed) {
    scratch.WriteSigned("cwd/HScoreDll.ini", kMinimalSettings);
    std::filesystem::create_directories(scratch / "machine/Zenthari/HScoreDll");
    std::filesystem::create_directories(scratch / "elsewhere");
    // The link leads to a real folder, so a check that followed it would find a usable directory.
    std::filesystem::create_directory_symlink(scratch / "elsewhere", StorageFor("Demo"));
    test::ScopedEnv userData("XDG_DATA_HOME", scratch / "user-data");
    EXPECT_STREQ(Attach().StorageFolder, (scratch / "user-data/Zenthari/HScoreDll/Demo").c_str());
    // Nothing was written through the link before it was turned down.
    EXPECT_TRUE(std::filesystem::is_empty(scratch / "elsewhere"));
}

TEST_F(LoadSettingsTest, MachineFolderUnavailableUsesThePerUserFolder) {
    scratch.WriteSigned("cwd/HScoreDll.ini", kMinimalSettings);
    // The folder named here does not exist, and start-up must move on instead of creating it.
    // TearDown unsets the variable.
    setenv("HSCORE_MACHINE_DATA_DIR", (scratch / "no-such-folder").c_str(), 1);
    const char* oldXdg = std::getenv("XDG_DATA_HOME");
    // Copied before the next setenv, which may invalidate the pointer getenv returned.
    std::string savedXdg = oldXdg ? oldXdg : "";
    setenv("XDG_DATA_HOME", (scratch / "user-data").c_str(), 1);
    const HScoreSettings& s = Attach();
    // Restored before the checks, and unset again if it was not set, because an empty variable is
    // not the same as none.
    if (oldXdg) setenv("XDG_DATA_HOME", savedXdg.c_str(), 1); else unsetenv("XDG_DATA_HOME");
    EXPECT_STREQ(s.StorageFolder, (scratch / "user-data/Zenthari/HScoreDll/Demo").c_str());
    EXPECT_TRUE(std::filesystem::is_directory(s.StorageFolder));
}

// With no GName there is no last path part: the folder ends at HScoreDll, without a trailing
// separator.
TEST_F(LoadSettingsTest, EmptyGameNameEndsTheStorageFolderAtTheLibraryLevel) {
    scratch.WriteSigned("cwd/HScoreDll.ini", "HScoreUrl=a\nHScorePostUrl=b\n");
    EXPECT_STREQ(Attach().StorageFolder, (scratch / "machine/Zenthari/HScoreDll").c_str());
}

// The entry handler on its own, as a table of (settings text, check).
struct EntryCase {
    // One or more lines, appended to kMinimalSettings; they may add keys or replace its values.
    const char* text;
    const char* what;
    // A plain function pointer is enough because the checks capture nothing.
    void (*check)(const HScoreSettings&);
};

const EntryCase kEntryCases[] = {
    {"HScoreLvl12=twelve", "a level above 9 selects entry 9",
     [](const HScoreSettings& s) { EXPECT_STREQ(s.HScoreLvl[9], "twelve"); }},
    {"HScoreLvl-1=minus", "a negative level selects entry 9",
     [](const HScoreSettings& s) { EXPECT_STREQ(s.HScoreLvl[9], "minus"); }},
    {"HScoreLvl=bare", "no number selects entry 0",
     [](const HScoreSettings& s) { EXPECT_STREQ(s.HScoreLvl[0], "bare"); }},
    {"hscorelvl3=three", "keys ignore letter case",
     [](const HScoreSettings& s) { EXPECT_STREQ(s.HScoreLvl[3], "three"); }},
    {"SendDisable=1", "1 disables",
     [](const HScoreSettings& s) { EXPECT_TRUE(s.SendDisable); }},
    {"SendDisable=10", "10 disables",
     [](const HScoreSettings& s) { EXPECT_TRUE(s.SendDisable); }},
    {"SendDisable=0", "0 enables",
     [](const HScoreSettings& s) { EXPECT_FALSE(s.SendDisable); }},
    {"SendDisable=yes", "yes enables",
     [](const HScoreSettings& s) { EXPECT_FALSE(s.SendDisable); }},
    {"SendDisable=", "an empty value enables",
     [](const HScoreSettings& s) { EXPECT_FALSE(s.SendDisable); }},
    {"GameVer=12345678", "GameVer keeps 7 characters",
     [](const HScoreSettings& s) { EXPECT_STREQ(s.GameVer, "1234567"); }},
    {"GName=first\nGNAME=second", "a repeated key keeps the last value",
     [](const HScoreSettings& s) { EXPECT_STREQ(s.GName, "second"); }},
    {"HScoreVer= 12abc", "HScoreVer reads leading digits",
     [](const HScoreSettings& s) { EXPECT_EQ(s.HScoreVer, 12); }},
    {"HScoreVer=abc", "HScoreVer without digits is 0",
     [](const HScoreSettings& s) { EXPECT_EQ(s.HScoreVer, 0); }},
    {"HScoreVer=-7", "HScoreVer may be negative",
     [](const HScoreSettings& s) { EXPECT_EQ(s.HScoreVer, -7); }},
    {"GNameX=x\nHScoreUrlY=y", "other keys must match whole",
     [](const HScoreSettings& s) {
         // The values of kMinimalSettings must remain. Only HScoreLvl takes a suffix, its level
         // number; GNameX is not GName with something added.
         EXPECT_STREQ(s.GName, "Demo");
         EXPECT_STREQ(s.HScoreUrl, "look.php");
     }},
};

TEST_F(LoadSettingsTest, EntryHandlerCases) {
    for (const EntryCase& c : kEntryCases) {
        SCOPED_TRACE(c.what);
        // The file is written anew for each row, so no row sees the lines of another.
        scratch.WriteSigned("cwd/HScoreDll.ini", std::string(kMinimalSettings) + c.text + "\n");
        c.check(Attach());
    }
}

TEST_F(LoadSettingsTest, LongValuesAreCutToTheirFields) {
    // GName and HScoreUrl appear twice in this file, and the long second values win.
    scratch.WriteSigned("cwd/HScoreDll.ini", std::string(kMinimalSettings) +
                                                 "GName=" + std::string(200, 'g') + "\n" +
                                                 "HScoreUrl=" + std::string(600, 'u') + "\n");
    const HScoreSettings& s = Attach();
    // 200 characters are cut to 127 and 600 to 519, which leaves room for the ending zero.
    EXPECT_EQ(std::string(s.GName), std::string(127, 'g'));
    EXPECT_EQ(std::string(s.HScoreUrl), std::string(519, 'u'));
    // A 127-character game name still fits the storage path.
    EXPECT_TRUE(s.SettingsOk);
}

}  // namespace
}  // namespace hs
