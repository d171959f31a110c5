/*
 * Makes a bounded copy of a text, then rewrites it in place into one folder name.
 */
#include "frame/path_component.h"

#include "frame/text_copy.h"
#include "platform/platform.h"

namespace hs {

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\' || (kPathSeparator == '\\' && c == ':'); }

}  // namespace

void ToPathComponent(const char* text, char* out, std::size_t size) {
    if (size == 0) return;
    CopyText(out, size, text);
    bool onlyDots = true;  // dots and spaces only (Windows drops trailing ones)
    bool anyDot = false;
    for (char* c = out; *c; ++c) {
        // Replaced before the dot test, so "../" counts as other text and ends as ".._".
        if (IsSeparator(*c)) *c = '_';
        if (*c == '.') anyDot = true;
        if (*c != '.' && *c != ' ') onlyDots = false;
    }
    // Blanks alone stay; ". ." becomes "___".
    if (onlyDots && anyDot)
        for (char* c = out; *c; ++c) *c = '_';
}

}  // namespace hs
