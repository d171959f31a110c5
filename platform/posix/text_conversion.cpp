// Code pages: the user's default ANSI code page, and UTF-16 to code-page
// conversion through iconv, in one pass whatever the text holds.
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
#include <vector>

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
    bool Put(const char* bytes, std::size_t count) {
        if (out_) {
            if (count > size_ - used_) return false;
            std::memcpy(out_ + used_, bytes, count);
        }
        used_ += count;
        return true;
    }
    bool Counting() const { return out_ == nullptr; }
    std::size_t Used() const { return used_; }
    // Forgets what was put after the first `used` bytes.
    void Rewind(std::size_t used) { used_ = used; }

private:
    char* out_;
    std::size_t size_;
    std::size_t used_ = 0;
    char scratch_[4096];
};

enum class Outcome { Done, Unmappable, Failed };

// Converts `count` units, none of them a lone surrogate, in one pass of
// iconv. Stops at the first character the code page lacks.
Outcome ConvertRun(iconv_t converter, const std::uint16_t* units, std::size_t count,
                   Output& output) {
    // The input as little-endian bytes, whatever the host's byte order.
    std::string input(count * 2, '\0');
    for (std::size_t i = 0; i < count; ++i) {
        input[2 * i] = static_cast<char>(units[i] & 0xFF);
        input[2 * i + 1] = static_cast<char>(units[i] >> 8);
    }
    iconv(converter, nullptr, nullptr, nullptr, nullptr);  // the initial shift state
    char* in = &input[0];
    std::size_t inLeft = input.size();
    for (;;) {
        char* next = output.Next();
        std::size_t room = output.Room();
        const std::size_t result = iconv(converter, inLeft ? &in : nullptr, &inLeft, &next, &room);
        output.Advance(static_cast<std::size_t>(next - output.Next()));
        if (result != static_cast<std::size_t>(-1)) {
            if (inLeft == 0) break;
            continue;
        }
        if (errno == E2BIG) {
            if (!output.Counting()) return Outcome::Failed;  // a full caller buffer
        } else if (errno == EILSEQ) {
            return Outcome::Unmappable;
        } else {
            return Outcome::Failed;
        }
    }
    // The end of the shift state, for the code pages that have one.
    for (;;) {
        char* next = output.Next();
        std::size_t room = output.Room();
        const std::size_t result = iconv(converter, nullptr, nullptr, &next, &room);
        output.Advance(static_cast<std::size_t>(next - output.Next()));
        if (result != static_cast<std::size_t>(-1)) return Outcome::Done;
        if (errno != E2BIG || !output.Counting()) return Outcome::Failed;
    }
}

// The bytes of every BMP character of a code page, learnt from the other
// direction: every sequence of one and two bytes decoded once. iconv spends
// microseconds on each character it cannot encode, so a text full of them
// is converted through this table instead, in one pass.
class ReverseTable {
public:
    // False when the code page cannot be decoded at all. `encoder` converts
    // UTF-16LE to the code page; it settles the characters that more than
    // one sequence gives.
    bool Learn(unsigned codePage, iconv_t encoder) {
        iconv_t decoder = iconv_open("UTF-16LE", IconvName(codePage).c_str());
        if (decoder == reinterpret_cast<iconv_t>(-1)) return false;
        bytes_.assign(0x10000, 0);
        shared_.clear();
        for (unsigned lead = 0; lead < 256; ++lead) {
            const unsigned char one[1] = {static_cast<unsigned char>(lead)};
            if (Decode(decoder, one, 1) == kIncomplete) {
                for (unsigned trail = 0; trail < 256; ++trail) {
                    const unsigned char two[2] = {static_cast<unsigned char>(lead),
                                                  static_cast<unsigned char>(trail)};
                    if (Decode(decoder, two, 2) == kIncomplete) complete_ = false;
                }
            }
        }
        iconv_close(decoder);
        for (std::uint16_t unit : shared_) Settle(encoder, unit);
        return true;
    }
    // The 1 or 2 bytes of a BMP character (as 0x100bb or 0x2bbbb); 0 when the
    // code page lacks it.
    std::uint32_t Encoded(std::uint16_t unit) const { return bytes_[unit]; }
    // Whether every sequence was at most two bytes long, so that a
    // character missing here is missing in the code page.
    bool Complete() const { return complete_; }

private:
    static constexpr int kIncomplete = -1;

    int Decode(iconv_t decoder, const unsigned char* sequence, std::size_t length) {
        iconv(decoder, nullptr, nullptr, nullptr, nullptr);
        char* in = reinterpret_cast<char*>(const_cast<unsigned char*>(sequence));
        std::size_t inLeft = length;
        unsigned char out[8];
        char* next = reinterpret_cast<char*>(out);
        std::size_t room = sizeof out;
        if (iconv(decoder, &in, &inLeft, &next, &room) == static_cast<std::size_t>(-1))
            return errno == EINVAL ? kIncomplete : 0;
        // One BMP character; one that an earlier sequence gave too is
        // settled by the encoder afterwards.
        if (sizeof out - room != 2) return 0;
        const std::uint16_t unit = static_cast<std::uint16_t>(out[0] | out[1] << 8);
        if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) return 0;
        if (bytes_[unit]) {
            shared_.push_back(unit);
            return 0;
        }
        bytes_[unit] = length == 1 ? 0x10000u | sequence[0]
                                   : 0x20000u | std::uint32_t{sequence[0]} << 8 | sequence[1];
        return 0;
    }

    // The sequence the encoder gives for a character of several sequences
    // (a code page's duplicates, such as the two codes of many characters
    // of the IBM extensions in 932); the first one stays when it gives none.
    void Settle(iconv_t encoder, std::uint16_t unit) {
        iconv(encoder, nullptr, nullptr, nullptr, nullptr);
        char in[2] = {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
        char* from = in;
        std::size_t inLeft = sizeof in;
        unsigned char out[4];
        char* next = reinterpret_cast<char*>(out);
        std::size_t room = sizeof out;
        if (iconv(encoder, &from, &inLeft, &next, &room) == static_cast<std::size_t>(-1)) return;
        const std::size_t length = sizeof out - room;
        if (length == 1) bytes_[unit] = 0x10000u | out[0];
        if (length == 2) bytes_[unit] = 0x20000u | std::uint32_t{out[0]} << 8 | out[1];
    }

    std::vector<std::uint32_t> bytes_;
    std::vector<std::uint16_t> shared_;
    bool complete_ = true;
};

// Converts a run without lone surrogates through the table, the default
// character for what the code page lacks. A character the table does not
// know is asked of iconv when the table is not complete.
bool ConvertRunByTable(const ReverseTable& table, iconv_t converter, const std::uint16_t* units,
                       std::size_t count, Output& output) {
    for (std::size_t i = 0; i < count;) {
        const std::size_t length = IsHighSurrogate(units[i]) ? 2 : 1;
        const std::uint32_t encoded = length == 1 ? table.Encoded(units[i]) : 0;
        bool put = false;
        if (encoded >> 16 == 1) {
            const char byte = static_cast<char>(encoded & 0xFF);
            put = output.Put(&byte, 1);
        } else if (encoded >> 16 == 2) {
            const char pair[2] = {static_cast<char>(encoded >> 8 & 0xFF),
                                  static_cast<char>(encoded & 0xFF)};
            put = output.Put(pair, 2);
        } else {
            const std::size_t before = output.Used();
            const Outcome outcome = table.Complete() ? Outcome::Unmappable
                                                     : ConvertRun(converter, units + i, length, output);
            if (outcome == Outcome::Failed) return false;
            if (outcome == Outcome::Unmappable) {
                output.Rewind(before);
                put = output.Put("?", 1);
            } else {
                put = true;
            }
        }
        if (!put) return false;
        i += length;
    }
    return true;
}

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

    // Runs of well-formed text go to iconv in one piece each; a lone
    // surrogate between them becomes the default character. A run with a
    // character the code page lacks is done again through the table.
    Output output(out, outSize);
    ReverseTable table;
    bool learnt = false;
    bool ok = true;
    const auto total = static_cast<std::size_t>(count);
    std::size_t start = 0;
    while (ok && start < total) {
        std::size_t end = start;
        while (end < total) {
            if (IsHighSurrogate(units[end]) && end + 1 < total && IsLowSurrogate(units[end + 1]))
                end += 2;
            else if (IsHighSurrogate(units[end]) || IsLowSurrogate(units[end]))
                break;
            else
                ++end;
        }
        if (end > start) {
            const std::size_t before = output.Used();
            const Outcome outcome = ConvertRun(converter, units + start, end - start, output);
            if (outcome == Outcome::Unmappable) {
                output.Rewind(before);
                if (!learnt) learnt = table.Learn(codePage, converter);
                ok = learnt && ConvertRunByTable(table, converter, units + start, end - start, output);
            } else {
                ok = outcome == Outcome::Done;
            }
        }
        if (ok && end < total) ok = output.Put("?", 1);  // the lone surrogate
        start = end + 1;
    }
    iconv_close(converter);
    if (!ok || output.Used() > static_cast<std::size_t>(INT32_MAX)) return 0;
    return static_cast<int>(output.Used());
}

}  // namespace hs
