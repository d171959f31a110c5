/*
 * Checks the length, then converts a copy character by character, giving up at the first one that
 * is not hexadecimal.
 */
#include "server/storage/machine_id.h"

namespace hs::server {

std::optional<std::string> NormalMachineId(const std::string& text) {
    if (text.size() != 32) return std::nullopt;
    std::string normal = text;
    for (char& c : normal) {
        // Explicit ranges keep the result independent of the locale.
        if (c >= 'a' && c <= 'f') {
            c = static_cast<char>(c - 'a' + 'A');
        } else if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) {
            return std::nullopt;
        }
    }
    return normal;
}

}  // namespace hs::server
