// A file image built by appending its bytes in order: held whole in memory,
// or through a buffer of bounded size that hands each full part on to a
// sink (the file being written) and is used again for the next.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

namespace hs {

class ImageWriter {
public:
    // Takes the parts of an image written through a bounded buffer.
    class Sink {
    public:
        // The next `size` bytes of the image. False when they cannot be
        // taken: the image is then cut short, and what is appended after
        // is dropped.
        virtual bool Take(const unsigned char* data, std::size_t size) = 0;

    protected:
        ~Sink() = default;
    };

    // A writer that holds the whole image.
    ImageWriter() = default;
    // A writer that holds at most `bufferSize` bytes (at least 1) at a time
    // and hands them to `sink` each time the buffer is full and at Flush.
    // Throws std::bad_alloc when the buffer cannot be had.
    ImageWriter(std::size_t bufferSize, Sink& sink)
        : bytes_(new unsigned char[bufferSize]), capacity_(bufferSize), sink_(&sink) {}

    // The number of bytes appended in all.
    std::size_t Size() const { return handed_ + size_; }
    // The bytes held: the whole image, or with a sink those appended since
    // it last took any.
    std::size_t HeldSize() const { return size_; }
    const unsigned char* Data() const { return bytes_.get(); }
    unsigned char* MutableData() { return bytes_.get(); }

    void Append(const void* data, std::size_t size) {
        if (size <= capacity_ - size_) {
            if (size) std::memcpy(bytes_.get() + size_, data, size);
            size_ += size;
        } else {
            AppendBeyond(data, size);
        }
    }
    // Appends `size` zero bytes.
    void AppendZeros(std::size_t size) {
        if (size <= capacity_ - size_) {
            if (size) std::memset(bytes_.get() + size_, 0, size);
            size_ += size;
        } else {
            AppendBeyond(nullptr, size);
        }
    }
    void AppendU32(std::uint32_t value) {
        unsigned char bytes[4];
        StoreU32(bytes, value);
        Append(bytes, sizeof bytes);
    }
    void AppendI32(std::int32_t value) { AppendU32(static_cast<std::uint32_t>(value)); }

    // Hands the bytes held to the sink, if there is one. False when the
    // sink refused them or any before.
    bool Flush() {
        if (!sink_) return true;
        if (failed_) return false;
        if (size_ && !sink_->Take(bytes_.get(), size_)) Refused();
        handed_ += size_;
        size_ = 0;
        return !failed_;
    }

    static void StoreU32(unsigned char* out, std::uint32_t value) {
        out[0] = static_cast<unsigned char>(value);
        out[1] = static_cast<unsigned char>(value >> 8);
        out[2] = static_cast<unsigned char>(value >> 16);
        out[3] = static_cast<unsigned char>(value >> 24);
    }

private:
    // Appends what does not fit in the room left: the whole image grows by
    // at least half as much again as it holds, so that appends cost constant
    // time on average (throws std::bad_alloc), or the buffer is filled and
    // handed on as often as needed. `data` null for zeros.
    void AppendBeyond(const void* data, std::size_t size) {
        if (!sink_) {
            Grow(size_ + size);
            Copy(data, size);
            return;
        }
        const auto* from = static_cast<const unsigned char*>(data);
        while (size > 0 && !failed_) {
            if (size_ == capacity_) Flush();
            const std::size_t part = size < capacity_ - size_ ? size : capacity_ - size_;
            Copy(from, part);
            if (from) from += part;
            size -= part;
        }
        handed_ += size;  // dropped after a refusal
    }

    void Copy(const void* data, std::size_t size) {
        if (data)
            std::memcpy(bytes_.get() + size_, data, size);
        else
            std::memset(bytes_.get() + size_, 0, size);
        size_ += size;
    }

    // After a refusal no byte is held any more: every append goes to
    // AppendBeyond, which only counts it.
    void Refused() {
        failed_ = true;
        capacity_ = 0;
    }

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
    std::size_t handed_ = 0;  // taken by the sink (or dropped)
    Sink* sink_ = nullptr;
    bool failed_ = false;
};

}  // namespace hs
