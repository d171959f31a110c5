// An existing file mapped into memory whole, read-only or read-write.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace hs {

class MappedFile {
public:
    enum Mode : std::uint32_t { ModeRead = 1, ModeReadWrite = 3 };

    MappedFile() = default;
    ~MappedFile() { Close(); }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // Closes what is open, then maps the whole existing file. An empty or
    // missing file fails; the file is never created or resized.
    bool Open(const char* path, Mode mode);
    bool IsOpen() const { return mapping_.view != nullptr; }
    const unsigned char* Data() const { return static_cast<const unsigned char*>(mapping_.view); }
    unsigned char* MutableData() { return static_cast<unsigned char*>(mapping_.view); }
    std::uint32_t Size() const { return mapping_.size; }
    // Flushes and unmaps the view and closes the handles; harmless when
    // nothing is open. Never changes the file's length.
    void Close();

private:
    FileMapping mapping_;
};

}  // namespace hs
