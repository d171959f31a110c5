// The locale's default ANSI code page and UTF-16 conversion.
#include <windows.h>

#include "platform/win32/win32_platform.h"

namespace hs {

bool SystemServices::DefaultAnsiCodePageText(char* out) {
    return GetLocaleInfoA(GetThreadLocale(), LOCALE_IDEFAULTANSICODEPAGE, out, 16) != 0;
}

int SystemServices::WideToCodePage(std::uint32_t codePage, const std::uint16_t* units, int count,
                                  char* out, int outSize) {
    static_assert(sizeof(WCHAR) == sizeof(std::uint16_t), "UTF-16 units");
    return WideCharToMultiByte(codePage, 0, reinterpret_cast<LPCWCH>(units), count, out,
                               out ? outSize : 0, nullptr, nullptr);
}

}  // namespace hs
