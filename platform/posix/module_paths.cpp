// Paths of loaded modules. A module handle is the load address of a shared
// object as the dynamic loader reports it (dli_fbase); the null handle names
// the executable, as on Windows.
#include <dlfcn.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "platform/bounded_copy.h"
#include "platform/posix/posix_platform.h"

namespace hs::posix {

namespace {

// The file mapped at `address`, from the process's memory map: the loader
// keeps a relative name as it was given to dlopen, which would no longer be
// right once the current folder changes, while the memory map always holds
// the absolute path.
bool MappedFilePath(const void* address, char* out, std::size_t size) {
    std::FILE* maps = std::fopen("/proc/self/maps", "re");
    if (!maps) return false;
    const auto target = reinterpret_cast<std::uintptr_t>(address);
    bool found = false;
    char line[4096 + 128];
    while (!found && std::fgets(line, sizeof line, maps)) {
        std::uintptr_t start = 0;
        std::uintptr_t end = 0;
        int pathOffset = 0;
        // start-end perms offset dev inode, then the path after blanks.
        if (std::sscanf(line, "%" SCNxPTR "-%" SCNxPTR " %*s %*s %*s %*s %n", &start, &end,
                        &pathOffset) < 2 ||
            pathOffset == 0 || target < start || target >= end)
            continue;
        char* path = line + pathOffset;
        path[std::strcspn(path, "\n")] = '\0';
        found = path[0] == '/' && CopyBounded(path, out, size);
        break;
    }
    std::fclose(maps);
    return found;
}

}  // namespace

}  // namespace hs::posix

namespace hs {

using namespace posix;

bool SystemServices::ModulePath(ModuleHandle module, char* out, std::size_t size) {
    if (!module) return ExecutablePath(out, size);
    Dl_info info{};
    if (!dladdr(module, &info) || !info.dli_fname || !info.dli_fname[0]) return false;
    if (info.dli_fname[0] == '/') return CopyBounded(info.dli_fname, out, size);
    return MappedFilePath(info.dli_fbase, out, size);
}

bool SystemServices::ExecutablePath(char* out, std::size_t size) {
    if (size == 0) return false;
    ssize_t length = readlink("/proc/self/exe", out, size);
    if (length < 0 || static_cast<std::size_t>(length) >= size) return false;
    out[length] = '\0';
    return true;
}

}  // namespace hs
