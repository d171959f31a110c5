// Which engine and file the database setting chooses.
#include <gtest/gtest.h>

#include <filesystem>

#include "server/storage/score_store.h"
#include "store_test_support.h"

namespace hs::server::test {
namespace {

TEST(OpenScoreStore, TheSettingChoosesTheSqliteFile) {
    std::string whyNot;
    const auto scratch = MakeScratchDatabase("sqlite", whyNot);
    const std::filesystem::path folder = scratch->DataFolder();
    struct Case {
        std::string setting;
        std::filesystem::path file;
    };
    const Case cases[] = {
        {"", folder / "hscore.sqlite3"},
        {"scores.db", folder / "scores.db"},
        {"sqlite:sub/dir/scores.db", folder / "sub/dir/scores.db"},
        {(folder / "abs.db").string(), folder / "abs.db"},
        {"sqlite:" + (folder / "abs2.db").string(), folder / "abs2.db"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        const auto store = OpenScoreStore(c.setting, folder.string());
        EXPECT_STREQ(store->EngineName(), "sqlite");
        EXPECT_TRUE(store->Healthy());
        EXPECT_TRUE(std::filesystem::is_regular_file(c.file));
    }
}

TEST(OpenScoreStore, AnUnusableSettingIsAStoreErrorThatKeepsPasswordsOut) {
    std::string whyNot;
    const auto scratch = MakeScratchDatabase("sqlite", whyNot);
    std::filesystem::create_directory(scratch->DataFolder() + "/a-folder");
    const std::string cases[] = {
        "mysql://user:pw-secret@localhost/scores",
        "sqlite:",
        "a-folder",  // a folder, not a database file
    };
    for (const std::string& setting : cases) {
        SCOPED_TRACE(setting);
        try {
            OpenScoreStore(setting, scratch->DataFolder());
            ADD_FAILURE() << "opened";
        } catch (const StoreError& e) {
            EXPECT_EQ(std::string(e.what()).find("pw-secret"), std::string::npos) << e.what();
        }
    }
}

}  // namespace
}  // namespace hs::server::test
