// A file image built in memory before it is written out in one piece.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

namespace hs {

class ImageWriter {
public:
    std::size_t Size() const { return size_; }
    const unsigned char* Data() const { return bytes_.get(); }
    unsigned char* MutableData() { return bytes_.get(); }

    void Append(const void* data, std::size_t size) {
        if (size) std::memcpy(Extend(size), data, size);
    }
    // Appends `size` zero bytes (room that is filled in later).
    void AppendZeros(std::size_t size) {
        if (size) std::memset(Extend(size), 0, size);
    }
    // Appends `size` bytes for the caller to fill, whatever they hold now;
    // their first byte.
    unsigned char* Extend(std::size_t size) {
        if (size > capacity_ - size_) Grow(size_ + size);
        unsigned char* at = bytes_.get() + size_;
        size_ += size;
        return at;
    }
    // Makes room for `size` bytes in all, so that the appends that follow
    // never move the image.
    void Reserve(std::size_t size) {
        if (size > capacity_) Grow(size);
    }
    void AppendU32(std::uint32_t value) { StoreU32(Extend(4), value); }
    void AppendI32(std::int32_t value) { AppendU32(static_cast<std::uint32_t>(value)); }
    // Overwrites four bytes already appended.
    void PatchU32(std::size_t offset, std::uint32_t value) { StoreU32(bytes_.get() + offset, value); }

    static void StoreU32(unsigned char* out, std::uint32_t value) {
        out[0] = static_cast<unsigned char>(value);
        out[1] = static_cast<unsigned char>(value >> 8);
        out[2] = static_cast<unsigned char>(value >> 16);
        out[3] = static_cast<unsigned char>(value >> 24);
    }

private:
    // At least `needed` bytes, and at least half as many again as now, so
    // that appends cost constant time on average. Throws std::bad_alloc.
    void Grow(std::size_t needed) {
        std::size_t capacity = capacity_ + capacity_ / 2;
        if (capacity < needed) capacity = needed;
        std::unique_ptr<unsigned char[]> bytes(new unsigned char[capacity]);
        if (size_) std::memcpy(bytes.get(), bytes_.get(), size_);
        bytes_ = std::move(bytes);
        capacity_ = capacity;
    }

    std::unique_ptr<unsigned char[]> bytes_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

}  // namespace hs
