// The key/value store that stands in for the registry.
//
// Layout. A key path such as "software\tarnwick\krgplayer" names the folder
//     <base>/HScoreDll/registry/software/tarnwick/krgplayer
// where <base> is
//   - for machine-wide keys (HKEY_LOCAL_MACHINE): the first folder of
//     $XDG_CONFIG_DIRS, by default /etc/xdg. These keys are only read: the
//     library never creates a machine-wide folder nor writes a value there;
//     an administrator or the portal's installer provides them;
//   - for per-user keys (HKEY_CURRENT_USER): $XDG_CONFIG_HOME, by default
//     $HOME/.config. Missing key folders are created with mode 0700.
// The parts of the key path are separated by backslashes and lower-cased
// (ASCII), since the registry ignores letter case. A value named N is a file
// of the key's folder that a person can write with an editor or echo:
//   - "<n>.txt", n being N lower-cased: a text value, the file's text (one
//     trailing newline ignored), e.g. echo D123 >dmark.txt;
//   - "<n>.hex": a binary value, two hex digits per byte (either case; one
//     trailing newline ignored), e.g. the 16 bytes of the machine
//     identifier as 32 digits; anything else in it is no value.
// The first of the two that exists is the value. The earlier form "<n>.value"
// (the type as 4 little-endian bytes, 1 text and 3 binary, then the bytes; a
// text value with its terminator) is still read when neither exists. A
// write leaves the value in one file of the plain form and removes the
// other two.
//
// Parts of a key path and value names that are empty, "." or "..", or that
// contain '/', are rejected, so that no name can lead outside the base
// folder. A value is written to a temporary file in the key's folder that is
// then renamed over the old one, so a reader sees either the old or the new
// value, never a part of one.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/posix/folder_tree.h"
#include "platform/posix/posix_platform.h"
#include "platform/posix/xdg_base_dirs.h"

namespace hs::posix {

namespace {

constexpr const char* kStoreFolder = "/HScoreDll/registry";
constexpr const char* kTextSuffix = ".txt";
constexpr const char* kBinarySuffix = ".hex";
constexpr const char* kEarlierSuffix = ".value";
constexpr std::size_t kTypeSize = 4;  // of the earlier form

// The type numbers of the earlier form.
constexpr std::uint32_t kTextCode = 1;
constexpr std::uint32_t kBinaryCode = 3;

ValueType TypeOfCode(std::uint32_t code) {
    return code == kTextCode ? ValueType::Text : code == kBinaryCode ? ValueType::Binary : ValueType::Other;
}

// What a KeyHandle points to.
struct OpenKey {
    std::string folder;
    bool writable;
};

std::string LowerAscii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

bool IsSafeName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// The folder of `keyPath` below `base`, or empty when the path is rejected.
std::string KeyFolder(const std::string& base, const char* keyPath) {
    if (base.empty() || !keyPath) return {};
    std::string folder = base + kStoreFolder;
    std::string path = keyPath;
    std::size_t start = 0;
    while (true) {
        std::size_t end = path.find('\\', start);
        std::string part = LowerAscii(path.substr(start, end - start));
        if (!IsSafeName(part)) return {};
        folder += '/';
        folder += part;
        if (end == std::string::npos) return folder;
        start = end + 1;
    }
}

// The path of value `name` in the key without its suffix, or empty when the
// name is rejected.
std::string ValueBase(const OpenKey& key, const char* name) {
    if (!name) return {};
    std::string lower = LowerAscii(name);
    if (!IsSafeName(lower)) return {};
    return key.folder + '/' + lower;
}

void DropTrailingNewline(std::vector<unsigned char>* text) {
    if (!text->empty() && text->back() == '\n') text->pop_back();
}

int HexDigit(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The bytes that hex digits spell; false on an odd count or another character.
bool DecodeHex(const std::vector<unsigned char>& text, std::vector<unsigned char>* bytes) {
    if (text.size() % 2 != 0) return false;
    bytes->clear();
    for (std::size_t i = 0; i < text.size(); i += 2) {
        int high = HexDigit(text[i]);
        int low = HexDigit(text[i + 1]);
        if (high < 0 || low < 0) return false;
        bytes->push_back(static_cast<unsigned char>(high << 4 | low));
    }
    return true;
}

std::vector<unsigned char> EncodeHex(const unsigned char* data, std::size_t size) {
    static const char kDigits[] = "0123456789abcdef";
    std::vector<unsigned char> text;
    for (std::size_t i = 0; i < size; ++i) {
        text.push_back(static_cast<unsigned char>(kDigits[data[i] >> 4]));
        text.push_back(static_cast<unsigned char>(kDigits[data[i] & 15]));
    }
    return text;
}

bool ReadWhole(const std::string& path, std::vector<unsigned char>* content) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
              info.st_size <= static_cast<off_t>(UINT32_MAX);
    if (ok) {
        content->resize(static_cast<std::size_t>(info.st_size));
        std::size_t done = 0;
        while (ok && done < content->size()) {
            ssize_t n = read(fd, content->data() + done, content->size() - done);
            if (n < 0 && errno == EINTR) continue;
            ok = n > 0;
            if (ok) done += static_cast<std::size_t>(n);
        }
    }
    close(fd);
    return ok;
}

bool WriteWhole(int fd, const unsigned char* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Reads the value whose path without suffix is `base`, in the form of the
// registry: a text value with its terminator. False when no file holds it
// or the one that does is malformed.
bool ReadValue(const std::string& base, ValueType* type, std::vector<unsigned char>* bytes) {
    std::vector<unsigned char> content;
    if (ReadWhole(base + kTextSuffix, &content)) {
        DropTrailingNewline(&content);
        content.push_back('\0');
        *type = ValueType::Text;
        *bytes = std::move(content);
        return true;
    }
    if (ReadWhole(base + kBinarySuffix, &content)) {
        DropTrailingNewline(&content);
        *type = ValueType::Binary;
        return DecodeHex(content, bytes);
    }
    if (!ReadWhole(base + kEarlierSuffix, &content) || content.size() < kTypeSize) return false;
    *type = TypeOfCode(std::uint32_t(content[0]) | std::uint32_t(content[1]) << 8 |
                       std::uint32_t(content[2]) << 16 | std::uint32_t(content[3]) << 24);
    bytes->assign(content.begin() + kTypeSize, content.end());
    return true;
}

KeyHandle OpenFolderKey(std::string folder, bool writable) {
    if (folder.empty()) return nullptr;
    return reinterpret_cast<KeyHandle>(new OpenKey{std::move(folder), writable});
}

}  // namespace

}  // namespace hs::posix

namespace hs {

using namespace posix;

KeyHandle SystemServices::OpenMachineKey(const char* path) {
    std::string folder = KeyFolder(XdgFirstConfigDir(), path);
    if (folder.empty() || !IsFolder(folder)) return nullptr;
    return OpenFolderKey(std::move(folder), false);
}

KeyHandle SystemServices::CreateUserKey(const char* path) {
    std::string folder = KeyFolder(XdgConfigHome(), path);
    if (folder.empty() || !MakeFolderTree(folder, 0700)) return nullptr;
    return OpenFolderKey(std::move(folder), true);
}

bool SystemServices::QueryValue(KeyHandle key, const char* name, ValueType* type, void* data,
                               std::uint32_t* size) {
    if (!key) return false;
    std::string base = ValueBase(*reinterpret_cast<OpenKey*>(key), name);
    ValueType stored = ValueType::Other;
    std::vector<unsigned char> bytes;
    if (base.empty() || !ReadValue(base, &stored, &bytes) || bytes.size() > UINT32_MAX) return false;
    std::uint32_t valueSize = static_cast<std::uint32_t>(bytes.size());
    if (data) {
        if (!size) return false;
        if (valueSize > *size) {
            *size = valueSize;  // as the registry does: the size it needs
            return false;
        }
        std::memcpy(data, bytes.data(), valueSize);
    }
    if (type) *type = stored;
    if (size) *size = valueSize;
    return true;
}

bool SystemServices::SetValue(KeyHandle key, const char* name, ValueType type, const void* data,
                             std::uint32_t size) {
    if (!key || (size > 0 && !data) || type == ValueType::Other) return false;
    const OpenKey& open = *reinterpret_cast<OpenKey*>(key);
    std::string base = ValueBase(open, name);
    if (!open.writable || base.empty()) return false;

    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    std::vector<unsigned char> content;
    if (type == ValueType::Text) {
        // The text without its terminator, ended by a newline.
        std::uint32_t length = size > 0 && bytes[size - 1] == '\0' ? size - 1 : size;
        content.assign(bytes, bytes + length);
    } else {
        content = EncodeHex(bytes, size);
    }
    content.push_back('\n');
    const std::string file = base + (type == ValueType::Text ? kTextSuffix : kBinarySuffix);
    const std::string other = base + (type == ValueType::Text ? kBinarySuffix : kTextSuffix);

    std::string temporary = file + ".XXXXXX";
    int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = WriteWhole(fd, content.data(), content.size()) && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    ok = ok && rename(temporary.c_str(), file.c_str()) == 0;
    if (!ok) {
        unlink(temporary.c_str());
        return false;
    }
    // The value is this file alone from now on.
    unlink(other.c_str());
    unlink((base + kEarlierSuffix).c_str());
    return true;
}

void SystemServices::CloseKey(KeyHandle key) { delete reinterpret_cast<OpenKey*>(key); }

}  // namespace hs
