// A file image built in memory before it is written out in one piece.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace hs {

class ImageWriter {
public:
    std::size_t Size() const { return bytes_.size(); }
    const unsigned char* Data() const { return bytes_.data(); }
    unsigned char* MutableData() { return bytes_.data(); }

    void Append(const void* data, std::size_t size) {
        const auto* p = static_cast<const unsigned char*>(data);
        bytes_.insert(bytes_.end(), p, p + size);
    }
    // Appends `size` zero bytes (room that is filled in later).
    void AppendZeros(std::size_t size) { bytes_.resize(bytes_.size() + size, 0); }
    // Appends `size` bytes for the caller to fill; their first byte.
    unsigned char* Extend(std::size_t size) {
        AppendZeros(size);
        return bytes_.data() + bytes_.size() - size;
    }
    // Makes room for `size` bytes in all, so that the appends that follow
    // never move the image.
    void Reserve(std::size_t size) { bytes_.reserve(size); }
    void AppendU32(std::uint32_t value) {
        unsigned char le[4];
        StoreU32(le, value);
        Append(le, sizeof le);
    }
    void AppendI32(std::int32_t value) { AppendU32(static_cast<std::uint32_t>(value)); }
    // Overwrites four bytes already appended.
    void PatchU32(std::size_t offset, std::uint32_t value) { StoreU32(&bytes_[offset], value); }

    static void StoreU32(unsigned char* out, std::uint32_t value) {
        out[0] = static_cast<unsigned char>(value);
        out[1] = static_cast<unsigned char>(value >> 8);
        out[2] = static_cast<unsigned char>(value >> 16);
        out[3] = static_cast<unsigned char>(value >> 24);
    }

private:
    std::vector<unsigned char> bytes_;
};

}  // namespace hs
