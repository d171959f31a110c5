// The console's parts that need no database: passwords and their hashes,
// the session and CSRF tokens, the names of accounts, the slowing of failed
// logins, and stored text as the pages show it.
#include <gtest/gtest.h>

#include "server/console/account_name.h"
#include "server/console/console_pages.h"
#include "server/console/login_throttle.h"
#include "server/console/password_hash.h"
#include "server/console/session_token.h"

namespace hs::server {
namespace {

// Feeds fixed inputs to the console's login helpers and compares the answers; each test makes its
// own values, so none depends on another. The functions that name a problem return an empty string
// for input they accept, and the verifying ones answer false, also for a stored hash they cannot
// read. The throttle tests pass the time in as a plain number of seconds instead of reading a
// clock. Their calls must therefore stay in order, because each failure builds on those recorded
// before it.
TEST(PasswordHash, IsArgon2idSaltedAndVerifiesOnlyItsPassword) {
    const std::string hash = HashPassword("correct horse battery");
    EXPECT_EQ(hash.rfind("$argon2id$", 0), 0u) << hash;
    EXPECT_EQ(hash.find("correct horse"), std::string::npos);
    EXPECT_NE(HashPassword("correct horse battery"), hash) << "no salt";
    EXPECT_TRUE(VerifyPassword(hash, "correct horse battery"));
    // The near misses are one character short, one space too long, empty and in capitals, so a
    // check that cuts, trims or ignores case fails here.
    for (const char* wrong : {"correct horse batter", "correct horse battery ", "", "CORRECT HORSE BATTERY"})
        EXPECT_FALSE(VerifyPassword(hash, wrong)) << wrong;
    EXPECT_FALSE(VerifyPassword("", "x"));
    // Stored text that is no hash must not fall back to a plain comparison, which would accept
    // this equal pair.
    EXPECT_FALSE(VerifyPassword("plain text", "plain text"));
    EXPECT_FALSE(VerifyNoPassword("anything at all"));
}

TEST(PasswordHash, TakesLongPrintablePasswordsOnly) {
    struct Case {
        std::string password;
        bool taken;
    };
    // The least length is ten characters, not bytes: the third password has 10 characters in 14
    // bytes and is taken. 1,024 ASCII letters are the most taken, and one more is refused.
    const Case cases[] = {
        {"ten chars!", true},         {"nine char", false},  {"\xc3\xa9t\xc3\xa9 \xc3\xa9t\xc3\xa9 ok", true},
        {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", false},  // five characters in ten bytes
        {"tab\tinside it", false},    {"newline\nin it", false}, {std::string(1024, 'x'), true},
        {std::string(1025, 'x'), false},
    };
    for (const Case& c : cases) EXPECT_EQ(PasswordProblem(c.password).empty(), c.taken) << c.password;
}

TEST(AccountName, IsPlainTextThatLooksLikeNoOther) {
    for (const char* good : {"ann", "A.B_c-d@portal", "x", "0123456789012345678901234567890123456789012345678901234567890123"})
        EXPECT_EQ(AccountNameProblem(good), "") << good;
    // The last good name above has 64 characters and the last bad one here 65. An accented letter
    // is refused too, though a password may hold one.
    for (const char* bad : {"", "with space", "<b>", "\x1b[2J", "caf\xc3\xa9", "a/b", "a\nb",
                            "01234567890123456789012345678901234567890123456789012345678901234"})
        EXPECT_NE(AccountNameProblem(bad), "") << bad;
}

TEST(SessionToken, IsRandomItsHashAndCsrfTokenOthers) {
    const std::string a = NewSessionToken(), b = NewSessionToken();
    EXPECT_TRUE(IsSessionToken(a));
    EXPECT_NE(a, b);
    EXPECT_EQ(SessionTokenHash(a), SessionTokenHash(a));
    EXPECT_NE(SessionTokenHash(a), a);
    EXPECT_NE(SessionTokenHash(a), SessionTokenHash(b));
    EXPECT_EQ(CsrfTokenOf(a), CsrfTokenOf(a)) << "one token for the whole session";
    EXPECT_NE(CsrfTokenOf(a), CsrfTokenOf(b));
    EXPECT_NE(CsrfTokenOf(a), SessionTokenHash(a)) << "the stored hash would give the forms' token";
    // In turn: one character short, one too long, the right length without hex digits, hex digits
    // in capitals, and empty.
    for (const std::string& bad : {a.substr(1), a + "0", std::string(64, 'G'), std::string(64, 'A'), std::string()})
        EXPECT_FALSE(IsSessionToken(bad)) << bad;
    EXPECT_TRUE(SameSecret(a, a));
    EXPECT_FALSE(SameSecret(a, b));
    // A prefix must not count as equal, so the comparison has to take the lengths into account.
    EXPECT_FALSE(SameSecret(a, a.substr(0, 63)));
}

TEST(LoginThrottle, SlowsAfterFiveFailuresOfANameOrAnAddress) {
    LoginThrottle throttle;
    const std::int64_t t = 1000;
    for (int i = 1; i <= 5; ++i) {
        EXPECT_EQ(throttle.WaitFor("10.0.0.1", "ann", t), 0) << "failure " << i << " is free";
        // Both counts of the pair rise together because the same address and name fail each time.
        EXPECT_EQ(throttle.Failed("10.0.0.1", "ann", t), std::make_pair(i, i));
    }
    struct Case {
        const char* address;
        const char* name;
        std::int64_t at;
        std::int64_t wait;
    };
    // The fifth failure at t starts a wait of 1 s, which is over at t + 1. Either the name or the
    // address is enough to be slowed; only the pair that shares neither goes free.
    const Case cases[] = {
        {"10.0.0.1", "ann", t, 1},  {"10.0.0.2", "ann", t, 1},  // the name from anywhere
        {"10.0.0.1", "bob", t, 1},                              // the address for any name
        {"10.0.0.2", "bob", t, 0},  {"10.0.0.1", "ann", t + 1, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(throttle.WaitFor(c.address, c.name, c.at), c.wait) << c.address << " " << c.name;
    // Each failure after the free ones doubles the wait, up to 15 minutes.
    std::int64_t now = t + 1;
    for (std::int64_t wait : {2, 4, 8, 16}) {
        throttle.Failed("10.0.0.1", "ann", now);
        EXPECT_EQ(throttle.WaitFor("10.0.0.1", "ann", now), wait);
        // Moves exactly to the end of the wait, so the next failure comes as soon as a login is
        // allowed again.
        now += wait;
    }
    // This makes 39 failures in all; doubling without a limit would by now give 2 to the power of
    // 34 seconds.
    for (int i = 0; i < 30; ++i) throttle.Failed("10.0.0.1", "ann", now);
    EXPECT_EQ(throttle.WaitFor("10.0.0.1", "ann", now), LoginThrottle::kLongestWait);
    EXPECT_EQ(throttle.WaitFor("10.0.0.1", "ann", now + LoginThrottle::kForgetAfter), 0) << "forgotten after an hour";
    throttle.Failed("10.0.0.3", "cid", now);
    EXPECT_EQ(throttle.Failed("10.0.0.3", "cid", now).first, 2);
    throttle.Succeeded("10.0.0.3", "cid");
    EXPECT_EQ(throttle.Failed("10.0.0.3", "cid", now), std::make_pair(1, 1)) << "a login forgets the failures";
}

TEST(LoginThrottle, KeepsTheSlowedWhenNamesWithoutNumberFail) {
    LoginThrottle throttle;
    // The sixth failure sets a wait of 2 s from 1000, so 1 s is left when asked at 1001.
    for (int i = 0; i < 6; ++i) throttle.Failed("10.0.0.1", "ann", 1000);
    for (std::size_t i = 0; i < LoginThrottle::kMostKept + 10; ++i)
        throttle.Failed("10.0.1." + std::to_string(i % 200), "name" + std::to_string(i), 1001);
    // The address is one that never failed, so the wait can come from the name alone.
    EXPECT_EQ(throttle.WaitFor("10.0.0.9", "ann", 1001), 1) << "the slowed name was forgotten";
}

TEST(ShownText, IsTextWithEveryControlCharacterVisible) {
    struct Case {
        std::string stored;
        std::string shown;
    };
    const Case cases[] = {
        {"Ann", "Ann"},
        {"<script>alert('x')</script>", "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;"},
        {"a&amp;\"b\"", "a&amp;amp;&quot;b&quot;"},
        {"\x1b[2J", "<span class=\"ctl\">\\x1B</span>[2J"},
        {"tab\there", "tab<span class=\"ctl\">\\x09</span>here"},
        {"\xe2\x80\xae" "evil", "<span class=\"ctl\">\\u202E</span>evil"},
        {"back\\slash", "back\\\\slash"},
        {"\\x1B", "\\\\x1B"},  // a player's own backslash is no escape
        {"\xff<", "<span class=\"ctl\">\\xFF</span>&lt;"},
        {"caf\xc3\xa9", "caf\xc3\xa9"},
    };
    for (const Case& c : cases) EXPECT_EQ(ShownText(c.stored), c.shown) << c.stored;
    // A carriage return is shown as a control character before the break that its newline makes.
    EXPECT_EQ(ShownLines("1:2;\n3:4;\r\n<"), "1:2;<br>3:4;<span class=\"ctl\">\\x0D</span><br>&lt;");
}

}  // namespace
}  // namespace hs::server
