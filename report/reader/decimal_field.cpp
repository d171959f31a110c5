/*
 * Turns a text that is wholly one decimal number into a 32-bit integer, or gives nothing.
 */
#include "report/reader/decimal_field.h"

namespace hs::reader {

std::optional<std::int32_t> ParseDecimal(std::string_view text) {
    std::size_t i = !text.empty() && text[0] == '-' ? 1 : 0;
    const bool negative = i == 1;
    // 18 digits cannot overflow the 64-bit sum; no 32-bit number needs more.
    if (i == text.size() || text.size() - i > 18) return std::nullopt;
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        // Characters below '0' wrap to huge unsigned values, so one comparison refuses both sides.
        const unsigned digit = static_cast<unsigned char>(text[i]) - unsigned{'0'};
        if (digit > 9) return std::nullopt;
        value = value * 10 + digit;
    }
    if (negative) value = -value;
    // The 64-bit sum lets -2147483648 through and refuses 2147483648.
    if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

}  // namespace hs::reader
