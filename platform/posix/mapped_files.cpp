// Whole-file mapping with mmap. The mapping is shared, so that the changes
// made through a writable view reach the file.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>

#include "platform/posix/file_handle.h"
#include "platform/posix/posix_platform.h"

namespace hs {

bool SystemServices::MapFile(const char* path, bool writable, FileMapping* out) {
    *out = FileMapping{};
    // Non-blocking, so that a pipe under the name is refused below rather
    // than waited on; for a regular file the flag changes nothing.
    const int fd = open(path, (writable ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    out->file = posix::HandleFromFd(fd);

    struct stat info {};
    // Only regular files, non-empty, whose size the 32-bit size can hold.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0 ||
        static_cast<std::uint64_t>(info.st_size) > UINT32_MAX)
        return false;

    const auto size = static_cast<std::size_t>(info.st_size);
    void* view = mmap(nullptr, size, writable ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED,
                      fd, 0);
    if (view == MAP_FAILED) return false;
    out->view = view;
    out->size = static_cast<std::uint32_t>(size);
    // No separate mapping object exists here; the view stands for it.
    out->mapping = static_cast<MappingHandle>(view);
    return true;
}

void SystemServices::UnmapFile(FileMapping* m) {
    if (m->view) {
        msync(m->view, m->size, MS_SYNC);
        munmap(m->view, m->size);
    }
    if (m->file) close(posix::FdFromHandle(m->file));
    *m = FileMapping{};
}

}  // namespace hs
