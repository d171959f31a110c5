// Shows a page in the user's web browser: expands a page template into the
// temporary page file "kr_hscore.html" and asks the system to open it.
#pragma once

#include <cstdint>

namespace hs {

struct PlaceholderRow;
struct PageData;

// Name of the one page file, in the user's temporary folder.
constexpr const char* kPageFileName = "kr_hscore.html";

// Fills record->AppPath with the library's folder as a URL path, expands the
// template (`length` bytes) with the `rowCount` rows of `table` and the
// record, writes the result to the page file and opens it. When the page
// file cannot be created nothing is shown and nothing is reported.
void ShowPage(const unsigned char* pageTemplate, std::uint32_t length, const PlaceholderRow* table,
              std::uint32_t rowCount, PageData* record);

}  // namespace hs
