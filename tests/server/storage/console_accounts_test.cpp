// The console's records on every engine: its accounts, their sessions and
// their limits, the ends of sessions that a new password or a removal
// makes, the moderation record's filters, and a rejection's reason.
#include <gtest/gtest.h>

#include "store_test_support.h"

namespace hs::server::test {
namespace {

constexpr std::int64_t kNow = 1798632000;

class ConsoleAccounts : public ScratchStoreTest {
protected:
    ConsoleUser Add(const std::string& name, ConsoleRole role = ConsoleRole::Moderator) {
        EXPECT_TRUE(store_->AddConsoleUser(ConsoleUser{0, name, role, "$argon2id$" + name, kNow, kNow}, "root"));
        return *store_->FindConsoleUser(name);
    }
    void Start(const std::string& token, const ConsoleUser& user, std::int64_t at = kNow) {
        store_->StartConsoleSession(ConsoleSession{token, user.id, at, at, "127.0.0.1"});
    }
    std::optional<std::string> Use(const std::string& token, std::int64_t at) {
        const auto user = store_->UseConsoleSession(token, at, ConsoleSessionLimits{60, 300});
        if (!user) return std::nullopt;
        return user->name;
    }
    std::vector<std::string> Actions(const ModerationQuery& query) {
        std::vector<std::string> lines;
        for (const ModerationAction& a : store_->FindModeration(query))
            lines.push_back(a.action + " " + a.target + " " + a.actor);
        return lines;
    }
};

TEST_P(ConsoleAccounts, AreKeptByNameWithTheirRoleAndHashAndRecorded) {
    const ConsoleUser ann = Add("ann", ConsoleRole::Admin);
    Add("bob");
    EXPECT_EQ(ann.role, ConsoleRole::Admin);
    EXPECT_EQ(ann.passwordHash, "$argon2id$ann");
    EXPECT_FALSE(store_->AddConsoleUser(ConsoleUser{0, "ann", ConsoleRole::Moderator, "other", kNow, kNow}, "root"));
    EXPECT_EQ(store_->FindConsoleUser("ann")->passwordHash, "$argon2id$ann") << "a second add changed the account";
    EXPECT_FALSE(store_->FindConsoleUser("nobody"));
    std::vector<std::string> names;
    for (const ConsoleUser& user : store_->ListConsoleUsers()) names.push_back(user.name + ":" + ConsoleRoleName(user.role));
    EXPECT_EQ(names, (std::vector<std::string>{"ann:admin", "bob:moderator"}));
    EXPECT_EQ(Actions({}), (std::vector<std::string>{"user-add bob root", "user-add ann root"}));
}

TEST_P(ConsoleAccounts, ASessionLastsWhileUsedUpToItsLimits) {
    const ConsoleUser ann = Add("ann");
    Start("kept", ann);
    // Used every 50 s (idle limit 60 s): alive until 300 s after its start.
    for (std::int64_t at = kNow + 50; at <= kNow + 300; at += 50) EXPECT_EQ(Use("kept", at), "ann") << at - kNow;
    EXPECT_FALSE(Use("kept", kNow + 350)) << "past its absolute limit";
    Start("idle", ann, kNow + 1000);
    EXPECT_EQ(Use("idle", kNow + 1060), "ann") << "idle for its limit exactly";
    EXPECT_FALSE(Use("idle", kNow + 1121)) << "idle past its limit";
    EXPECT_FALSE(Use("idle", kNow + 1061)) << "an expired session is removed, not only refused";
    EXPECT_FALSE(Use("unknown", kNow));
    Start("ended", ann, kNow + 2000);
    store_->EndConsoleSession("ended");
    EXPECT_FALSE(Use("ended", kNow + 2001));
}

TEST_P(ConsoleAccounts, ANewPasswordOrARemovalEndsTheAccountsSessionsOnly) {
    const ConsoleUser ann = Add("ann"), bob = Add("bob");
    Start("ann-1", ann);
    Start("ann-2", ann);
    Start("bob-1", bob);
    EXPECT_TRUE(store_->SetConsolePassword("ann", "new hash", kNow + 5, "root"));
    EXPECT_FALSE(Use("ann-1", kNow + 6));
    EXPECT_FALSE(Use("ann-2", kNow + 6));
    EXPECT_EQ(Use("bob-1", kNow + 6), "bob");
    EXPECT_EQ(store_->FindConsoleUser("ann")->passwordHash, "new hash");
    EXPECT_EQ(store_->FindConsoleUser("ann")->passwordUtc, kNow + 5);
    Start("bob-2", bob, kNow + 7);
    EXPECT_TRUE(store_->RemoveConsoleUser("bob", "root"));
    EXPECT_FALSE(Use("bob-1", kNow + 8));
    EXPECT_FALSE(Use("bob-2", kNow + 8));
    EXPECT_FALSE(store_->FindConsoleUser("bob"));
    EXPECT_FALSE(store_->SetConsolePassword("bob", "x", kNow, "root"));
    EXPECT_FALSE(store_->RemoveConsoleUser("bob", "root"));
    EXPECT_EQ(Actions({"", "root", {}, 0, 3}),
              (std::vector<std::string>{"user-remove bob root", "user-passwd ann root", "user-add bob root"}));
}

TEST_P(ConsoleAccounts, TheModerationRecordIsFilteredByActionActorAndTargets) {
    const auto posted = store_->StorePacket(SamplePacket(
        DigestOf(1), UidOf(1), kNow,
        {Flagged(SampleFields("Ann", 900), {"top: would enter"}), Flagged(SampleFields("Ann", 800), {"top: x"})}));
    const ResultId first = *posted.scores.at(0).resultId, second = *posted.scores.at(1).resultId;
    ASSERT_TRUE(store_->Review(first, true, "ann", "fine"));
    ASSERT_TRUE(store_->Review(second, false, "bob", "The changes are not the game's."));
    ASSERT_TRUE(store_->Ban(UidOf(1), "bob", ""));
    ASSERT_TRUE(store_->Unban(UidOf(1), "ann", ""));
    const std::string a = std::to_string(first), b = std::to_string(second);
    struct Case {
        ModerationQuery query;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {{}, {"unban " + UidOf(1) + " ann", "ban " + UidOf(1) + " bob", "reject " + b + " bob", "accept " + a + " ann"}},
        {{"reject", "", {}, 0, 100}, {"reject " + b + " bob"}},
        {{"", "ann", {}, 0, 100}, {"unban " + UidOf(1) + " ann", "accept " + a + " ann"}},
        {{"", "", {a, UidOf(1)}, 0, 100}, {"unban " + UidOf(1) + " ann", "ban " + UidOf(1) + " bob", "accept " + a + " ann"}},
        {{"", "", {"' OR 1=1 --"}, 0, 100}, {}},
        {{"", "", {}, 0, 2}, {"unban " + UidOf(1) + " ann", "ban " + UidOf(1) + " bob"}},
    };
    for (const Case& c : cases) EXPECT_EQ(Actions(c.query), c.expected);
    const auto all = store_->FindModeration({});
    EXPECT_EQ(Actions({"", "", {}, all.at(1).id, 100}), (std::vector<std::string>{"reject " + b + " bob", "accept " + a + " ann"}))
        << "older than the second newest";
    // A rejection's reason is the player's to read; an acceptance has none.
    EXPECT_EQ(store_->ReadResult(second)->reviewNote, "The changes are not the game's.");
    EXPECT_EQ(store_->ReadResult(first)->reviewNote, "");
    ASSERT_TRUE(store_->Review(second, true, "ann", "on second thoughts"));
    EXPECT_EQ(store_->ReadResult(second)->reviewNote, "");
}

INSTANTIATE_TEST_SUITE_P(Engines, ConsoleAccounts, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
}  // namespace hs::server::test
