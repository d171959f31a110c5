// Inflation of the zlib stream that an upload packet carries.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace hs::tool {

// Largest report the tool inflates; a stream that would give more is
// refused rather than allowed to exhaust memory.
constexpr std::size_t kMaxReportSize = std::size_t{256} << 20;

// The inflated bytes of one complete zlib stream (RFC 1950) that fills
// `compressed` exactly, or nothing (with `problem` saying why): a damaged
// or incomplete stream, bytes after its end, or more than kMaxReportSize.
std::optional<std::string> InflateReport(const std::vector<unsigned char>& compressed,
                                         std::string* problem);

}  // namespace hs::tool
