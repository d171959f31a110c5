// A save file (the score file, a saved game) written while its image is
// appended, through a buffer of at most kSaveBufferSize bytes: each full
// buffer goes to the new file, its checksum taken while its bytes are still
// in the processor's cache, and the header, which holds the checksum of all
// the bytes after it, goes in last. The whole image is never held in
// memory: for a large table, the first touch of the fresh pages of an image
// of the file's size cost as much as the write of the file itself.
#pragma once

#include <cstddef>
#include <cstdint>

#include "score/atomic_file_writer.h"
#include "score/image_writer.h"

namespace hs {

// Large enough that its writes cost little more than one write of the
// whole file, small enough to stay in the processor's cache between the
// appends that fill it and the write that empties it.
constexpr std::size_t kSaveBufferSize = std::size_t{1} << 20;

class SaveFileWriter final : private ImageWriter::Sink {
public:
    // A file of `size` bytes in all (at least the header's), of the kind
    // `magic`, through a buffer of at most kSaveBufferSize bytes. Throws
    // std::bad_alloc when the buffer cannot be had.
    SaveFileWriter(const char* magic, std::uint32_t size);

    // Creates the new file that is to replace `path` (kept until Finish)
    // and keeps the room of its header. False (told) when it cannot.
    bool Begin(const char* path);
    // Where the bytes after the header are appended, in order.
    ImageWriter& Image() { return image_; }
    // Writes the rest of the image and the header, flushes the new file
    // and puts it in place. False (told), with the old file as it was, when
    // any write failed, or when the image did not come to the size given.
    bool Finish();

private:
    bool Take(const unsigned char* data, std::size_t size) override;

    const char* magic_;
    std::uint32_t size_;
    const char* path_ = nullptr;
    AtomicFileWriter file_;
    ImageWriter image_;
    std::uint32_t checksum_ = 0;  // of the bytes taken after the header
    std::uint64_t taken_ = 0;
    bool headerWritten_ = false;
};

}  // namespace hs
