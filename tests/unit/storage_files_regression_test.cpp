// What another program or user can leave in the storage folder on Linux in
// place of the library's files: a named pipe, which blocks whoever opens it
// until a writer (or reader) comes, and a symbolic link from the name of the
// temporary file of a save to a file of someone else's. Neither may hang the
// game nor lead a save to write anywhere but the storage folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>
#include <string>

#include "HScoreDll.h"
#include "frame/mapped_file.h"
#include "score/atomic_file_writer.h"
#include "score/score_file.h"
#include "score_storage_fixture.h"

namespace hs {
namespace {

class StorageFilesRegressionTest : public test::ScoreStorageTest {
protected:
    // The temporary file of the save `ahead` saves from now of `name`.
    std::string TemporaryOf(const std::string& name, std::uint32_t ahead = 0) const {
        char path[kMaxPath];
        EXPECT_TRUE(TemporaryPathFor(StoredPath(name).c_str(), static_cast<std::uint32_t>(getpid()),
                                     NextTemporaryCall() + ahead, path));
        return path;
    }
};

// Runs `body` in a child process that a watchdog ends after 20 seconds, so
// that a call that blocks fails the test instead of hanging the suite.
#define EXPECT_RETURNS(body)                                      \
    EXPECT_EXIT(                                                  \
        {                                                         \
            alarm(20);                                            \
            body;                                                 \
            _exit(0);                                             \
        },                                                        \
        ::testing::ExitedWithCode(0), "")

TEST_F(StorageFilesRegressionTest, ANamedPipeInPlaceOfAStoredFileIsNoFile) {
    KRHScoreInit(3, 2, "before");
    ASSERT_TRUE(KRHScoreGameSave("pipe"));
    for (const char* name : {kScoreFileName, "HScoreDll_pipe.sav"}) {
        SCOPED_TRACE(name);
        std::filesystem::remove(StoredPath(name));
        ASSERT_EQ(mkfifo(StoredPath(name).c_str(), 0600), 0);
        EXPECT_RETURNS({
            MappedFile file;
            if (file.Open(StoredPath(name).c_str(), MappedFile::ModeRead)) _exit(2);
            if (file.Open(StoredPath(name).c_str(), MappedFile::ModeReadWrite)) _exit(3);
        });
    }
    EXPECT_RETURNS({
        KRHScoreInit(3, 2, "fresh");
        if (std::strcmp(KRHScoreNameGet(0, 0), "fresh") != 0) _exit(4);
        if (KRHScoreGameLoad(1, "pipe")) _exit(5);
    });
}

// A pipe under the name of a save's temporary file: the save fails or goes
// on, but returns, and the stored file stays whole.
TEST_F(StorageFilesRegressionTest, ANamedPipeInPlaceOfTheTemporaryFileDoesNotBlockASave) {
    KRHScoreInit(3, 2, "before");
    ASSERT_TRUE(KRHScoreFInit());
    const std::string old = ReadStored(kScoreFileName);
    ASSERT_EQ(mkfifo(TemporaryOf(kScoreFileName).c_str(), 0600), 0);
    EXPECT_RETURNS({
        const bool saved = KRHScoreClear("after");
        KRHScoreInit(3, 2, "reloaded");
        if (std::strcmp(KRHScoreNameGet(0, 0), saved ? "after" : "before") != 0) _exit(6);
    });
}

TEST_F(StorageFilesRegressionTest, ASaveNeverWritesThroughALinkLeftUnderTheTemporaryName) {
    const std::string victim = scratch.Write("elsewhere/notes.txt", "someone else's file");
    KRHScoreInit(3, 2, "before");
    ASSERT_TRUE(KRHScoreGameSave("g"));
    ASSERT_TRUE(KRHScoreFInit());
    std::filesystem::create_symlink(victim, TemporaryOf(kScoreFileName));
    std::filesystem::create_symlink(victim, TemporaryOf("HScoreDll_g.sav", 1));

    EXPECT_TRUE(KRHScoreClear("after"));
    EXPECT_TRUE(KRHScoreGameSave("g"));
    std::ifstream in(victim, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "someone else's file");
    KRHScoreInit(3, 2, "reloaded");
    EXPECT_STREQ(KRHScoreNameGet(2, 1), "after");
    EXPECT_TRUE(KRHScoreGameLoad(0, "g"));
    EXPECT_EQ(StoredFiles(), (std::vector<std::string>{kScoreFileName, "HScoreDll_g.sav"}));
}

}  // namespace
}  // namespace hs
