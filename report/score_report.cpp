/*
 * Turns the high-score table into report text by running a template through the expander with a
 * table of handlers. The expander calls a handler for each placeholder it recognises; the section
 * handlers move the cursor in PageData, and the value handlers read the slot it names and append
 * escaped text to the output buffer. The cursor is the only link between them, so a value
 * placeholder gives the right slot only between the section's start and end. Where the cursor
 * names no slot, the handlers that read one write nothing and the expansion goes on.
 */
#include "report/score_report.h"

#include <cstdio>

#include "frame/settings.h"
#include "report/byte_buffer.h"
#include "report/machine_identity.h"
#include "report/page_data.h"
#include "report/section_handlers.h"
#include "score/hscore_entry.h"
#include "score/hscore_table.h"

namespace hs {

namespace {

// Level numbers above this one are reported as this one.
constexpr std::uint32_t kHighestReportedLevel = 9;

// The value handlers bypass the emit function and write straight to the buffer, so the context
// passed to the expander must be a ByteBuffer; any other type would be misread by this cast.
ByteBuffer& Out(void* context) { return *static_cast<ByteBuffer*>(context); }

// The slot at the cursor, or nullptr when the cursor names none.
const HScoreEntry* CursorSlot(void* data) {
    const PageData& page = *static_cast<const PageData*>(data);
    return Table().Slot(page.CursorMode, page.CursorRank);
}

// A number as a signed 32-bit decimal.
void AppendDecimal(ByteBuffer& out, std::uint32_t value) {
    char text[16];
    // Values travel as unsigned and turn signed only here, so a score of -5 arrives as 0xFFFFFFFB
    // and prints as -5, while a checksum with its top bit set prints as a negative number.
    std::snprintf(text, sizeof text, "%d", static_cast<int>(static_cast<std::int32_t>(value)));
    out.AppendEscapedText(text);
}

// The handler of a row that writes one 32-bit field of the slot at the
// cursor, in decimal.
template <std::uint32_t (*Field)(const HScoreEntry&)>
int FieldHandler(EmitFunction, void* context, void* data) {
    // Field is a template argument, so each field gets its own plain function that fits the
    // handler signature without any stored state.
    if (const HScoreEntry* slot = CursorSlot(data)) AppendDecimal(Out(context), Field(*slot));
    return Continue;
}

std::uint32_t ScoreOf(const HScoreEntry& e) { return static_cast<std::uint32_t>(ReadScore(e)); }
// Milliseconds to whole tenths of a second, rounded down: 12345 ms gives 123.
std::uint32_t ActiveTenthsOf(const HScoreEntry& e) { return e.Fixed.ActiveTimeMs / 100u; }
std::uint32_t MouseClicksOf(const HScoreEntry& e) { return e.Fixed.MouseClicks; }
std::uint32_t KeyCountOf(const HScoreEntry& e) { return e.Fixed.KeyCount; }
std::uint32_t MouseTravelOf(const HScoreEntry& e) { return e.Fixed.MouseTravel; }
std::uint32_t ProcessorMhzOf(const HScoreEntry& e) { return e.Fixed.ProcessorMhz; }
std::uint32_t GameIdChecksumOf(const HScoreEntry& e) { return e.Fixed.GameIdChecksum; }
std::uint32_t LibraryChecksumOf(const HScoreEntry& e) { return e.Fixed.LibraryChecksum; }
std::uint32_t ExeChecksumOf(const HScoreEntry& e) { return e.Fixed.ExeChecksum; }
std::uint32_t IniChecksumOf(const HScoreEntry& e) { return e.Fixed.IniChecksum; }

int GameVersion(EmitFunction, void* context, void*) {
    const HScoreSettings& settings = Settings();
    // The limit is the size of the array itself, so a version text that fills it without a
    // terminator is not read past its end.
    Out(context).AppendEscapedBounded(settings.GameVer, sizeof settings.GameVer);
    return Continue;
}

int Level(EmitFunction, void* context, void* data) {
    const PageData& page = *static_cast<const PageData*>(data);
    // Only the printed number is capped: mode 12 is reported as 9, while the cursor stays at 12
    // and the other handlers still read that mode's slot.
    const std::uint32_t mode =
        page.CursorMode > kHighestReportedLevel ? kHighestReportedLevel : page.CursorMode;
    AppendDecimal(Out(context), mode);
    return Continue;
}

int Name(EmitFunction, void* context, void* data) {
    if (const HScoreEntry* slot = CursorSlot(data))
        Out(context).AppendEscapedBounded(slot->Fixed.Name, kEntryTextSize);
    return Continue;
}

int GameId(EmitFunction, void* context, void* data) {
    if (const HScoreEntry* slot = CursorSlot(data))
        Out(context).AppendEscapedBounded(slot->Fixed.GameId, kEntryTextSize);
    return Continue;
}

int TimeStamp(EmitFunction, void* context, void* data) {
    if (const HScoreEntry* slot = CursorSlot(data)) {
        const SystemTimeUtc& t = slot->Fixed.TimeStamp;
        char text[48];
        // Two digits for each part from year to second, the year without its century: 5 March
        // 2024, 07:08:09 gives 24:03:05:07:08:09.
        std::snprintf(text, sizeof text, "%2.2d:%2.2d:%2.2d:%2.2d:%2.2d:%2.2d", t.year % 100,
                      int{t.month}, int{t.day}, int{t.hour}, int{t.minute}, int{t.second});
        Out(context).AppendEscapedText(text);
    }
    return Continue;
}

// One "key:count;" line per pair, keys ascending.
void AppendHistogram(ByteBuffer& out, const StatMap& map) {
    for (const auto& pair : map) {
        char line[32];
        std::snprintf(line, sizeof line, "%d:%d;\n", static_cast<int>(pair.first),
                      static_cast<int>(pair.second));
        out.AppendEscapedText(line);
    }
}

template <StatMap HScoreEntry::*Map>
int HistogramHandler(EmitFunction, void* context, void* data) {
    // The histogram to print is chosen at compile time by the member pointer, so one body serves
    // the three histogram rows.
    if (const HScoreEntry* slot = CursorSlot(data)) AppendHistogram(Out(context), slot->*Map);
    return Continue;
}

// Tenths of a second since the first record of the same log.
int TenthsSince(std::uint32_t first, std::uint32_t time) {
    // The subtraction is unsigned, so a millisecond counter that wraps between the two records
    // still gives the right distance: first 0xFFFFFF9C and time 0x64 are 200 ms apart, which gives
    // 2.
    return static_cast<int>(static_cast<std::int32_t>((time - first) / 100u));
}

// Records in use of a log: the count of the fixed block, never more than the
// storage holds.
template <typename Record>
std::size_t RecordsInUse(const std::vector<Record>& log, std::uint32_t count) {
    // The stored count is not relied on alone: a count of 12 with 10 records held gives 10, which
    // keeps the loops below inside the vector.
    return count < log.size() ? count : log.size();
}

int LivesLog(EmitFunction, void* context, void* data) {
    const HScoreEntry* slot = CursorSlot(data);
    if (slot == nullptr) return Continue;
    const std::size_t count = RecordsInUse(slot->LivesLog, slot->Fixed.LivesLogCount);
    for (std::size_t i = 0; i < count; ++i) {
        const LivesRecord& record = slot->LivesLog[i];
        char line[48];
        // Times are relative to record 0, so the first line starts with 0. With an empty log the
        // loop body does not run and record 0 is not touched. Lives and score go through decoders
        // here, unlike the plain fields of the level log.
        std::snprintf(line, sizeof line, "%d:%d:%d;\n",
                      TenthsSince(slot->LivesLog[0].Time, record.Time),
                      static_cast<int>(DecodeLives(record)), static_cast<int>(DecodeScore(record)));
        Out(context).AppendEscapedText(line);
    }
    return Continue;
}

int LevelLog(EmitFunction, void* context, void* data) {
    const HScoreEntry* slot = CursorSlot(data);
    if (slot == nullptr) return Continue;
    const std::size_t count = RecordsInUse(slot->LevelLog, slot->Fixed.LevelLogCount);
    for (std::size_t i = 0; i < count; ++i) {
        const LevelRecord& record = slot->LevelLog[i];
        char line[64];
        // The level comes first and the time second, whereas a lives log line begins with the
        // time.
        std::snprintf(line, sizeof line, "%d:%d:%d:%d;\n", static_cast<int>(record.Level),
                      TenthsSince(slot->LevelLog[0].Time, record.Time),
                      static_cast<int>(record.Lives), static_cast<int>(record.Score));
        Out(context).AppendEscapedText(line);
    }
    return Continue;
}

// Names are matched exactly and the first match wins, so the order of rows matters only if a name
// occurs twice. SectionStart and SectionEnd must both be present for the stretch between their
// placeholders to repeat. Adding a row means raising kReportRowCount too, or the initialisers no
// longer fit.
const PlaceholderRow kReportTable[kReportRowCount] = {
    HandlerRow("XML_MACHINE_ID", MachineIdHandler),
    HandlerRow("XML_GAME_VER", GameVersion),
    HandlerRow("XML_SCORE_LABEL", SectionStart),
    HandlerRow("XML_SCORE_CYCLE", SectionEnd),
    HandlerRow("XML_SCORE_LVL", Level),
    HandlerRow("XML_SCORE_NAME", Name),
    HandlerRow("XML_SCORE_SCORE", FieldHandler<ScoreOf>),
    HandlerRow("XML_ST_PTIME", FieldHandler<ActiveTenthsOf>),
    HandlerRow("XML_ST_MKNUM", FieldHandler<MouseClicksOf>),
    HandlerRow("XML_ST_KKNUM", FieldHandler<KeyCountOf>),
    HandlerRow("XML_ST_MLEN", FieldHandler<MouseTravelOf>),
    HandlerRow("XML_ST_PSP", FieldHandler<ProcessorMhzOf>),
    HandlerRow("XML_TSTAMP", TimeStamp),
    HandlerRow("XML_RAN", FieldHandler<GameIdChecksumOf>),
    HandlerRow("XML_RDL", FieldHandler<LibraryChecksumOf>),
    HandlerRow("XML_REX", FieldHandler<ExeChecksumOf>),
    HandlerRow("XML_RIN", FieldHandler<IniChecksumOf>),
    HandlerRow("XML_GAMEID", GameId),
    HandlerRow("XML_ST_PSTAT", HistogramHandler<&HScoreEntry::ScoreSteps>),
    HandlerRow("XML_ST_TSTAT", HistogramHandler<&HScoreEntry::StepIntervals>),
    HandlerRow("XML_ST_LSTAT", LivesLog),
    HandlerRow("XML_ST_SSTAT", HistogramHandler<&HScoreEntry::StepRates>),
    HandlerRow("XML_ST_LLSTAT", LevelLog),
};

}  // namespace

const PlaceholderRow* ReportTable() { return kReportTable; }

void ExpandReport(const unsigned char* reportTemplate, std::uint32_t length, PageData& page,
                  ByteBuffer& out) {
    // The expander takes a signed length; without the cap, a length above 0x7FFFFFFF could turn
    // negative and expand nothing.
    const int size = length > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int>(length);
    TemplateExpander().Expand(reportTemplate, size, EmitToByteBuffer, &out, kReportTable,
                              kReportRowCount, &page);
}

}  // namespace hs
