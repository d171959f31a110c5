// Code pages: the user's default ANSI code page, and UTF-16 to code-page
// conversion through iconv.
//
// Linux has no ANSI code page. The user's locale (the first of LC_ALL,
// LC_CTYPE and LANG that is set, the way setlocale reads them) gives it: an
// explicit Windows code set ("ru_RU.CP1251") names its code page; otherwise
// the language maps to the code page that Windows uses for it by default
// ("ru_RU.UTF-8" gives 1251, "de_DE.UTF-8" 1252). The C and POSIX locales
// give none.
#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/posix/posix_platform.h"

namespace hs::posix {

namespace {

constexpr unsigned kWesternCodePage = 1252;

struct LanguageCodePage {
    const char* language;  // "ll" or "ll_TT"
    unsigned codePage;
};

// Languages whose Windows default ANSI code page is not 1252. Territories
// come before their language.
constexpr LanguageCodePage kLanguageCodePages[] = {
    {"th", 874},    {"ja", 932},    {"ko", 949},    {"zh_TW", 950}, {"zh_HK", 950},
    {"zh_MO", 950}, {"zh", 936},    {"cs", 1250},   {"hu", 1250},   {"pl", 1250},
    {"ro", 1250},   {"sk", 1250},   {"sl", 1250},   {"hr", 1250},   {"sq", 1250},
    {"ru", 1251},   {"uk", 1251},   {"be", 1251},   {"bg", 1251},   {"mk", 1251},
    {"sr", 1251},   {"kk", 1251},   {"ky", 1251},   {"tt", 1251},   {"mn", 1251},
    {"el", 1253},   {"tr", 1254},   {"az", 1254},   {"he", 1255},   {"ar", 1256},
    {"fa", 1256},   {"ur", 1256},   {"et", 1257},   {"lv", 1257},   {"lt", 1257},
    {"vi", 1258},
};

std::string LocaleName() {
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value && value[0]) return value;
    }
    return {};
}

std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The code page of a code set such as "CP1251" or "windows-1251"; 0 if none.
unsigned WindowsCodeSet(const std::string& codeSet) {
    const std::string lower = Lower(codeSet);
    for (const char* prefix : {"cp", "windows-"}) {
        const std::size_t length = std::strlen(prefix);
        if (lower.compare(0, length, prefix) != 0) continue;
        char* end = nullptr;
        const unsigned long number = std::strtoul(lower.c_str() + length, &end, 10);
        if (end != lower.c_str() + length && *end == '\0' && number > 0 && number < 65536)
            return static_cast<unsigned>(number);
    }
    return 0;
}

unsigned LocaleCodePage() {
    const std::string locale = LocaleName();
    if (locale.empty() || locale == "C" || locale == "POSIX" || locale.compare(0, 2, "C.") == 0)
        return 0;
    std::string name = locale.substr(0, locale.find('@'));
    const std::size_t dot = name.find('.');
    if (dot != std::string::npos) {
        if (unsigned codePage = WindowsCodeSet(name.substr(dot + 1))) return codePage;
        name.resize(dot);
    }
    for (const LanguageCodePage& row : kLanguageCodePages) {
        const std::size_t length = std::strlen(row.language);
        if (name.compare(0, length, row.language) == 0 &&
            (name.size() == length || name[length] == '_'))
            return row.codePage;
    }
    return kWesternCodePage;
}

// The iconv name of a Windows code page number.
std::string IconvName(unsigned codePage) {
    if (codePage == 65001) return "UTF-8";
    if (codePage == 20127) return "ASCII";
    if (codePage >= 28591 && codePage <= 28599) return "ISO-8859-" + std::to_string(codePage - 28590);
    return "CP" + std::to_string(codePage);
}

bool IsHighSurrogate(std::uint16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(std::uint16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Appends converted bytes to the caller's buffer, or only counts them when
// the caller has none.
class Output {
public:
    Output(char* out, int size) : out_(out), size_(out ? static_cast<std::size_t>(size) : 0) {}

    // Where iconv may write next, and how much.
    char* Next() { return out_ ? out_ + used_ : scratch_; }
    std::size_t Room() const { return out_ ? size_ - used_ : sizeof scratch_; }
    void Advance(std::size_t count) { used_ += count; }
    bool Put(char c) {
        if (out_) {
            if (used_ >= size_) return false;
            out_[used_] = c;
        }
        ++used_;
        return true;
    }
    bool Counting() const { return out_ == nullptr; }
    std::size_t Used() const { return used_; }

private:
    char* out_;
    std::size_t size_;
    std::size_t used_ = 0;
    char scratch_[256];
};

}  // namespace

}  // namespace hs::posix

namespace hs {

using namespace posix;

bool SystemServices::DefaultAnsiCodePageText(char* out) {
    const unsigned codePage = LocaleCodePage();
    if (codePage == 0) return false;
    std::snprintf(out, 16, "%u", codePage);
    return true;
}

int SystemServices::WideToCodePage(std::uint32_t codePage, const std::uint16_t* units, int count,
                                  char* out, int outSize) {
    if (count <= 0 || !units || (out && outSize <= 0)) return 0;
    if (codePage == 0) codePage = LocaleCodePage() ? LocaleCodePage() : kWesternCodePage;
    iconv_t converter = iconv_open(IconvName(codePage).c_str(), "UTF-16LE");
    if (converter == reinterpret_cast<iconv_t>(-1)) return 0;

    // The input as little-endian bytes, whatever the host's byte order.
    std::string input(static_cast<std::size_t>(count) * 2, '\0');
    for (int i = 0; i < count; ++i) {
        input[2 * i] = static_cast<char>(units[i] & 0xFF);
        input[2 * i + 1] = static_cast<char>(units[i] >> 8);
    }
    char* in = &input[0];
    std::size_t inLeft = input.size();
    Output output(out, outSize);
    bool ok = true;
    while (ok && inLeft > 0) {
        char* next = output.Next();
        std::size_t room = output.Room();
        const std::size_t result = iconv(converter, &in, &inLeft, &next, &room);
        output.Advance(static_cast<std::size_t>(next - output.Next()));
        if (result != static_cast<std::size_t>(-1)) break;
        if (errno == E2BIG) {
            ok = output.Counting();  // a full caller buffer is a failure
        } else if (errno == EILSEQ || errno == EINVAL) {
            // No mapping, or a lone surrogate: the default character, and on
            // past the unit (or the pair) that failed.
            const std::size_t unit = (input.size() - inLeft) / 2;
            std::size_t skip = 1;
            if (IsHighSurrogate(units[unit]) && unit + 1 < static_cast<std::size_t>(count) &&
                IsLowSurrogate(units[unit + 1]))
                skip = 2;
            in += 2 * skip;
            inLeft -= 2 * skip;
            ok = output.Put('?');
        } else {
            ok = false;
        }
    }
    iconv_close(converter);
    if (!ok || output.Used() > static_cast<std::size_t>(INT32_MAX)) return 0;
    return static_cast<int>(output.Used());
}

}  // namespace hs
