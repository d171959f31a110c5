/*
 * Expands small templates and compares the result with the expected text, covering placeholder
 * lookup, literal text and the handlers that jump back in a template. Each template goes through
 * Expand, which hands TemplateExpander a row table, a data record and Record_ as the emit
 * function; Record_ gathers the output in a Recorder, both joined and piece by piece. The jump
 * tests use handlers that read their results from global scripts, so they must run through
 * RunScript, which resets those globals before each expansion.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "report/byte_buffer.h"
#include "report/template_expander.h"

namespace hs {
namespace {

// The data record of these tests: a text field at a known offset.
struct Record {
    // Keeps `field` away from offset 0: a lookup that ignored the row's offset would read these
    // zero bytes and yield an empty text.
    int before = 0;
    char field[16] = "from the record";
};

// Records every emit call, so that tests can see how the output was cut.
struct Recorder {
    std::string text;
    std::vector<std::string> pieces;
};

// `bytes` is taken with `length` and not as a terminated string, because literal text is passed
// from the middle of a template. `context` must be the Recorder that Expand passed in.
void Record_(const char* bytes, int length, void* context) {
    Recorder& r = *static_cast<Recorder*>(context);
    r.pieces.emplace_back(bytes, static_cast<std::size_t>(length));
    r.text.append(bytes, static_cast<std::size_t>(length));
}

int WritesHandled(EmitFunction emit, void* context, void*) {
    emit("handled", 7, context);
    return Continue;
}

const char kThirtyLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ_abc";
static_assert(sizeof kThirtyLetters - 1 == kMaxPlaceholderName, "a name of the longest length");

// Row order matters for ODD: the first row has a kind the expander doesn't know, and a match on it
// must end the search, so the ordinary ODD row behind it is never used. Names that don't match it,
// such as AFTER_ODD, are still found further down.
const PlaceholderRow kRows[] = {
    TextRow("NAME", "value"),
    TextRow("EMPTY", ""),
    DataFieldRow("FIELD", offsetof(Record, field)),
    HandlerRow("HANDLER", WritesHandled),
    TextRow(kThirtyLetters, "<30>"),
    TextRow("X", "x!"),
    {"ODD", PlaceholderValue("never written"), 7},
    TextRow("ODD", "not reached"),
    TextRow("AFTER_ODD", "after"),
};
constexpr unsigned kRowCount = sizeof kRows / sizeof *kRows;

std::string Expand(const std::string& text, const PlaceholderRow* rows = kRows,
                   unsigned count = kRowCount, Recorder* recorder = nullptr) {
    Recorder local;
    // Callers that need the single pieces pass their own Recorder; for the others a local one is
    // enough, since only the joined text is returned.
    Recorder& r = recorder ? *recorder : local;
    Record record;
    TemplateExpander().Expand(text.data(), static_cast<int>(text.size()), Record_, &r, rows,
                              count, &record);
    return r.text;
}

TEST(TemplateExpanderTest, PlaceholdersAndTheTextAroundThem) {
    struct Case {
        const char* what;
        std::string in;
        std::string out;
    };
    const std::string thirty = kThirtyLetters;
    // A name attempt that breaks off leaves its text as it was, and the next percent sign can open
    // a new one. In "%AB1%NAME%" the digit ends the first attempt, "%AB1" stays, and "%NAME%"
    // becomes "value". The 31-letter case works the same way: the overlong name stays and "%X%"
    // after it becomes "x!".
    const Case cases[] = {
        {"plain text", "no placeholders here\r\n\x93q\x94", "no placeholders here\r\n\x93q\x94"},
        {"text row", "a %NAME% b", "a value b"},
        {"empty text", "[%EMPTY%]", "[]"},
        {"data field", "<%FIELD%>", "<from the record>"},
        {"handler", "<%HANDLER%>", "<handled>"},
        {"two in a row", "%NAME%%NAME%", "valuevalue"},
        {"double percent", "100%% sure", "100% sure"},
        {"percent before a quote", "height=\"100%\"", "height=\"100%\""},
        {"percent before a space", "50% off", "50% off"},
        {"percent before digits", "a%20b", "a%20b"},
        {"unknown name", "x %NOPE% y", "x %NOPE% y"},
        {"mis-cased name", "%name% %Name% %NAMe%", "%name% %Name% %NAMe%"},
        {"prefix of a name", "%NAM%", "%NAM%"},
        {"longer than a name", "%NAMES%", "%NAMES%"},
        {"digit ends the attempt", "%AB1%NAME%", "%AB1value"},
        {"30 letters are looked up", "%" + thirty + "%", "<30>"},
        {"a 31st letter ends the attempt", "%" + thirty + "Z%X%", "%" + thirty + "Zx!"},
        {"unknown kind ends the search", "%ODD% %AFTER_ODD%", "%ODD% after"},
        {"unterminated at the end", "tail %NAM", "tail %NAM"},
        {"lone percent at the end", "tail %", "tail %"},
        {"empty template", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Expand(c.in), c.out);
    }
}

TEST(TemplateExpanderTest, EarlierRowsWinAndTheRowCountLimitsTheSearch) {
    const PlaceholderRow rows[] = {TextRow("A", "first"), TextRow("A", "second"),
                                   TextRow("B", "b")};
    EXPECT_EQ(Expand("%A%%B%", rows, 3), "firstb");
    // With a count of 1 the row for B lies outside the table, so its placeholder stays in the
    // text.
    EXPECT_EQ(Expand("%A%%B%", rows, 1), "first%B%");
    // A null table is allowed with a count of 0; no row may be read.
    EXPECT_EQ(Expand("%A%", nullptr, 0), "%A%");
}

TEST(TemplateExpanderTest, LiteralBytesOneByOneAndValuesWhole) {
    Recorder r;
    Expand("ab%NAME%%%", kRows, kRowCount, &r);
    // The percent sign after NAME closes the placeholder, so the two that remain form a pair and
    // come out as one "%".
    EXPECT_EQ(r.pieces, (std::vector<std::string>{"a", "b", "value", "%"}));
}

// Handlers that follow a script of results and count their calls.
std::vector<int> g_pushScript, g_loopScript;
std::size_t g_pushCalls, g_loopCalls;

// Calls past the end of the script give Continue, so an expansion can't loop forever on a script
// that has run out. They are still counted, which lets a test notice extra calls.
int Next(const std::vector<int>& script, std::size_t& calls) {
    const int result = calls < script.size() ? script[calls] : Continue;
    ++calls;
    return result;
}
int Push(EmitFunction, void*, void*) { return Next(g_pushScript, g_pushCalls); }
int Loop(EmitFunction, void*, void*) { return Next(g_loopScript, g_loopCalls); }

const PlaceholderRow kScriptRows[] = {HandlerRow("P", Push), HandlerRow("R", Loop)};

std::string RunScript(const std::string& text, std::vector<int> push, std::vector<int> loop) {
    g_pushScript = std::move(push);
    g_loopScript = std::move(loop);
    // The counters outlive a run, so without this reset a second RunScript in the same test would
    // start in the middle of its scripts.
    g_pushCalls = g_loopCalls = 0;
    return Expand(text, kScriptRows, 2);
}

TEST(TemplateExpanderTest, SavedPositionsAreLastInFirstOutAndStayForReturns) {
    // P saves after itself each time. R returns to the top position, drops
    // it, returns to the one below (where P saves again), drops the new top
    // and finally the first one.
    const std::vector<int> push(3, SavePosition);
    const std::vector<int> loop = {ReturnToPosition, DropPosition, ReturnToPosition, DropPosition,
                                   DropPosition};
    // The first pass gives "ab", the return to the second position gives "b", and the drop lets
    // "c" through. The return to the first position then gives "a", a new save, "b", a drop, "c"
    // and the last drop.
    EXPECT_EQ(RunScript("%P%a%P%b%R%c%R%", push, loop), "ab" "b" "c" "a" "b" "c");
    EXPECT_EQ(g_loopCalls, 5u);
}

TEST(TemplateExpanderTest, ThePositionStackHasNoFixedDepth) {
    // Twelve saved positions, eleven dropped; the return then lands just
    // after the first placeholder, before the 'a'.
    std::string text;
    for (char c = 'a'; c <= 'l'; ++c) text += std::string("%P%") + c;
    text += "|";
    for (int i = 0; i < 11; ++i) text += "%R%";
    text += "/%R%";
    // Twelve results serve the first pass only. After the return the other eleven P placeholders
    // get Continue and save nothing new.
    std::vector<int> push(12, SavePosition);
    std::vector<int> loop(11, DropPosition);
    loop.push_back(ReturnToPosition);
    // The second pass meets the eleven R placeholders again; Continue leaves the one saved
    // position alone until the final result, for the 24th call, drops it.
    loop.insert(loop.end(), 11, Continue);
    loop.push_back(DropPosition);
    EXPECT_EQ(RunScript(text, push, loop), "abcdefghijkl|/" "abcdefghijkl|/");
}

TEST(TemplateExpanderTest, DropOrReturnWithNothingSavedActsAsContinue) {
    EXPECT_EQ(RunScript("a%R%b%R%c", {}, {DropPosition, ReturnToPosition}), "abc");
    // The empty push script makes P return Continue, so nothing is saved here either and all three
    // R calls find an empty stack.
    EXPECT_EQ(RunScript("a%P%b%R%c%R%d%R%e", {}, {DropPosition, DropPosition, ReturnToPosition}),
              "abcde");
    // Any result other than 0, 1 and 2 continues.
    EXPECT_EQ(RunScript("a%P%b%R%c", {-1}, {7}), "abc");
}

TEST(TemplateExpanderTest, HandlersGetTheCallersArguments) {
    struct Seen {
        EmitFunction emit;
        void* context;
        void* data;
    };
    // Static, because a lambda that becomes a plain function pointer can't capture a local
    // variable.
    static Seen seen;
    const PlaceholderRow rows[] = {HandlerRow("H", [](EmitFunction e, void* c, void* d) {
        seen = {e, c, d};
        // The cast makes the lambda's deduced return type int, as the handler's signature
        // requires.
        return static_cast<int>(Continue);
    })};
    ByteBuffer buffer;
    Record record;
    TemplateExpander().Expand("%H%", 3, EmitToByteBuffer, &buffer, rows, 1, &record);
    EXPECT_EQ(seen.emit, &EmitToByteBuffer);
    EXPECT_EQ(seen.context, &buffer);
    EXPECT_EQ(seen.data, &record);
}

}  // namespace
}  // namespace hs
