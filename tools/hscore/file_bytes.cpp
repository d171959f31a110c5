/*
 * Reads files and streams whole into memory and replaces files through a temporary one. Failures
 * go through FileError, which turns them into a ToolError with status kExitNoFile and a message
 * that starts with the name of the file or stream.
 */
#include "tools/hscore/file_bytes.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tools/hscore/tool_error.h"

namespace hs::tool {

namespace {

// An error of 0 leaves out the system's text, for cases where the message already says everything.
[[noreturn]] void FileError(const std::string& path, const std::string& what, int error) {
    std::string message = path + ": " + what;
    if (error) message += ": " + std::string(std::strerror(error));
    throw ToolError(kExitNoFile, message);
}

}  // namespace

Bytes ReadWholeFile(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        const int error = errno;
        FileError(path, error == ENOENT ? "no such file" : "cannot read", error == ENOENT ? 0 : error);
    }
    // The type is tested before the open, because opening a pipe for reading can block until a
    // writer appears.
    if (S_ISDIR(info.st_mode)) FileError(path, "is a folder, not a file", 0);
    if (!S_ISREG(info.st_mode)) FileError(path, "is not a regular file", 0);

    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) FileError(path, "cannot open", errno);
    Bytes bytes = ReadWholeStream(file, path);
    std::fclose(file);
    return bytes;
}

Bytes ReadWholeStream(std::FILE* stream, const std::string& what) {
    Bytes bytes;
    unsigned char chunk[65536];
    for (;;) {
        const std::size_t got = std::fread(chunk, 1, sizeof chunk, stream);
        bytes.insert(bytes.end(), chunk, chunk + got);
        // fread returns a short count only at the end of the stream or on an error, and the ferror
        // test below tells the two apart.
        if (got < sizeof chunk) break;
    }
    if (std::ferror(stream)) FileError(what, "read error", errno);
    return bytes;
}

void ReplaceWholeFile(const std::string& path, const unsigned char* data, std::size_t size) {
    // Being in the same folder keeps the temporary file on the same file system, which rename
    // needs.
    const std::string temporary = path + ".tmp-hscore";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file) FileError(path, "cannot write", errno);
    bool ok = std::fwrite(data, 1, size, file) == size;
    int error = ok ? 0 : errno;
    // Each step records its error only while ok still holds, so the message names the first cause
    // and not a later consequence.
    if (std::fflush(file) != 0 && ok) {
        ok = false;
        error = errno;
    }
    // The data must reach the disk before the rename. Otherwise a crash could leave the final name
    // on an incomplete file.
    if (ok && fsync(fileno(file)) != 0) {
        ok = false;
        error = errno;
    }
    if (std::fclose(file) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && std::rename(temporary.c_str(), path.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        std::remove(temporary.c_str());
        FileError(path, "cannot write", error);
    }
}

}  // namespace hs::tool
