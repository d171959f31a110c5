/*
 * Measures each text within a bound before copying, so an unterminated source is read no further
 * than that.
 */
#include "frame/text_copy.h"

#include <cstring>

namespace hs {

void CopyText(char* dest, std::size_t size, const char* source) {
    if (size == 0) return;
    // One byte is kept for the terminator: size 4 cuts "abcde" to "abc".
    std::size_t n = source ? FieldLength(source, size - 1) : 0;
    std::memcpy(dest, source ? source : "", n);
    dest[n] = '\0';
}

void CopyField(char* field, std::size_t size, const char* source) {
    std::size_t n = source ? FieldLength(source, size) : 0;
    if (n) std::memcpy(field, source, n);
    std::memset(field + n, 0, size - n);
}

std::size_t FieldLength(const char* field, std::size_t size) {
    std::size_t n = 0;
    while (n < size && field[n] != '\0') ++n;
    return n;
}

}  // namespace hs
