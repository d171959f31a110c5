// The texts that the store keeps are UTF-8 without NUL characters, on both
// engines alike (PostgreSQL refuses anything else; SQLite would keep it).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace hs::server {

bool IsStorableText(std::string_view text);

// Reasons are kept as one text, one reason per line.
std::string JoinReasons(const std::vector<std::string>& reasons);
std::vector<std::string> SplitReasons(std::string_view text);

}  // namespace hs::server
