// Files written whole, and their durable replacement of an older file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/posix/file_handle.h"
#include "platform/posix/folder_tree.h"
#include "platform/posix/posix_platform.h"

namespace hs::posix {

namespace {

// Makes the folder entry of `path` itself durable (after a rename).
bool SyncParentFolder(const char* path) {
    const int fd = open(ParentFolder(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = fsync(fd) == 0;
    close(fd);
    return synced;
}

}  // namespace

}  // namespace hs::posix

namespace hs {

using namespace posix;

FileHandle SystemServices::CreateFileForWrite(const char* path) {
    // Never through a symbolic link, and never into a pipe or device left
    // under the name (a pipe would block the game until a reader came).
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                        0644);
    if (fd < 0) return nullptr;
    struct stat info {};
    const bool statted = fstat(fd, &info) == 0;
    if (!statted || !S_ISREG(info.st_mode)) {
        const int error = statted ? EINVAL : errno;  // for the diagnostics
        close(fd);
        errno = error;
        return nullptr;
    }
    // In a setgid folder the file is the group's, and its members replace it
    // in turn: they may write it, whatever this user's umask.
    if (IsInSetgidFolder(path)) fchmod(fd, 0664);
    return HandleFromFd(fd);
}

bool SystemServices::WriteFile(FileHandle file, const void* data, std::uint32_t size) {
    const int fd = FdFromHandle(file);
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::size_t left = size;
    while (left > 0) {
        const ssize_t written = write(fd, bytes, left);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

bool SystemServices::SeekFile(FileHandle file, std::uint32_t offset) {
    return lseek(FdFromHandle(file), static_cast<off_t>(offset), SEEK_SET) ==
           static_cast<off_t>(offset);
}

bool SystemServices::FlushFile(FileHandle file) { return fsync(FdFromHandle(file)) == 0; }

bool SystemServices::CloseFile(FileHandle file) { return close(FdFromHandle(file)) == 0; }

bool SystemServices::RenameOver(const char* from, const char* to) {
    if (std::rename(from, to) != 0) return false;
    // The new content is in place once the rename is; a failed folder sync
    // only means it may not yet be on the disk.
    SyncParentFolder(to);
    return true;
}

bool SystemServices::RemoveFile(const char* path) { return unlink(path) == 0; }

}  // namespace hs
