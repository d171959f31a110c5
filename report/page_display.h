// Shows a page in the user's web browser: expands a page template into the
// temporary page file "kr_hscore.html" and asks the system to open it.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace hs {

struct PlaceholderRow;
struct PageData;

// Name of the one page file, in the user's temporary folder.
constexpr const char* kPageFileName = "kr_hscore.html";
// Resource name of the look page template.
constexpr const char* kLookPageResource = "HScoreDllLook.html";

// Fills record->AppPath with the library's folder as a URL path, expands the
// template (`length` bytes) with the `rowCount` rows of `table` and the
// record, writes the result to the page file and opens it. When the page
// file cannot be created nothing is shown, and only the diagnostics tell.
void ShowPage(const unsigned char* pageTemplate, std::uint32_t length, const PlaceholderRow* table,
              std::uint32_t rowCount, PageData* record);

// Writes the folder of the full file name `modulePath` as a URL path into
// `appPath` (kMaxPath bytes): cut after the last '\' or '/' (empty when there
// is none), every '\' made '/', every space written as %20. A folder that
// starts with '/' (Linux) loses that slash, so that "file:///%APP_PATH%"
// names it. A text that would not fit is cut before the first piece that
// does not fit whole, so an escape is never split.
void FormAppPath(const char* modulePath, char* appPath);

// The address of the page file `pagePath` into `url` (7 + 3 * kMaxPath
// bytes): "file://" and the path, with forward slashes. On Linux every byte
// of the path but letters, digits, '-', '.', '_', '~' and '/' is written as
// %XX; on Windows the path goes unencoded.
void FormPageUrl(const char* pagePath, char* url);

// Whether KRHScoreLook and KRHScoreSend show pages: SendDisable clear and
// SettingsOk set.
bool PagesAvailable();
// The same for a call that would show a page: tells the diagnostics why not.
bool PagesAllowed();

// KRHScoreLook: shows the look page, or the error box when its template is
// missing or damaged; nothing while SendDisable is set or SettingsOk clear.
void ShowLookPage();

}  // namespace hs
