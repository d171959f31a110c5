// A machine's id, the UID of the score report: 32 hexadecimal digits, kept
// and compared in upper case (the library writes it so).
#pragma once

#include <optional>
#include <string>

namespace hs::server {

// `text` in its normal form (upper case) when it is a machine id in any
// case; none when it is not one.
std::optional<std::string> NormalMachineId(const std::string& text);

}  // namespace hs::server
