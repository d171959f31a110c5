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
// (ASCII), since the registry ignores letter case. A value named N is the
// file "<N lower-cased>.value" in the key's folder. Its content is the
// value's type as 4 little-endian bytes (1 text, 3 binary: the numbers the
// registry gives them) followed by the value's bytes; a text value carries
// its terminator.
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
constexpr const char* kValueSuffix = ".value";
constexpr std::size_t kTypeSize = 4;

// The type numbers of the value files.
constexpr std::uint32_t kTextCode = 1;
constexpr std::uint32_t kBinaryCode = 3;

std::uint32_t TypeCode(ValueType type) {
    return type == ValueType::Text ? kTextCode : type == ValueType::Binary ? kBinaryCode : 0;
}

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

// The file of value `name` in the key, or empty when the name is rejected.
std::string ValueFile(const OpenKey& key, const char* name) {
    if (!name) return {};
    std::string lower = LowerAscii(name);
    if (!IsSafeName(lower)) return {};
    return key.folder + '/' + lower + kValueSuffix;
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
    std::string file = ValueFile(*reinterpret_cast<OpenKey*>(key), name);
    std::vector<unsigned char> content;
    if (file.empty() || !ReadWhole(file, &content) || content.size() < kTypeSize) return false;
    std::uint32_t valueSize = static_cast<std::uint32_t>(content.size() - kTypeSize);
    if (data) {
        if (!size) return false;
        if (valueSize > *size) {
            *size = valueSize;  // as the registry does: the size it needs
            return false;
        }
        std::memcpy(data, content.data() + kTypeSize, valueSize);
    }
    if (type)
        *type = TypeOfCode(std::uint32_t(content[0]) | std::uint32_t(content[1]) << 8 |
                           std::uint32_t(content[2]) << 16 | std::uint32_t(content[3]) << 24);
    if (size) *size = valueSize;
    return true;
}

bool SystemServices::SetValue(KeyHandle key, const char* name, ValueType type, const void* data,
                             std::uint32_t size) {
    if (!key || (size > 0 && !data) || type == ValueType::Other) return false;
    const OpenKey& open = *reinterpret_cast<OpenKey*>(key);
    std::string file = ValueFile(open, name);
    if (!open.writable || file.empty()) return false;

    std::vector<unsigned char> content(kTypeSize + size);
    const std::uint32_t code = TypeCode(type);
    for (std::size_t i = 0; i < kTypeSize; ++i) content[i] = static_cast<unsigned char>(code >> (8 * i));
    if (size > 0) std::memcpy(content.data() + kTypeSize, data, size);

    std::string temporary = file + ".XXXXXX";
    int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = WriteWhole(fd, content.data(), content.size()) && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    ok = ok && rename(temporary.c_str(), file.c_str()) == 0;
    if (!ok) unlink(temporary.c_str());
    return ok;
}

void SystemServices::CloseKey(KeyHandle key) { delete reinterpret_cast<OpenKey*>(key); }

}  // namespace hs
