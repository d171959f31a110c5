/*
 * Checks a name's length first, then each byte against the permitted ASCII characters, and returns
 * the message for the first rule broken, or an empty string.
 */
#include "server/console/account_name.h"

namespace hs::server {

std::string AccountNameProblem(const std::string& name) {
    if (name.empty() || name.size() > 64) return "an account's name has 1 to 64 characters";
    for (char c : name) {
        const bool fine = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                          c == '_' || c == '-' || c == '@';
        if (!fine) return "an account's name has only letters a-z, A-Z, digits and . _ - @";
    }
    return "";
}

}  // namespace hs::server
