#include "report/send_page.h"

#include <cstddef>

#include "frame/settings.h"
#include "report/byte_buffer.h"
#include "report/name_print_callback.h"
#include "report/page_data.h"
#include "report/section_handlers.h"
#include "report/template_expander.h"
#include "score/hscore_table.h"

namespace hs {

namespace {

// The markers that hide the game-mode column of a table with one mode.
constexpr char kCommentOn[] = "<!---";
constexpr char kCommentOff[] = "--->";
// Background colours of the result rows, alternating from the first.
constexpr const char* kEvenRowColour = "#EFF5E4";
constexpr const char* kOddRowColour = "#E1E8D6";
// Level names of all modes above the last one given.
constexpr std::uint32_t kLastLevelName = 9;
constexpr std::uint32_t kLevelNameLimit = 128;

ByteBuffer& Out(void* context) { return *static_cast<ByteBuffer*>(context); }
PageData& Page(void* data) { return *static_cast<PageData*>(data); }

// The slot the section cursor names, or null outside the table.
const HScoreEntry* CursorSlot(void* data) {
    const PageData& page = Page(data);
    return Table().Slot(page.CursorMode, page.CursorRank);
}

bool HidesModeColumn() { return Table().ComplNumb < 2; }

int ModeCommentOn(EmitFunction emit, void* context, void*) {
    if (HidesModeColumn()) emit(kCommentOn, sizeof kCommentOn - 1, context);
    return Continue;
}

int ModeCommentOff(EmitFunction emit, void* context, void*) {
    if (HidesModeColumn()) emit(kCommentOff, sizeof kCommentOff - 1, context);
    return Continue;
}

int RowColour(EmitFunction, void* context, void* data) {
    Out(context).AppendText(Page(data).RowsDone % 2 == 0 ? kEvenRowColour : kOddRowColour);
    return Continue;
}

int PlayerName(EmitFunction, void* context, void* data) {
    const HScoreEntry* slot = CursorSlot(data);
    if (!slot) return Continue;
    // The stored field may fill all its bytes; the callback gets a
    // terminated copy.
    char name[kEntryTextSize + 1] = {};
    for (std::size_t i = 0; i < kEntryTextSize && slot->Fixed.Name[i]; ++i)
        name[i] = slot->Fixed.Name[i];
    const NamePrintCallback callback = GetNamePrintCallback();
    if (!callback) {
        Out(context).AppendEscapedText(name);
        return Continue;
    }
    char shown[kNamePrintBufferSize] = {};
    callback(name, shown, kNamePrintBufferSize);
    // A callback that fills the whole buffer leaves no terminator in it.
    Out(context).AppendEscapedBounded(shown, kNamePrintBufferSize);
    return Continue;
}

int LevelName(EmitFunction, void* context, void* data) {
    std::uint32_t mode = Page(data).CursorMode;
    if (mode > kLastLevelName) mode = kLastLevelName;
    Out(context).AppendEscapedBounded(Settings().HScoreLvl[mode], kLevelNameLimit);
    return Continue;
}

int Score(EmitFunction, void* context, void* data) {
    const HScoreEntry* slot = CursorSlot(data);
    if (!slot) return Continue;
    const std::int32_t score = ReadScore(*slot);
    // Decimal, '-' for negatives; the magnitude as unsigned so that the
    // smallest value is printed right.
    char digits[12];
    std::size_t count = 0;
    std::uint32_t magnitude =
        score < 0 ? 0u - static_cast<std::uint32_t>(score) : static_cast<std::uint32_t>(score);
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    char text[13];
    std::size_t length = 0;
    if (score < 0) text[length++] = '-';
    while (count > 0) text[length++] = digits[--count];
    text[length] = '\0';
    Out(context).AppendEscapedText(text);
    return Continue;
}

int UploadData(EmitFunction emit, void* context, void* data) {
    const PageData& page = Page(data);
    if (page.Packet && page.PacketLength > 0)
        emit(reinterpret_cast<const char*>(page.Packet), static_cast<int>(page.PacketLength),
             context);
    return Continue;
}

}  // namespace

const PlaceholderRow* SendPageTable() {
    static const PlaceholderRow rows[kSendPageRowCount] = {
        HandlerRow("HTML_LVL_COM_ON", ModeCommentOn),
        HandlerRow("HTML_LVL_COM_OFF", ModeCommentOff),
        HandlerRow("HTML_SCORE_BACK", RowColour),
        HandlerRow("HTML_SCORE_LABEL", SectionStart),
        HandlerRow("HTML_SCORE_CYCLE", SectionEnd),
        HandlerRow("HTML_SCORE_NAME", PlayerName),
        HandlerRow("HTML_SCORE_LVL", LevelName),
        HandlerRow("HTML_SCORE_SCORE", Score),
        TextRow("HTML_URL", Settings().HScorePostUrl),
        TextRow("DMARK", Settings().DMark),
        TextRow("GPORTAL", Settings().GPortal),
        TextRow("GLBL_HOME_URL", Settings().GlbGPlayerHomeUrl),
        TextRow("GNAME", Settings().GName),
        HandlerRow("HTML_DATA", UploadData),
        DataFieldRow("APP_PATH", offsetof(PageData, AppPath)),
    };
    return rows;
}

}  // namespace hs
