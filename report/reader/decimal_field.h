// A signed 32-bit decimal as the library prints numbers ("%d"): an optional
// '-' and digits, nothing around them.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace hs::reader {

std::optional<std::int32_t> ParseDecimal(std::string_view text);

}  // namespace hs::reader
