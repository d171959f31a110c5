#include "score/save_file_writer.h"

#include "frame/checksum.h"
#include "frame/diagnostics.h"
#include "score/save_file_header.h"

namespace hs {

namespace {

// An image longer or shorter than its header says would not be read back.
bool NotThePlannedSize(const char* path) {
    ReportFailure("the new file of a save came out at another size than planned, nothing is saved",
                  path);
    return false;
}

}  // namespace

SaveFileWriter::SaveFileWriter(const char* magic, std::uint32_t size)
    : magic_(magic),
      size_(size),
      image_(size < kSaveBufferSize ? (size > kSaveHeaderSize ? size : kSaveHeaderSize)
                                    : kSaveBufferSize,
             *this) {}

bool SaveFileWriter::Begin(const char* path) {
    if (!file_.Create(path)) return false;
    path_ = path;
    image_.AppendZeros(kSaveHeaderSize);  // filled in once the checksum is known
    return true;
}

bool SaveFileWriter::Take(const unsigned char* data, std::size_t size) {
    if (!path_) return false;
    if (taken_ + size > size_) return NotThePlannedSize(path_);
    const std::size_t header =
        taken_ < kSaveHeaderSize ? static_cast<std::size_t>(kSaveHeaderSize - taken_) : 0;
    const std::size_t skipped = header < size ? header : size;
    checksum_ = ContinueChecksum(checksum_, data + skipped, static_cast<std::uint32_t>(size - skipped));
    // The whole file in one part (the buffer itself): its header goes in
    // before it is written.
    if (taken_ == 0 && size == size_) {
        StoreSaveHeader(image_.MutableData(), size_, checksum_, magic_);
        headerWritten_ = true;
    }
    taken_ += size;
    return file_.Write(data, static_cast<std::uint32_t>(size));
}

bool SaveFileWriter::Finish() {
    if (!path_ || !image_.Flush()) return false;
    if (taken_ != size_) return NotThePlannedSize(path_);
    if (!headerWritten_) {
        unsigned char header[kSaveHeaderSize];
        StoreSaveHeader(header, size_, checksum_, magic_);
        if (!file_.WriteAt(0, header, sizeof header)) return false;
    }
    return file_.Replace();
}

}  // namespace hs
