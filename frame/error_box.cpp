/*
 * Shows the platform's error box under the library's fixed caption.
 */
#include "frame/error_box.h"

#include "platform/platform.h"

namespace hs {

void ShowErrorBox(const char* text) { Sys().ShowErrorBox(text, kErrorCaption); }

}  // namespace hs
