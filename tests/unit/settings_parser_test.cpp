/*
 * Checks ParseSettingsText, which reads key=value text from a range of bytes and hands each entry
 * to a callback. Collect and Parse turn those calls into a list, so that most behaviour can be
 * written as tables of input and expected entries. The first half feeds 8-bit text; the second
 * feeds UTF-16 text, which is converted to a code page named by a marker line or by the locale.
 * For that half a fixture installs a platform that supplies the locale's answer and records the
 * code page asked for, so a test can check both the choice and the converted text.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "frame/settings_parser.h"
#include "tests/support/memory_platform.h"

namespace hs {
namespace {

using namespace std::string_literals;

using Entry = std::pair<std::string, std::string>;
using Entries = std::vector<Entry>;

// The context is the list to append to. Building the strings from plain char pointers copies each
// text up to its first zero byte, which is why rows with zeros inside expect shortened keys and
// values.
void Collect(const char* key, const char* value, void* context) {
    static_cast<Entries*>(context)->emplace_back(key, value);
}

Entries Parse(const std::string& bytes) {
    Entries entries;
    // The length goes along separately, so the input may hold zero bytes and needs no terminator.
    ParseSettingsText(bytes.data(), static_cast<std::uint32_t>(bytes.size()), Collect, &entries);
    return entries;
}

// ---------------------------------------------------------------------------
// 8-bit text: one row per behaviour of the reader.

struct ParseCase {
    const char* name;
    std::string input;
    Entries expected;
};

// GoogleTest finds this overload by the parameter's type and prints the row's name instead of a
// dump of the struct.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

class ParseTableTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseTableTest, DeliversTheExpectedEntries) {
    EXPECT_EQ(Parse(GetParam().input), GetParam().expected);
}

const ParseCase kParseCases[] = {
    // Line starts.
    {"EmptyText", "", {}},
    {"HashComment", "#a=1\nb=2", {{"b", "2"}}},
    {"SemicolonComment", ";a=1\nb=2", {{"b", "2"}}},
    {"DoubleSlashComment", "//a=1\nb=2", {{"b", "2"}}},
    {"DoubleBackslashComment", "\\\\a=1\nb=2", {{"b", "2"}}},
    {"SingleBackslashStartsKey", "\\a=1", {{"\\a", "1"}}},
    {"SingleSlashStartsKey", "/a=1", {{"/a", "1"}}},
    {"BackslashSlashStartsKey", "\\/a=1\n/\\b=2", {{"\\/a", "1"}, {"/\\b", "2"}}},
    {"FinalBackslashStartsKeyAndIsDropped", "a=1\n\\", {{"a", "1"}}},
    {"FinalSlashStartsKeyAndIsDropped", "a=1\n/", {{"a", "1"}}},
    {"CommentOfOnlyTheTwoBytes", "//", {}},
    {"BlanksBeforeKeySkipped", "   key=v", {{"key", "v"}}},
    {"BlanksBeforeCommentSkipped", "   # a=1\n  ; b=2\n  // c=3", {}},
    {"AllLineEndsAndEmptyLines", "\r\n\r\na=1\r\rb=2\n\nc=3\r\n", {{"a", "1"}, {"b", "2"}, {"c", "3"}}},
    {"TabStartsKey", "\tk=v", {{"\tk", "v"}}},
    {"EqualsStartsKey", "==v", {{"=", "v"}}},
    {"EqualsLineWithoutSecondEqualsDropped", "=v\nb=2", {{"b", "2"}}},
    // Keys.
    {"KeyWithoutEqualsDroppedAtLineFeed", "noequals\nb=2", {{"b", "2"}}},
    {"KeyWithoutEqualsDroppedAtCarriageReturn", "noequals\rb=2", {{"b", "2"}}},
    {"KeyWithoutEqualsAtEndDropped", "a=1\nlast", {{"a", "1"}}},
    {"SectionHeaderYieldsNothing", "[Main]\na=1", {{"a", "1"}}},
    {"KeyTrailingBlanksRemoved", "key   =v", {{"key", "v"}}},
    {"KeyTrailingTabKept", "key\t=v", {{"key\t", "v"}}},
    {"KeyInnerBytesKept", "My key\"#;\t x=v", {{"My key\"#;\t x", "v"}}},
    // After "=".
    {"BlanksAfterEqualsSkipped", "k=   v", {{"k", "v"}}},
    {"TabAfterEqualsKept", "k=\tv", {{"k", "\tv"}}},
    {"EqualsThenLineFeedGivesEmptyValue", "k=\nb=2", {{"k", ""}, {"b", "2"}}},
    {"EqualsBlanksCrLfGivesEmptyValue", "k=   \r\nb=2", {{"k", ""}, {"b", "2"}}},
    {"EqualsAtEndGivesEmptyValue", "k=", {{"k", ""}}},
    {"EqualsBlanksAtEndGivesEmptyValue", "k=   ", {{"k", ""}}},
    // Plain values.
    {"LastLineWithoutLineEnd", "a=1\nb=2", {{"a", "1"}, {"b", "2"}}},
    {"PlainValueTrailingBlanksRemovedAtCrLf", "k=v   \r\nb=2", {{"k", "v"}, {"b", "2"}}},
    {"PlainValueTrailingBlanksRemovedAtEnd", "k=v   ", {{"k", "v"}}},
    {"PlainValueTrailingTabKept", "k=v\t\n", {{"k", "v\t"}}},
    {"PlainValueInnerBlanksKept", "k=a b  c  \n", {{"k", "a b  c"}}},
    {"PlainValueKeepsMarkupBytes", "k=a=b#c;d \"e\" f\\\\g//h\\", {{"k", "a=b#c;d \"e\" f\\\\g//h\\"}}},
    {"PlainValueKeepsCommentText", "path=C:\\\\Games ; not a comment", {{"path", "C:\\\\Games ; not a comment"}}},
    // Quoted values.
    {"QuotedValueKeepsBlanks", "k=\"  v  \"", {{"k", "  v  "}}},
    {"QuotedAfterBlanks", "k=   \"v\"", {{"k", "v"}}},
    {"EmptyQuotedValue", "k=\"\"", {{"k", ""}}},
    {"QuotedDoubledBackslashGivesOne", "k=\"C:\\\\dir\"", {{"k", "C:\\dir"}}},
    {"QuotedDoubledSlashGivesOne", "k=\"http://x\"", {{"k", "http:/x"}}},
    {"BackslashEscapesQuote", "k=\"a\\\"b\"", {{"k", "a\"b"}}},
    {"SlashEscapesQuote", "k=\"a/\"b\"", {{"k", "a\"b"}}},
    {"EscapeMakesAnyByteLiteral", "k=\"\\a/b\\\n\"", {{"k", "ab\n"}}},
    {"QuotedValueSpansLines", "k=\"a\r\nb\"\nc=3", {{"k", "a\r\nb"}, {"c", "3"}}},
    {"QuotedValueKeepsCommentBytes", "k=\"#;=\"", {{"k", "#;="}}},
    {"CommentAfterClosingQuote", "k=\"v\"   ; note\nb=2", {{"k", "v"}, {"b", "2"}}},
    {"HashAfterClosingQuote", "k=\"v\"#x=1\nb=2", {{"k", "v"}, {"b", "2"}}},
    {"KeyAfterClosingQuote", "k=\"v\" j=w", {{"k", "v"}, {"j", "w"}}},
    {"TextWithoutEqualsAfterClosingQuoteDropped", "k=\"v\"junk\nb=2", {{"k", "v"}, {"b", "2"}}},
    {"UnterminatedQuoteDropsTheRest", "a=1\nk=\"open\nb=2", {{"a", "1"}}},
    {"EscapeAtEndDropsTheEntry", "a=1\nk=\"x\\", {{"a", "1"}}},
    // Comments.
    {"CommentEndsAtCarriageReturn", "#x\rb=2", {{"b", "2"}}},
    {"TrailingCommentDropped", "a=1\n#end", {{"a", "1"}}},
    // Order and repeats.
    {"RepeatedKeysAllDeliveredInOrder", "k=1\nK=2\nk=3", {{"k", "1"}, {"K", "2"}, {"k", "3"}}},
    // Other encodings are not detected.
    {"Utf8MarkBelongsToFirstKey", "\xEF\xBB\xBFk=v", {{"\xEF\xBB\xBFk", "v"}}},
    {"BigEndianUtf16ReadByteByByte", "\xFE\xFF\0k\0=\0v\0\n\0a\0=\0b"s, {{"\xFE\xFF", ""}, {"", ""}}},
    {"SingleMarkByteReadAsByte", "\xFF", {}},
    // The callback gets zero-terminated texts: an inner zero byte ends them.
    {"ZeroByteEndsTheTexts", "a\0b=c\0d\nx=y"s, {{"a", "c"}, {"x", "y"}}},
    {"BinaryBytes", "\x01\xFF\x80=\x7F\xFE\x90\n"s, {{"\x01\xFF\x80", "\x7F\xFE\x90"}}},
};

// The row's name becomes part of the test's name, so it must be unique in the table and consist of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(Rows, ParseTableTest, ::testing::ValuesIn(kParseCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ParseSettingsTextTest, ReadsOnlyTheGivenRange) {
    // The bytes after the range would complete the value.
    const std::string bytes = "a=1\nb=23\nc=4";
    Entries entries;
    // Seven bytes are "a=1", the line feed and "b=2". The "3" that follows lies outside the range,
    // so the value must be "2" and not "23".
    ParseSettingsText(bytes.data(), 7, Collect, &entries);
    EXPECT_EQ(entries, (Entries{{"a", "1"}, {"b", "2"}}));
    entries.clear();
    ParseSettingsText(bytes.data(), 0, Collect, &entries);
    // A null pointer is accepted as long as the length is 0.
    ParseSettingsText(nullptr, 0, Collect, &entries);
    EXPECT_TRUE(entries.empty());
}

TEST(ParseSettingsTextTest, PassesTheContextThrough) {
    struct Seen {
        int calls = 0;
        void* context = nullptr;
    } seen;
    // A lambda without captures converts to the plain function pointer the reader takes, so the
    // context is its only way to reach the struct. The 7 is the length of the text.
    ParseSettingsText("a=1\nb=2", 7, [](const char*, const char*, void* context) {
        ++static_cast<Seen*>(context)->calls;
        static_cast<Seen*>(context)->context = context;
    }, &seen);
    EXPECT_EQ(seen.calls, 2);
    EXPECT_EQ(seen.context, &seen);
}

TEST(ParseSettingsTextTest, HugeKeysAndValuesAreDeliveredWhole) {
    // A key of 1 MiB is used twice, with values of 8 and 3 MiB, so a fixed limit on either would
    // show. The blanks after the plain value still have to go, and the closing comment of 1 MiB
    // yields nothing.
    const std::string key(1 << 20, 'k');
    const std::string plain(8 << 20, 'v');
    const std::string quoted(3 << 20, 'q');
    const Entries entries =
        Parse(key + "=" + plain + "   \n" + key + "=\"" + quoted + "\"\n" + std::string(1 << 20, '#'));
    EXPECT_EQ(entries, (Entries{{key, plain}, {key, quoted}}));
}

// Random bytes never crash the reader, and every entry keeps the shape that
// the transition table gives it.
TEST(ParseSettingsTextTest, RandomBytesYieldWellFormedEntries) {
    // The seed is fixed and the generator's sequence is set by the C++ standard, so a failing
    // round can be repeated.
    std::mt19937 random(20070301);
    // Mostly the bytes that drive the table, with everything else mixed in.
    const std::string alphabet = "= \"\\/#;\r\n\tab";
    // No zero bytes: they would cut the delivered texts short (a row above).
    for (int round = 0; round < 2000; ++round) {
        // Lengths run from 0 to 199, so empty text is covered too. About one byte in four is drawn
        // from 1 to 255 and the others from the alphabet.
        std::string bytes(random() % 200, '\0');
        for (char& c : bytes)
            c = random() % 4 == 0 ? static_cast<char>(1 + random() % 255)
                                  : alphabet[random() % alphabet.size()];
        for (const Entry& entry : Parse(bytes)) {
            const std::string& key = entry.first;
            // Prints the whole input with a failure, as the entry alone would not show what led to
            // it.
            SCOPED_TRACE(::testing::PrintToString(bytes));
            // Even a line that starts with "=" cannot give an empty key: that first "=" belongs to
            // the key, and a second one is needed to end it.
            ASSERT_FALSE(key.empty());
            EXPECT_NE(key.front(), ' ');
            EXPECT_NE(key.front(), '#');
            EXPECT_NE(key.front(), ';');
            EXPECT_NE(key.back(), ' ');
            // A line end before the "=" drops the key, so no delivered key can contain one.
            EXPECT_EQ(key.find_first_of("\r\n"), std::string::npos);
        }
    }
}

// ---------------------------------------------------------------------------
// UTF-16 text.

// Little-endian UTF-16 bytes with the byte-order mark in front.
std::string Utf16(const std::u16string& text, bool withMark = true) {
    std::string bytes;
    if (withMark) bytes = "\xFF\xFE";
    for (char16_t unit : text) {
        // The low byte goes first: П, U+041F, becomes 1F 04. A character outside the 16-bit range
        // is already two units in the string, and each is written in the same way.
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

// "Привет" in windows-1251, and "Zoë" in windows-1252.
const std::string kPrivet1251 = "\xCF\xF0\xE8\xE2\xE5\xF2";
// ë is U+00EB and keeps that value as a single byte in windows-1252.
const std::string kZoe1252 = "Zo\xEB";

// The real conversion, with the locale's code page given by the test and
// every code page asked for recorded.
class CodePagePlatform : public test::MemoryPlatform {
public:
    std::optional<std::string> localeText = "1252";  // nullopt: the query fails
    std::vector<std::uint32_t> codePages;

    // Copies the test's text into the 16-byte buffer: "1252" leaves twelve zeros behind it, while
    // sixteen digits leave none. Returning false plays a failed query and leaves the buffer
    // untouched.
    bool DefaultAnsiCodePageText(char* out) override {
        if (!localeText) return false;
        // Up to all 16 bytes of the buffer, with a terminator only if there is room.
        std::memset(out, 0, 16);
        std::memcpy(out, localeText->data(), std::min<std::size_t>(localeText->size(), 16));
        return true;
    }
    int WideToCodePage(std::uint32_t codePage, const std::uint16_t* units, int count, char* out,
                       int outSize) override {
        // Recorded before the conversion runs, so the request is noted even when the code page is
        // unknown and nothing is converted.
        codePages.push_back(codePage);
        return test::MemoryPlatform::WideToCodePage(codePage, units, count, out, outSize);
    }
};

class Utf16Test : public ::testing::Test {
protected:
    // The platform is a member of the fixture, so the previous one must be put back before the
    // fixture is destroyed; otherwise the library would keep a pointer to a dead object.
    void SetUp() override { previous_ = SetPlatform(&platform); }
    void TearDown() override { SetPlatform(previous_); }

    // The one code page that the conversion was asked for (both calls).
    std::uint32_t CodePageUsed() {
        EXPECT_FALSE(platform.codePages.empty());
        // EXPECT_FALSE does not stop the function, and front() on an empty vector is undefined.
        // The value returned here matches no code page in the tables that a test could mistake for
        // a result...
        if (platform.codePages.empty()) return ~0u;
        for (std::uint32_t page : platform.codePages) EXPECT_EQ(page, platform.codePages.front());
        return platform.codePages.front();
    }

    CodePagePlatform platform;

private:
    Platform* previous_ = nullptr;
};

TEST_F(Utf16Test, MarkerLineChoosesTheCodePageAndDeliversNothing) {
    // windows-1251 has no Latin ë.
    EXPECT_EQ(Parse(Utf16(u"//codepage 1251\r\nname=Привет\r\nzoe=\"Zoë\"\r\n")),
              (Entries{{"name", kPrivet1251}, {"zoe", "Zo?"}}));
    EXPECT_EQ(CodePageUsed(), 1251u);
}

// The locale is changed from the fixture's 1252 to 1251, so the Cyrillic bytes can only come from
// the locale's answer.
TEST_F(Utf16Test, WithoutMarkerTheLocaleCodePageIsUsed) {
    platform.localeText = "1251";
    EXPECT_EQ(Parse(Utf16(u"name=Привет\n")), (Entries{{"name", kPrivet1251}}));
    EXPECT_EQ(CodePageUsed(), 1251u);
}

// windows-1252 has no Cyrillic, so the six letters become six question marks, while the ë on the
// next line is converted.
TEST_F(Utf16Test, CharactersWithoutMappingBecomeTheDefaultCharacter) {
    EXPECT_EQ(Parse(Utf16(u"name=Привет\nzoe=Zoë")), (Entries{{"name", "??????"}, {"zoe", kZoe1252}}));
    EXPECT_EQ(CodePageUsed(), 1252u);
}

// The lone surrogate gives one question mark. The pair is two units but one character, so it gives
// one as well.
TEST_F(Utf16Test, NonCharactersInTheInputDoNotStopTheConversion) {
    // A lone surrogate and a pair that windows-1252 cannot map.
    EXPECT_EQ(Parse(Utf16(u"a=x\xD800y\nb=\U0001F600\nc=3")),
              (Entries{{"a", "x?y"}, {"b", "?"}, {"c", "3"}}));
}

struct MarkerCase {
    const char* name;
    std::u16string text;
    std::uint32_t codePage;  // the code page asked of the conversion
    Entries expected;
};

void PrintTo(const MarkerCase& c, std::ostream* os) { *os << c.name; }

// Utf16Test already derives from ::testing::Test, so the parameter comes through
// WithParamInterface; TestWithParam would bring in a second Test base.
class MarkerTest : public Utf16Test, public ::testing::WithParamInterface<MarkerCase> {};

TEST_P(MarkerTest, ChoosesTheCodePage) {
    // Differs from the 1251 that most markers name, so a row shows whether its marker was taken or
    // ignored.
    platform.localeText = "1252";
    EXPECT_EQ(Parse(Utf16(GetParam().text)), GetParam().expected);
    EXPECT_EQ(CodePageUsed(), GetParam().codePage);
}

const Entries kPrivetIn1251 = {{"n", kPrivet1251}};
// Six question marks are what the Cyrillic name turns into when the marker was not accepted and
// the locale's 1252 was used.
const Entries kPrivetIn1252 = {{"n", "??????"}};

// The number may be decimal, hexadecimal or octal: 0x4E3 is 1024 + 224 + 3 and 02343 is 1024 + 192
// + 32 + 3, both 1251. Reading stops at the first character that is no digit. Values beyond the
// signed 32-bit range stop at its ends, and a negative one is passed on as its unsigned bit
// pattern, so -1 becomes 0xFFFFFFFF. The marker needs the blank after its word, none after the
// slashes, and the first line of the text.
const MarkerCase kMarkerCases[] = {
    {"Decimal", u"//codepage 1251\nn=Привет", 1251, kPrivetIn1251},
    {"AnyLetterCase", u"//CodePage 1251\nn=Привет", 1251, kPrivetIn1251},
    {"Hexadecimal", u"//codepage 0x4E3\nn=Привет", 1251, kPrivetIn1251},
    {"HexadecimalUpperX", u"//codepage 0X4e3\nn=Привет", 1251, kPrivetIn1251},
    {"Octal", u"//codepage 02343\nn=Привет", 1251, kPrivetIn1251},
    {"LeadingWhiteSpaceAndSign", u"//codepage  \t+1251\nn=Привет", 1251, kPrivetIn1251},
    {"DigitsEndAtOtherCharacter", u"//codepage 1251xyz\nn=Привет", 1251, kPrivetIn1251},
    {"CrLfAfterNumber", u"//codepage 1251\r\nn=Привет", 1251, kPrivetIn1251},
    // Not a marker: the locale's code page, and the line is still a comment.
    {"NoBlankAfterWord", u"//codepage1251\nn=Привет", 1252, kPrivetIn1252},
    {"BlankAfterSlashes", u"// codepage 1251\nn=Привет", 1252, kPrivetIn1252},
    {"MarkerOnSecondLine", u"n=Привет\n//codepage 1251\n", 1252, kPrivetIn1252},
    {"ShorterThanMarker", u"//codepage", 1252, {}},
    // A marker without a number names code page 0, the system's default.
    {"NoDigits", u"//codepage \nn=v", 0, {{"n", "v"}}},
    {"MarkerAtEndOfText", u"//codepage ", 0, {}},
    {"HexPrefixWithoutDigits", u"//codepage 0x\nn=v", 0, {{"n", "v"}}},
    // Code pages the conversion does not know give an empty text.
    {"UnknownCodePage", u"//codepage 9999\nn=v", 9999, {}},
    {"NegativeCodePage", u"//codepage -1\nn=v", 0xFFFFFFFFu, {}},
    {"HugeNumberSaturates", u"//codepage 99999999999\nn=v", 0x7FFFFFFFu, {}},
    {"HugeNegativeNumberSaturates", u"//codepage -99999999999\nn=v", 0x80000000u, {}},
};

INSTANTIATE_TEST_SUITE_P(Rows, MarkerTest, ::testing::ValuesIn(kMarkerCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Utf16Test, MarkerNumberIsReadOnlyWithinTheText) {
    // The text ends inside the number; the bytes after it are not read.
    const std::string bytes = Utf16(u"//codepage 1251");
    Entries entries;
    // Leaves out the two bytes of the final "1", so the number ends with the range at 125. Reading
    // on would give 1251.
    ParseSettingsText(bytes.data(), static_cast<std::uint32_t>(bytes.size() - 2), Collect, &entries);
    EXPECT_TRUE(entries.empty());
    EXPECT_EQ(CodePageUsed(), 125u);
}

// An empty localeText plays the failed query; codePage is what the conversion must then be asked
// for.
struct LocaleCase {
    const char* name;
    std::optional<std::string> localeText;
    std::uint32_t codePage;
};

void PrintTo(const LocaleCase& c, std::ostream* os) { *os << c.name; }

class LocaleTest : public Utf16Test, public ::testing::WithParamInterface<LocaleCase> {};

TEST_P(LocaleTest, GivesTheCodePage) {
    platform.localeText = GetParam().localeText;
    // The entries are ignored, because only the code page that was asked for matters here.
    Parse(Utf16(u"n=v"));
    EXPECT_EQ(CodePageUsed(), GetParam().codePage);
}

// A failed query, a text without a number and a value of 0 all lead to 1252. This differs from the
// marker line, where a missing number is passed on as code page 0. The text is otherwise read like
// the marker's number, with leading blanks, a hexadecimal prefix and trailing text allowed. The
// last row fills all 16 bytes, so reading must stop at the end of the buffer, and its value stops
// at the largest signed 32-bit number.
const LocaleCase kLocaleCases[] = {
    {"Decimal", "1251", 1251},
    {"QueryFails", std::nullopt, 1252},
    {"Zero", "0", 1252},
    {"Empty", "", 1252},
    {"NotANumber", "acp", 1252},
    {"Hexadecimal", " 0x4E3", 1251},
    {"TrailingText", "932 (Japanese)", 932},
    {"SixteenDigitsWithoutTerminatorSaturate", "1251000000000000", 0x7FFFFFFFu},
};

INSTANTIATE_TEST_SUITE_P(Rows, LocaleTest, ::testing::ValuesIn(kLocaleCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Units take two bytes, so an odd byte at the end cannot form one. For "a=1", a line feed and
// "b=2" that makes 2 bytes of mark, 14 of text and 1 to ignore.
TEST_F(Utf16Test, OddLastByteIsIgnored) {
    platform.localeText = "1251";
    EXPECT_EQ(Parse(Utf16(u"a=1\nb=Привет") + "\x41"), (Entries{{"a", "1"}, {"b", kPrivet1251}}));
    // The stray byte would otherwise be half of the unit that ends the value.
    EXPECT_EQ(Parse(Utf16(u"a=1\nb=2") + "\x33"), (Entries{{"a", "1"}, {"b", "2"}}));
}

TEST_F(Utf16Test, MarkAloneOrWithOneByteDeliversNothing) {
    // The mark must be recognised even with no unit after it. Read as 8-bit text, a key without
    // "=" would be dropped too, so both readings end in an empty list.
    EXPECT_TRUE(Parse("\xFF\xFE").empty());
    EXPECT_TRUE(Parse("\xFF\xFE\x41").empty());
    EXPECT_TRUE(Parse(Utf16(u"\n\n")).empty());
}

TEST_F(Utf16Test, SecondByteOrderMarkIsAnOrdinaryCharacter) {
    // U+FEFF after the mark is converted like any other character; windows-1252
    // has no mapping for it.
    EXPECT_EQ(Parse(Utf16(u"\xFEFFk=v")), (Entries{{"?k", "v"}}));
}

// One text runs through the main rules after conversion: the comment is skipped, blanks around key
// and value go, the doubled backslash in quotes becomes one, the section line yields nothing, and
// "last=" at the end of the text gives an empty value.
TEST_F(Utf16Test, ConvertedTextFollowsTheSameRules) {
    EXPECT_EQ(Parse(Utf16(u"# note\r\n  key  =  plain value  \r\nq=\"C:\\\\x\" ; c\r\n[s]\r\nlast=")),
              (Entries{{"key", "plain value"}, {"q", "C:\\x"}, {"last", ""}}));
}

TEST_F(Utf16Test, HugeTextIsConvertedWhole) {
    // Over two million units, each of which becomes one byte in windows-1252, so the expected
    // value has as many bytes as the input has units.
    const std::u16string value(2 << 20, u'ë');
    const Entries entries = Parse(Utf16(u"k=" + value + u"\n"));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].second, std::string(value.size(), '\xEB'));
}

TEST_F(Utf16Test, RandomUnitsNeverCrash) {
    std::mt19937 random(1251);
    for (int round = 0; round < 300; ++round) {
        std::u16string text(random() % 100, u'\0');
        // Keeps the low 16 bits of the random number, so zeros, lone surrogates and byte-order
        // marks can all occur.
        for (char16_t& unit : text) unit = static_cast<char16_t>(random());
        // Odd rounds begin with a marker whose first digit is 1, 3, 5, 7 or 9, so the path of an
        // unfamiliar code page is run as well. Even rounds get no marker of their own.
        if (round % 2) text = u"//codepage " + std::u16string(1, static_cast<char16_t>('0' + round % 10)) + text;
        std::string bytes = Utf16(text);
        // Each third round ends in half a unit.
        if (round % 3 == 0) bytes.push_back('\x5A');
        // The result is not compared; the test passes when each call returns.
        Parse(bytes);
    }
}

}  // namespace
}  // namespace hs
