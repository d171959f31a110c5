// Bounded reading of a file image: every read is checked against the end of
// the image, so a damaged count or offset can never lead past it.
#pragma once

#include <cstdint>
#include <cstring>

namespace hs {

class ImageReader {
public:
    ImageReader(const unsigned char* data, std::uint32_t size) : data_(data), size_(size) {}

    std::uint32_t Size() const { return size_; }
    std::uint32_t Position() const { return position_; }
    std::uint32_t Remaining() const { return size_ - position_; }

    // Moves to an absolute offset; false (position unchanged) past the end.
    bool Seek(std::uint32_t offset) {
        if (offset > size_) return false;
        position_ = offset;
        return true;
    }
    // True when `count` items of `itemSize` bytes lie before the end.
    bool Holds(std::uint32_t count, std::uint32_t itemSize) const {
        return std::uint64_t{count} * itemSize <= Remaining();
    }
    // Copies `size` bytes; false (nothing copied) when they pass the end.
    bool Read(void* out, std::uint32_t size) {
        if (size > Remaining()) return false;
        if (size) std::memcpy(out, data_ + position_, size);
        position_ += size;
        return true;
    }
    // The next `size` bytes, which the caller has checked with Holds; the
    // position moves past them.
    const unsigned char* Take(std::uint32_t size) {
        const unsigned char* at = data_ + position_;
        position_ += size;
        return at;
    }
    bool ReadU32(std::uint32_t* value) {
        unsigned char le[4];
        if (!Read(le, sizeof le)) return false;
        *value = LoadU32(le);
        return true;
    }
    bool ReadI32(std::int32_t* value) {
        std::uint32_t raw;
        if (!ReadU32(&raw)) return false;
        *value = static_cast<std::int32_t>(raw);
        return true;
    }

    static std::uint32_t LoadU32(const unsigned char* in) {
        return std::uint32_t{in[0]} | std::uint32_t{in[1]} << 8 | std::uint32_t{in[2]} << 16 |
               std::uint32_t{in[3]} << 24;
    }

private:
    const unsigned char* data_;
    std::uint32_t size_;
    std::uint32_t position_ = 0;
};

}  // namespace hs
