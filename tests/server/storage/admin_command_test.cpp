// hscore-server admin against a store in a scratch folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <sstream>

#include "server/admin/admin_command.h"
#include "server/storage/score_store.h"
#include "store_test_support.h"

namespace hs::server::test {
namespace {

// Gives each test a fresh SQLite store with two results for Star Miner: Ann's 500, accepted and on
// the board, and Bot <x>'s 99999, flagged and therefore hidden until a moderator lets it through.
// Tests run a command through Run, then look at its exit status, its output and the board.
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
        // Kept in a variable, unlike the first packet, because the public player id has to be set
        // before it is stored.
        PacketRecord bot = SamplePacket(DigestOf(2), UidOf(2), 1798632000,
                                        {Flagged(SampleFields("Bot <x>", 99999), {"play", "history"})});
        bot.playerId = "public-2";
        flagged_ = *store_->StorePacket(bot).scores[0].resultId;
        // The name recorded with each moderation action is taken from here; the tests expect
        // "moderator" in the listing of actions.
        setenv("SUDO_USER", "moderator", 1);
    }
    // The environment belongs to the whole process, so the name would otherwise carry over into
    // later tests.
    void TearDown() override { unsetenv("SUDO_USER"); }

    // Empties both streams first, so the checks see only the output of the latest command. The
    // status is 0 for success, 1 when the target does not exist or is not in the needed state, and
    // 2 for wrong usage.
    int Run(std::vector<std::string> args) {
        out_.str("");
        err_.str("");
        return RunAdminCommand(args, *store_, out_, err_);
    }
    // Reads the board from the store itself, best score first, so a command is judged by its
    // effect and not by what it prints.
    std::vector<std::string> BoardNames() {
        std::vector<std::string> names;
        for (const auto& e : store_->ReadBoard(BoardQuery{"Star Miner", 0, BoardPeriod::All, 1798632000, 10, 0}).entries) {
            names.push_back(e.name);
        }
        return names;
    }

    // Declared before the store on purpose: members are destroyed in reverse order, so the store
    // is gone before its scratch database.
    std::unique_ptr<ScratchDatabase> scratch_;
    std::unique_ptr<ScoreStore> store_;
    ResultId accepted_ = 0, flagged_ = 0;
    std::ostringstream out_, err_;
};

TEST_F(AdminCommand, ListsFlaggedWithReasons) {
    // The columns are separated by tabs, so this also fixes their order for anyone who cuts the
    // listing into fields.
    const std::string line =
        std::to_string(flagged_) + "\tawaiting review\thidden\tStar Miner\tmode 0\t99999\tBot <x>\t" + UidOf(2);
    ASSERT_EQ(Run({"list-flagged"}), 0);
    const std::string listing = out_.str();
    EXPECT_NE(listing.find(line), std::string::npos) << listing;
    EXPECT_NE(listing.find("play, history"), std::string::npos) << listing;
    EXPECT_NE(listing.find("1 awaiting review"), std::string::npos);
    // The name filters by game; one without flagged results is no error and still gets the summary
    // line.
    ASSERT_EQ(Run({"list-flagged", "Rock Digger"}), 0);
    EXPECT_EQ(out_.str(), "0 awaiting review\n");
    ASSERT_EQ(Run({"show", std::to_string(flagged_)}), 0);
    EXPECT_NE(out_.str().find("verdict\tflagged\nreasons\tplay, history\nreview\tawaiting review\nhidden\tyes\n"),
              std::string::npos)
        << out_.str();
    EXPECT_NE(out_.str().find("uid\t" + UidOf(2) + "\nplayer\tpublic-2\n"), std::string::npos) << out_.str();
    EXPECT_NE(out_.str().find("rex\t-1234567\n"), std::string::npos);

    // Reviewed, it leaves the list of those awaiting review; --all keeps it.
    ASSERT_EQ(Run({"reject", std::to_string(flagged_), "a bot"}), 0);
    ASSERT_EQ(Run({"list-flagged"}), 0);
    EXPECT_EQ(out_.str(), "0 awaiting review\n");
    // The verdict stays "flagged" after the review, so --all still finds the result; only its
    // review state has changed.
    ASSERT_EQ(Run({"list-flagged", "--all", "Star Miner"}), 0);
    EXPECT_NE(out_.str().find(std::to_string(flagged_) + "\trejected\thidden\t"), std::string::npos) << out_.str();
    EXPECT_NE(out_.str().find("1 flagged"), std::string::npos);
}

TEST_F(AdminCommand, ModerationChangesTheBoardsAndIsRecorded) {
    // The steps build on each other: each starts from the board the one before it left, so they
    // cannot be reordered or removed singly.
    struct Step {
        std::vector<std::string> args;
        int status;
        std::vector<std::string> board;
    };
    const std::string a = std::to_string(accepted_), f = std::to_string(flagged_);
    // Words after the id are joined with spaces into the note, so "looks", "made" is recorded as
    // "looks made". Bot <x> comes before Ann whenever it is shown, as 99999 beats 500. A ban takes
    // the machine's result off the board, and lifting it brings the result back.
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
        // A failed command has to say why on the error stream, and a successful one has to leave
        // it empty.
        EXPECT_EQ(err_.str().empty(), step.status == 0);
    }
    // The last two steps failed, yet the two newest entries are the ban and its lifting: commands
    // that fail are not recorded.
    ASSERT_EQ(Run({"actions", "2"}), 0);
    const std::string actions = out_.str();
    EXPECT_NE(actions.find("\tunban\t" + UidOf(2) + "\tmoderator\t\n"), std::string::npos) << actions;
    EXPECT_NE(actions.find("\tban\t" + UidOf(2) + "\tmoderator\ta bot\n"), std::string::npos) << actions;
    EXPECT_EQ(std::count(actions.begin(), actions.end(), '\n'), 2);
    ASSERT_EQ(Run({"actions"}), 0);
    EXPECT_NE(out_.str().find("\tunhide\t" + f + "\tmoderator\treviewed by hand\n"), std::string::npos);
    EXPECT_NE(out_.str().find("\taccept\t" + f + "\tmoderator\treviewed again\n"), std::string::npos);
    EXPECT_NE(out_.str().find("\treject\t" + f + "\tmoderator\tlooks made\n"), std::string::npos);
    // Hiding, showing and banning leave the review alone, so the state set by the accept step is
    // still there.
    EXPECT_EQ(store_->ReadResult(flagged_)->review, ReviewState::Accepted);
}

// A player's name reaches the moderator's terminal with every control
// character escaped: no sequence clears the screen, sets the title, moves
// the cursor or fakes a column or a row.
TEST_F(AdminCommand, StoredTextIsShownWithItsControlCharactersEscaped) {
    struct Case {
        std::string name;   // as the library sent it
        std::string shown;  // as the admin command prints it
    };
    const Case cases[] = {
        {"Ann\x1b[2J\x1b[H", "Ann\\x1B[2J\\x1B[H"},                            // clear the screen, cursor home
        {"\x1b]0;root@portal\x07" "Bob", "\\x1B]0;root@portal\\x07Bob"},         // the terminal's title
        {"Eve\x1b[1A\x1b[2K1\tshown", "Eve\\x1B[1A\\x1B[2K1\\x09shown"},      // up a row, over it, a column
        {"Row\r\n42\tshown\tFake", "Row\\x0D\\x0A42\\x09shown\\x09Fake"},    // a row of its own
        {"C1\xc2\x9b" "2J", "C1\\u009B2J"},                                    // CSI of C1
        {"Del\x7f\x08x", "Del\\x7F\\x08x"},
        {"Back\\x1B", "Back\\\\x1B"},                                         // a backslash is not an escape
        {"\xe2\x80\xae" "evil", "\\u202Eevil"},                                  // right-to-left override
        {"J\xc3\xbcrgen \xe6\x97\xa5\xe6\x9c\xac", "J\xc3\xbcrgen \xe6\x97\xa5\xe6\x9c\xac"},  // kept as it is
    };
    // Starts well above the 1 and 2 used by the fixture, so each case has a digest and a machine
    // id of its own.
    int digest = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        ++digest;
        const ResultId id = *store_->StorePacket(SamplePacket(DigestOf(digest), UidOf(digest), 1798632000,
                                                              {Flagged(SampleFields(c.name, 7), {"play\x1b[31m"})}))
                                 .scores[0]
                                 .resultId;
        ASSERT_EQ(Run({"show", std::to_string(id)}), 0);
        EXPECT_NE(out_.str().find("\nname\t" + c.shown + "\n"), std::string::npos) << out_.str();
        EXPECT_NE(out_.str().find("\nreasons\tplay\\x1B[31m\n"), std::string::npos) << out_.str();
        ASSERT_EQ(Run({"list-flagged", "--all"}), 0);
        // The machine id ties the row to this case, as the listing also holds the rows of the
        // cases before it.
        EXPECT_NE(out_.str().find("\t7\t" + c.shown + "\t" + UidOf(digest) + "\t"), std::string::npos) << out_.str();
        for (const std::string& output : {out_.str()}) {
            EXPECT_EQ(output.find('\x1b'), std::string::npos);
            EXPECT_EQ(output.find('\r'), std::string::npos);
            EXPECT_EQ(output.find("\xc2\x9b"), std::string::npos);
        }
    }
    // The moderator's own note is escaped as well, both in the list of bans and in the list of
    // actions.
    EXPECT_EQ(Run({"ban", UidOf(1), "note\x1b[2J"}), 0);
    ASSERT_EQ(Run({"list-bans"}), 0);
    EXPECT_NE(out_.str().find("\tnote\\x1B[2J\n"), std::string::npos) << out_.str();
    ASSERT_EQ(Run({"actions", "1"}), 0);
    EXPECT_NE(out_.str().find("\tnote\\x1B[2J\n"), std::string::npos) << out_.str();
}

// A ban takes a machine id in any case and keeps it as the posts carry it;
// anything else is refused and stored nowhere.
TEST_F(AdminCommand, BanTakesAMachineIdInAnyCaseAndNothingElse) {
    std::string lower = UidOf(2);
    // The cast is needed because tolower is undefined for negative values, which a plain char can
    // have.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // If the id had no letters, both spellings would be equal and the test would prove nothing.
    ASSERT_NE(lower, UidOf(2));
    // The flagged result is hidden at first; it has to be on the board before the ban can be seen
    // to remove it.
    EXPECT_EQ(Run({"unhide", std::to_string(flagged_)}), 0);
    EXPECT_EQ(Run({"ban", lower, "a bot"}), 0) << err_.str();
    EXPECT_EQ(out_.str(), "banned: " + UidOf(2) + "\n");
    EXPECT_EQ(BoardNames(), std::vector<std::string>{"Ann"}) << "the banned machine's result stayed on the board";
    ASSERT_EQ(store_->ListBans().size(), 1u);
    EXPECT_EQ(store_->ListBans()[0].uid, UidOf(2));
    EXPECT_EQ(Run({"unban", lower}), 0) << err_.str();
    EXPECT_EQ(BoardNames(), (std::vector<std::string>{"Bot <x>", "Ann"}));

    // Three actions are recorded so far, far below the limit of 100, so another entry would change
    // this count.
    const std::size_t actions = store_->ListModeration(100).size();
    // In turn: too short, one character too long, then the right length with a letter that is no
    // hex digit, a leading space or a 0x prefix, and last a bare escape sequence.
    for (const std::string& bad : {std::string("A0A0A0A0"), UidOf(2) + "0", UidOf(2).substr(1) + "G",
                                   " " + UidOf(2).substr(1), "0x" + UidOf(2).substr(2), std::string("\x1b[2J")}) {
        SCOPED_TRACE(bad);
        for (const char* command : {"ban", "unban"}) {
            EXPECT_EQ(Run({command, bad}), 2);
            const std::string error = err_.str();
            EXPECT_NE(error.find("not a machine id"), std::string::npos) << error;
            EXPECT_EQ(error.find('\x1b'), std::string::npos);
            EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 1) << "one line";
        }
    }
    EXPECT_TRUE(store_->ListBans().empty());
    EXPECT_EQ(store_->ListModeration(100).size(), actions);

    // A lower-case ban an earlier server kept as it was given is lifted too.
    ASSERT_TRUE(store_->Ban(lower, "earlier", ""));
    // The ban was put into the store directly in lower case, past the command that would have
    // changed it, and is lifted here by the upper-case id.
    EXPECT_EQ(Run({"unban", UidOf(2)}), 0) << err_.str();
    EXPECT_TRUE(store_->ListBans().empty());
}

TEST_F(AdminCommand, UsageErrorsExitTwoAndChangeNothing) {
    // Covers missing, surplus and malformed arguments. A number has to be valid as a whole: "12x"
    // is refused, not read as 12.
    const std::vector<std::vector<std::string>> cases{
        {}, {"frobnicate"}, {"hide"}, {"hide", "12x"}, {"unhide", "-3"}, {"ban"}, {"show"}, {"actions", "many"},
        {"list-flagged", "a", "b"}, {"list-bans", "x"},
        {"accept"}, {"reject", "x1"}, {"ban", "nobody"}, {"unban", ""},
    };
    for (const auto& args : cases) {
        // The check for an empty list has to come first, because the first case has no args[0] to
        // read.
        SCOPED_TRACE(args.empty() ? "(none)" : args[0]);
        EXPECT_EQ(Run(args), 2);
        EXPECT_FALSE(err_.str().empty());
    }
    EXPECT_TRUE(store_->ListModeration(10).empty());
    // Bot <x> is still hidden, so none of the refused commands let it through.
    EXPECT_EQ(BoardNames(), std::vector<std::string>{"Ann"});
}

}  // namespace
}  // namespace hs::server::test
