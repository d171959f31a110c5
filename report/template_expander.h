// The placeholder engine that fills every generated text: copies a template
// to an emit function and replaces each %NAME% by what a placeholder table
// says for that name.
#pragma once

#include <cstddef>
#include <cstdint>

namespace hs {

// Receives the output piece by piece, in order: the bytes, their length and
// the expansion's context.
using EmitFunction = void (*)(const char* bytes, int length, void* context);

// Called for a matched handler row with the emit function, context and data
// record exactly as the expander received them. Its result steers the scan.
using PlaceholderHandler = int (*)(EmitFunction emit, void* context, void* data);

// Handler results.
enum HandlerResult : int {
    SavePosition = 0,      // push the position just after this placeholder
    DropPosition = 1,      // pop the top saved position, go on after this placeholder
    ReturnToPosition = 2,  // continue from the top saved position (it stays saved)
    Continue = 3,          // go on after this placeholder (any other value too)
};

// Row kinds. With any other kind the search ends at that row and the
// placeholder is copied as it stood.
enum PlaceholderKind : std::uint8_t {
    KindHandler = 0,    // Value.Handler is called
    KindText = 1,       // Value.Text, a zero-terminated text, is written
    KindDataField = 2,  // the zero-terminated text at Value.Offset in the data record
};

// One pointer-sized value, read according to the row's kind.
union PlaceholderValue {
    PlaceholderHandler Handler;
    const char* Text;
    std::size_t Offset;

    constexpr PlaceholderValue(PlaceholderHandler handler) : Handler(handler) {}
    constexpr PlaceholderValue(const char* text) : Text(text) {}
    constexpr PlaceholderValue(std::size_t offset) : Offset(offset) {}
};

// One row of a placeholder table. A table is searched from its first row;
// the first row whose name matches wins.
struct PlaceholderRow {
    const char* Name;  // the placeholder name, without the percent signs
    PlaceholderValue Value;
    std::uint8_t Kind;
};

constexpr PlaceholderRow HandlerRow(const char* name, PlaceholderHandler handler) {
    return PlaceholderRow{name, PlaceholderValue(handler), KindHandler};
}
constexpr PlaceholderRow TextRow(const char* name, const char* text) {
    return PlaceholderRow{name, PlaceholderValue(text), KindText};
}
constexpr PlaceholderRow DataFieldRow(const char* name, std::size_t offset) {
    return PlaceholderRow{name, PlaceholderValue(offset), KindDataField};
}

// Longest placeholder name; a longer one is copied as text.
constexpr std::size_t kMaxPlaceholderName = 30;

// Holds no state: one object may run any number of expansions.
class TemplateExpander {
public:
    // Writes the expanded template (`length` bytes, not zero-terminated)
    // through `emit` and the handlers. The table and the data record are not
    // changed by the expander itself.
    void Expand(const void* bytes, int length, EmitFunction emit, void* context,
                const PlaceholderRow* table, unsigned rowCount, void* data) const;
};

}  // namespace hs
