// hscore-server admin against a store in a scratch folder.
#include <gtest/gtest.h>

#include <sstream>

#include "server/admin/admin_command.h"
#include "server/storage/score_store.h"
#include "store_test_support.h"

namespace hs::server::test {
namespace {

class AdminCommand : public ::testing::Test {
protected:
    void SetUp() override {
        std::string whyNot;
        scratch_ = MakeScratchDatabase("sqlite", whyNot);
        store_ = OpenScoreStore(scratch_->Setting(), scratch_->DataFolder());
        accepted_ = *store_->StorePacket(SamplePacket(DigestOf(1), UidOf(1), 1798632000,
                                                      {Accepted(SampleFields("Ann", 500))}))
                         .scores[0]
                         .resultId;
        flagged_ = *store_->StorePacket(SamplePacket(DigestOf(2), UidOf(2), 1798632000,
                                                     {Flagged(SampleFields("Bot <x>", 99999), {"play", "history"})}))
                        .scores[0]
                        .resultId;
        setenv("SUDO_USER", "moderator", 1);
    }
    void TearDown() override { unsetenv("SUDO_USER"); }

    int Run(std::vector<std::string> args) {
        out_.str("");
        err_.str("");
        return RunAdminCommand(args, *store_, out_, err_);
    }
    std::vector<std::string> BoardNames() {
        std::vector<std::string> names;
        for (const auto& e : store_->ReadBoard(BoardQuery{"Star Miner", 0, BoardPeriod::All, 1798632000, 10, 0}).entries) {
            names.push_back(e.name);
        }
        return names;
    }

    std::unique_ptr<ScratchDatabase> scratch_;
    std::unique_ptr<ScoreStore> store_;
    ResultId accepted_ = 0, flagged_ = 0;
    std::ostringstream out_, err_;
};

TEST_F(AdminCommand, ListsFlaggedWithReasons) {
    const std::string line =
        std::to_string(flagged_) + "\tawaiting review\thidden\tStar Miner\tmode 0\t99999\tBot <x>\t" + UidOf(2);
    ASSERT_EQ(Run({"list-flagged"}), 0);
    const std::string listing = out_.str();
    EXPECT_NE(listing.find(line), std::string::npos) << listing;
    EXPECT_NE(listing.find("play, history"), std::string::npos) << listing;
    EXPECT_NE(listing.find("1 awaiting review"), std::string::npos);
    ASSERT_EQ(Run({"list-flagged", "Rock Digger"}), 0);
    EXPECT_EQ(out_.str(), "0 awaiting review\n");
    ASSERT_EQ(Run({"show", std::to_string(flagged_)}), 0);
    EXPECT_NE(out_.str().find("verdict\tflagged\nreasons\tplay, history\nreview\tawaiting review\nhidden\tyes\n"),
              std::string::npos)
        << out_.str();
    EXPECT_NE(out_.str().find("uid\t" + UidOf(2) + "\n"), std::string::npos);
    EXPECT_NE(out_.str().find("rex\t-1234567\n"), std::string::npos);

    // Reviewed, it leaves the list of those awaiting review; --all keeps it.
    ASSERT_EQ(Run({"reject", std::to_string(flagged_), "a bot"}), 0);
    ASSERT_EQ(Run({"list-flagged"}), 0);
    EXPECT_EQ(out_.str(), "0 awaiting review\n");
    ASSERT_EQ(Run({"list-flagged", "--all", "Star Miner"}), 0);
    EXPECT_NE(out_.str().find(std::to_string(flagged_) + "\trejected\thidden\t"), std::string::npos) << out_.str();
    EXPECT_NE(out_.str().find("1 flagged"), std::string::npos);
}

TEST_F(AdminCommand, ModerationChangesTheBoardsAndIsRecorded) {
    struct Step {
        std::vector<std::string> args;
        int status;
        std::vector<std::string> board;
    };
    const std::string a = std::to_string(accepted_), f = std::to_string(flagged_);
    const Step steps[] = {
        {{"reject", f, "looks", "made"}, 0, {"Ann"}},
        {{"accept", f, "reviewed", "again"}, 0, {"Bot <x>", "Ann"}},
        {{"hide", f}, 0, {"Ann"}},
        {{"unhide", f, "reviewed", "by", "hand"}, 0, {"Bot <x>", "Ann"}},
        {{"accept", "424242"}, 1, {"Bot <x>", "Ann"}},  // no such result
        {{"hide", a}, 0, {"Bot <x>"}},
        {{"unhide", a}, 0, {"Bot <x>", "Ann"}},
        {{"ban", UidOf(2), "a bot"}, 0, {"Ann"}},
        {{"unban", UidOf(2)}, 0, {"Bot <x>", "Ann"}},
        {{"unban", UidOf(2)}, 1, {"Bot <x>", "Ann"}},   // not banned
        {{"hide", "424242"}, 1, {"Bot <x>", "Ann"}},    // no such result
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.args[0] + " " + step.args[1]);
        EXPECT_EQ(Run(step.args), step.status) << err_.str();
        EXPECT_EQ(BoardNames(), step.board);
        EXPECT_EQ(err_.str().empty(), step.status == 0);
    }
    ASSERT_EQ(Run({"actions", "2"}), 0);
    const std::string actions = out_.str();
    EXPECT_NE(actions.find("\tunban\t" + UidOf(2) + "\tmoderator\t\n"), std::string::npos) << actions;
    EXPECT_NE(actions.find("\tban\t" + UidOf(2) + "\tmoderator\ta bot\n"), std::string::npos) << actions;
    EXPECT_EQ(std::count(actions.begin(), actions.end(), '\n'), 2);
    ASSERT_EQ(Run({"actions"}), 0);
    EXPECT_NE(out_.str().find("\tunhide\t" + f + "\tmoderator\treviewed by hand\n"), std::string::npos);
    EXPECT_NE(out_.str().find("\taccept\t" + f + "\tmoderator\treviewed again\n"), std::string::npos);
    EXPECT_NE(out_.str().find("\treject\t" + f + "\tmoderator\tlooks made\n"), std::string::npos);
    EXPECT_EQ(store_->ReadResult(flagged_)->review, ReviewState::Accepted);
}

TEST_F(AdminCommand, UsageErrorsExitTwoAndChangeNothing) {
    const std::vector<std::vector<std::string>> cases{
        {}, {"frobnicate"}, {"hide"}, {"hide", "12x"}, {"unhide", "-3"}, {"ban"}, {"show"}, {"actions", "many"},
        {"list-flagged", "a", "b"}, {"list-bans", "x"},
        {"accept"}, {"reject", "x1"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args.empty() ? "(none)" : args[0]);
        EXPECT_EQ(Run(args), 2);
        EXPECT_FALSE(err_.str().empty());
    }
    EXPECT_TRUE(store_->ListModeration(10).empty());
    EXPECT_EQ(BoardNames(), std::vector<std::string>{"Ann"});
}

}  // namespace
}  // namespace hs::server::test
