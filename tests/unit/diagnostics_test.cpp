// The diagnostics' lines: one for each failure that the exports' results do
// not show, naming the call, what failed, the path and the system's error;
// none where nothing failed. What the exports return is the other tests'.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "HScoreDll.h"
#include "frame/diagnostics.h"
#include "frame/settings.h"
#include "page_fixture.h"
#include "score/game_file.h"
#include "score/score_file_sharing.h"
#include "score/hscore_table.h"
#include "score/score_file.h"
#include "score_storage_fixture.h"

namespace hs {
namespace {

using Lines = std::vector<std::string>;

TEST(DiagnosticLineTest, NamesTheCallWhatFailedThePathAndTheSystemsError) {
    test::ScopedMemoryPlatform platform;
    platform.fake.errorText = "Disk quota exceeded";
    // No DiagnosticCall is alive yet, so the line is expected to name "library load" in place of
    // an export.
    ReportSystemFailure("cannot write", "/games/a.sav");
    {
        // The name holds for the lifetime of the object. The inner object replaces it for its own
        // block, and its end brings the outer name back.
        const DiagnosticCall outer("KRHScoreSend");
        // A null path leaves out the path part together with its separator. The error text is set
        // at this point but must not appear, since only ReportSystemFailure adds it.
        ReportFailure("no page", nullptr);
        {
            const DiagnosticCall inner("KRHScoreLook");
            ReportFailure("inner", "/p");
        }
        ReportSystemFailure("back in the outer call", nullptr);
    }
    platform.fake.errorText.clear();
    ReportFailure("a refusal tells no system error", "/x");
    EXPECT_EQ(platform.fake.diagnostics,
              (Lines{"HScoreDll: library load: cannot write: /games/a.sav: Disk quota exceeded",
                     "HScoreDll: KRHScoreSend: no page",
                     "HScoreDll: KRHScoreLook: inner: /p",
                     "HScoreDll: KRHScoreSend: back in the outer call: Disk quota exceeded",
                     "HScoreDll: library load: a refusal tells no system error: /x"}));
}

TEST(DiagnosticLineTest, AVeryLongPathIsCutNotOverrun) {
    test::ScopedMemoryPlatform platform;
    // Three times kMaxPath is longer than the bound checked below, so the line can pass only if
    // the path is cut.
    const std::string path(3 * kMaxPath, 'p');
    ReportFailure("long", path.c_str());
    ASSERT_EQ(platform.fake.diagnostics.size(), 1u);
    EXPECT_LT(platform.fake.diagnostics[0].size(), 2 * kMaxPath + 512);
    // rfind with position 0 tests for a prefix: the call name, the message and the start of the
    // path must survive the cut.
    EXPECT_EQ(platform.fake.diagnostics[0].rfind("HScoreDll: library load: long: ppp", 0), 0u);
}

using SaveDiagnosticsTest = test::ScoreStorageTest;

// Goes through the steps of a save in order, from creating the new file to putting it in place,
// and makes one of them fail each time. The export must return false and leave exactly one line.
TEST_F(SaveDiagnosticsTest, EachFailedStepOfASaveIsOneLineOfTheCall) {
    using Fault = test::FaultyFilePlatform::Fault;
    KRHScoreInit(2, 1, "d");
    ASSERT_TRUE(KRHScoreFInit());
    // This also shows that the setup calls left no line of their own.
    EXPECT_EQ(fake.diagnostics, Lines{});  // no score file yet is no failure
    fake.errorText = "No space left on device";
    const std::string stored = StoredPath(kScoreFileName);
    struct Case {
        Fault fault;
        const char* what;
        bool onTheStoredName;  // else on the save's new file
    };
    // The first four failures name the new file being written; only the last names the score file
    // it was meant to replace.
    const Case cases[] = {
        {Fault::Create, "cannot create the new file of a save, nothing is saved", false},
        {Fault::Write, "cannot write the new file of a save, nothing is saved", false},
        {Fault::Flush, "cannot flush the new file of a save to the disk, nothing is saved", false},
        {Fault::Close, "cannot close the new file of a save, nothing is saved", false},
        {Fault::Replace, "cannot put the new file of a save in place, nothing is saved", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fake.fault = c.fault;
        // Lines pile up in the fake, so they are cleared for each case to let the count below
        // speak for this call alone.
        fake.diagnostics.clear();
        EXPECT_FALSE(KRHScoreClear("new"));
        ASSERT_EQ(fake.diagnostics.size(), 1u);
        const std::string& line = fake.diagnostics[0];
        const std::string lead = std::string("HScoreDll: KRHScoreClear: ") + c.what + ": ";
        EXPECT_EQ(line.rfind(lead, 0), 0u) << line;
        // The path is what lies between the known lead and the last ": ". This works because the
        // error text set above contains no ": " itself.
        const std::string path = line.substr(lead.size(), line.rfind(": ") - lead.size());
        if (c.onTheStoredName)
            EXPECT_EQ(path, stored);
        else
            EXPECT_EQ(path.rfind(StoredPath("HScoreDll."), 0), 0u) << path;
        // The text after the last separator must be the system's error, unchanged.
        EXPECT_EQ(line.substr(line.rfind(": ") + 2), "No space left on device");
    }
}

TEST_F(SaveDiagnosticsTest, AHeldLockAndAMissingFolderAreTold) {
    KRHScoreInit(2, 1, "d");
    // The fake acts as if another process held the lock, so the name change has to be given up.
    fake.lockHeldElsewhere = true;
    EXPECT_FALSE(KRHScoreNameSet(0, "x", 0));
    // The lock is released again so that the next failure can come only from the missing folder.
    fake.lockHeldElsewhere = false;
    // An empty string stands for no storage folder. The second line therefore shows the bare file
    // name HScoreDll_slot.sav, with no folder before it.
    Settings().StorageFolder[0] = '\0';
    EXPECT_FALSE(KRHScoreGameSave("slot"));
    EXPECT_EQ(fake.diagnostics,
              (Lines{"HScoreDll: KRHScoreNameSet: another process held the score file's lock too "
                     "long, the change is not saved: " + StoredPath(kScoreLockFileName),
                     "HScoreDll: KRHScoreGameSave: no storage folder, the game is not saved: "
                     "HScoreDll_slot.sav"}));
}

TEST_F(SaveDiagnosticsTest, UnusableStoredFilesAreToldWhenRead) {
    // The damaged score file has to be in place before KRHScoreInit, which is the call that reads
    // it and reports it.
    WriteStored(kScoreFileName, "HS13 but nothing a table would hold");
    KRHScoreInit(2, 1, "d");
    WriteStored("HScoreDll_bad.sav", "ST13 nor a game");
    EXPECT_FALSE(KRHScoreGameLoad(0, "bad"));
    // A saved game that does not exist gets its own message, apart from the one for a damaged
    // file, and carries no system error.
    EXPECT_FALSE(KRHScoreGameLoad(0, "none"));
    // A folder under the saved game's name exists but cannot be read as a file, so this line ends
    // with the system's own text, "Is a directory".
    std::filesystem::create_directories(storage / "HScoreDll_folder.sav");
    EXPECT_FALSE(KRHScoreGameLoad(0, "folder"));
    EXPECT_EQ(fake.diagnostics,
              (Lines{"HScoreDll: KRHScoreInit: the score file is damaged or of another kind, its "
                     "scores are not used: " + StoredPath(kScoreFileName),
                     "HScoreDll: KRHScoreGameLoad: the saved game is damaged or of another kind, "
                     "a new game starts: " + StoredPath("HScoreDll_bad.sav"),
                     "HScoreDll: KRHScoreGameLoad: no saved game of that name: " +
                         StoredPath("HScoreDll_none.sav"),
                     "HScoreDll: KRHScoreGameLoad: cannot read the saved game: " +
                         StoredPath("HScoreDll_folder.sav") + ": Is a directory"}));
}

using PageDiagnosticsTest = test::PageTest;

// Takes the reasons one at a time: the page file cannot be created, then sending is disabled, then
// the settings were not read. SendDisable is set back to false before the last step so that the
// third reason is the one reported.
TEST_F(PageDiagnosticsTest, APageNotShownIsToldWithItsReason) {
    fake.tempFolder = scratch / "gone/";  // a runtime folder that does not exist
    KRHScoreLook();
    const std::string page = scratch / "gone/kr_hscore.html";
    Settings().SendDisable = true;
    KRHScoreLook();
    KRHScoreSend();
    // Asks whether a page could be shown and gets false, but adds no line: four lines are expected
    // for the four Look and Send calls.
    EXPECT_FALSE(KRHScoreSendLookIsPresent());  // a question, not a failure
    Settings().SendDisable = false;
    Settings().SettingsOk = false;
    KRHScoreSend();
    EXPECT_EQ(fake.diagnostics,
              (Lines{"HScoreDll: KRHScoreLook: cannot create the page file, no page is shown: " +
                         page + ": No such file or directory",
                     "HScoreDll: KRHScoreLook: the settings file sets SendDisable, no page is shown",
                     "HScoreDll: KRHScoreSend: the settings file sets SendDisable, no page is shown",
                     "HScoreDll: KRHScoreSend: the settings were not read at load, no page is "
                     "shown"}));
    // In none of these cases may a browser be started or an error box appear; the lines are the
    // only trace.
    EXPECT_TRUE(fake.openedUrls.empty());
    EXPECT_TRUE(fake.boxes.empty());
}

TEST_F(PageDiagnosticsTest, ABrowserThatCannotBeStartedIsTold) {
    fake.browserStarts = false;
    fake.errorText = "No such file or directory";
    KRHScoreLook();
    // The fake records the address even though the start fails, so the expected line can be built
    // from it.
    ASSERT_EQ(fake.openedUrls.size(), 1u);
    EXPECT_EQ(fake.diagnostics, Lines{"HScoreDll: KRHScoreLook: cannot start the browser for the page: " +
                                      fake.openedUrls[0] + ": No such file or directory"});
}

// The counterpart of the failures above: a page that opens must leave no line at all.
TEST_F(PageDiagnosticsTest, APageShownTellsNothing) {
    KRHScoreLook();
    EXPECT_EQ(fake.openedUrls.size(), 1u);
    EXPECT_EQ(fake.diagnostics, Lines{});
}

}  // namespace
}  // namespace hs
