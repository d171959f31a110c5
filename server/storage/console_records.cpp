/*
 * Turns console roles into names and back; the match is exact, so "Admin" or an empty name gives
 * none.
 */
#include "server/storage/console_records.h"

namespace hs::server {

const char* ConsoleRoleName(ConsoleRole role) { return role == ConsoleRole::Admin ? "admin" : "moderator"; }

std::optional<ConsoleRole> ConsoleRoleFromName(const std::string& name) {
    if (name == "moderator") return ConsoleRole::Moderator;
    if (name == "admin") return ConsoleRole::Admin;
    return std::nullopt;
}

}  // namespace hs::server
