// Fuzz target of the TemplateExpander: fuzzed templates against the
// library's own placeholder tables, and against a fuzzed table.
//
// Input layout (the seed corpus holds the embedded templates behind such a
// prefix):
//   byte 0   bits 0-1  the table: 0 report, 1 send page, 2 look page,
//                      3 a table read from the input (below)
//            bits 2-3  the name print callback: none, well-behaved, one that
//                      fills the whole buffer without a terminator
//            bit 4     the page record carries an upload packet
//   byte 1   the high-score table: low half modes - 1, high half ranks - 1
//   byte 2   which of the first eight slots hold a nonzero score
//   [table 3 only] a row count (mod 17), then per row: kind, name length
//                  (mod 33), the name, then by kind: a handler number, a text
//                  length (mod 65) and the text, or a field offset; any other
//                  kind has no value
//   rest     the template
//
// Handlers may send the scan back to a saved position; a template can make
// the output grow with the power of its nesting. Every handler runs behind a
// counter, and an expansion that passes a fixed budget of handler calls or
// output bytes is cut short by an exception (not a finding: the library's
// templates are fixed and verified).
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "HScoreDll.h"
#include "fuzz_common.h"
#include "report/look_page.h"
#include "report/name_print_callback.h"
#include "report/score_report.h"
#include "report/section_handlers.h"
#include "report/send_page.h"
#include "report/template_expander.h"
#include "score/hscore_entry.h"

using namespace hs;
using namespace hs::fuzz;

namespace {

constexpr std::uint32_t kMaxHandlerCalls = 2000;
constexpr std::uint32_t kMaxOutput = 256u << 10;
constexpr std::size_t kMaxRows = 32;

struct OverBudget {};

// --- budgeted handlers ---------------------------------------------------

PlaceholderHandler g_wrapped[kMaxRows];
std::uint32_t g_calls = 0;
ByteBuffer* g_out = nullptr;

void CheckBudget() {
    if (++g_calls > kMaxHandlerCalls || (g_out && g_out->GetSize() > kMaxOutput)) throw OverBudget{};
}

template <std::size_t I>
int Budgeted(EmitFunction emit, void* context, void* data) {
    CheckBudget();
    return g_wrapped[I](emit, context, data);
}

template <std::size_t... I>
constexpr std::array<PlaceholderHandler, kMaxRows> MakeBudgeted(std::index_sequence<I...>) {
    return {{&Budgeted<I>...}};
}
constexpr std::array<PlaceholderHandler, kMaxRows> kBudgeted =
    MakeBudgeted(std::make_index_sequence<kMaxRows>{});

void BudgetedEmit(const char* bytes, int length, void* context) {
    Require(length >= 0, "emit lengths are not negative");
    EmitToByteBuffer(bytes, length, context);
    if (g_out && g_out->GetSize() > kMaxOutput) throw OverBudget{};
}

// A copy of `rows` whose handlers run behind the budget.
std::vector<PlaceholderRow> WithBudget(const PlaceholderRow* rows, std::size_t count) {
    std::vector<PlaceholderRow> copy(rows, rows + count);
    for (std::size_t i = 0; i < copy.size() && i < kMaxRows; ++i) {
        if (copy[i].Kind == KindHandler && copy[i].Value.Handler) {
            g_wrapped[i] = copy[i].Value.Handler;
            copy[i].Value.Handler = kBudgeted[i];
        }
    }
    return copy;
}

// --- handlers of a fuzzed table ------------------------------------------

template <int Result>
int Returns(EmitFunction emit, void* context, void*) {
    emit("<h>", 3, context);
    return Result;
}
int AppendsDirectly(EmitFunction, void* context, void*) {
    static_cast<ByteBuffer*>(context)->AppendEscapedText("<&\"'>");
    return Continue;
}
const PlaceholderHandler kFuzzHandlers[] = {
    Returns<SavePosition>, Returns<DropPosition>, Returns<ReturnToPosition>, Returns<Continue>,
    Returns<7>,            Returns<-1>,           SectionStart,             SectionEnd,
    AppendsDirectly,       nullptr,
};

// --- name print callbacks ------------------------------------------------

void KRHSCORE_CALL PrintsDecorated(const char* name, char* out, int size) {
    std::snprintf(out, static_cast<std::size_t>(size), "<b>%s</b>", name);
}
void KRHSCORE_CALL FillsWholeBuffer(const char*, char* out, int size) {
    std::memset(out, '&', static_cast<std::size_t>(size));
}

// --- input reading -------------------------------------------------------

class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t Byte() { return position_ < size_ ? data_[position_++] : 0; }
    std::string Bytes(std::size_t count) {
        count = std::min(count, size_ - position_);
        std::string out(reinterpret_cast<const char*>(data_ + position_), count);
        position_ += count;
        return out;
    }
    const std::uint8_t* Rest() const { return data_ + position_; }
    std::size_t RestSize() const { return size_ - position_; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t position_ = 0;
};

// Storage of a fuzzed table: its rows and the texts they point at.
struct FuzzedTable {
    std::deque<std::string> texts;  // names and text values; never moved
    std::vector<PlaceholderRow> rows;
};

void ReadTable(Input& in, FuzzedTable& table, std::size_t appPathSize) {
    const std::size_t count = in.Byte() % 17;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t kind = in.Byte();
        table.texts.push_back(in.Bytes(in.Byte() % 33));
        const char* name = table.texts.back().c_str();
        switch (kind % 5) {
            case KindHandler:
                table.rows.push_back(HandlerRow(
                    name, kFuzzHandlers[in.Byte() % (sizeof kFuzzHandlers / sizeof *kFuzzHandlers)]));
                break;
            case KindText:
                table.texts.push_back(in.Bytes(in.Byte() % 65));
                table.rows.push_back(TextRow(name, table.texts.back().c_str()));
                break;
            case KindDataField:
                // A place in the record's AppPath, whose last byte is always zero.
                table.rows.push_back(
                    DataFieldRow(name, offsetof(PageData, AppPath) + in.Byte() % appPathSize));
                break;
            default:
                table.rows.push_back(PlaceholderRow{name, PlaceholderValue(std::size_t{0}), kind});
                break;
        }
    }
}

void BuildTable(std::uint8_t shape, std::uint8_t scores) {
    const unsigned modes = (shape & 0x0F) % 4 + 1;
    const unsigned ranks = (shape >> 4) % 4 + 1;
    HScoreTable& table = Table();
    table.Build(ranks, modes, "Player <&>");
    for (unsigned i = 0; i < table.SlotCount() && i < 8; ++i) {
        if (scores >> i & 1) WriteScore(table.Entries[i], static_cast<std::int32_t>(1000 - 300 * i));
    }
    table.SyncNameTexts();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzPlatform();
    Input in(data, size);
    const std::uint8_t selector = in.Byte();
    const std::uint8_t shape = in.Byte();
    const std::uint8_t scores = in.Byte();
    BuildTable(shape, scores);

    const NamePrintCallback callbacks[] = {nullptr, PrintsDecorated, FillsWholeBuffer, nullptr};
    SetNamePrintCallback(callbacks[selector >> 2 & 3]);

    PageData page;
    CopyText(page.AppPath, sizeof page.AppPath, "fuzz/lib%20folder");
    if (selector & 0x10) {
        static const char kPacket[] = "0123456789ABCDEF0123456789ABCDEFeJzLSM3JyQcABiwCFQ==";
        auto* packet = new unsigned char[sizeof kPacket - 1];
        std::memcpy(packet, kPacket, sizeof kPacket - 1);
        page.AdoptPacket(packet, sizeof kPacket - 1);
    }

    FuzzedTable fuzzed;
    std::vector<PlaceholderRow> rows;
    switch (selector & 3) {
        case 0: rows = WithBudget(ReportTable(), kReportRowCount); break;
        case 1: rows = WithBudget(SendPageTable(), kSendPageRowCount); break;
        case 2: rows = WithBudget(LookPageTable(), kLookPageRowCount); break;
        default:
            ReadTable(in, fuzzed, sizeof page.AppPath);
            rows = WithBudget(fuzzed.rows.data(), fuzzed.rows.size());
            break;
    }
    ByteBuffer out;
    g_calls = 0;
    g_out = &out;
    try {
        TemplateExpander().Expand(in.Rest(), static_cast<int>(in.RestSize()), BudgetedEmit, &out,
                                  rows.data(), static_cast<unsigned>(rows.size()), &page);
    } catch (const OverBudget&) {
    }
    g_out = nullptr;
    SetNamePrintCallback(nullptr);
    Table().Destroy();
    return 0;
}
