// The error box. A Linux library has no owner window to show a dialog in,
// so the box is one line on standard error: the caption, then the text.
#include <cstdio>

#include "platform/posix/posix_platform.h"

namespace hs {

void SystemServices::ShowErrorBox(const char* text, const char* caption) {
    std::fprintf(stderr, "%s: %s\n", caption ? caption : "", text ? text : "");
    std::fflush(stderr);
}

}  // namespace hs
