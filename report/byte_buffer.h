// The growable byte array that collects every generated text, with the
// escaping and hexadecimal appends the report and page handlers use. Only
// report/ generates texts (the pages, the score report, the upload packet),
// so the buffer lives here beside the template expander that writes into it.
#pragma once

#include <cstdint>

namespace hs {

class ByteBuffer {
public:
    ByteBuffer() = default;
    ~ByteBuffer();
    ByteBuffer(const ByteBuffer&) = delete;
    ByteBuffer& operator=(const ByteBuffer&) = delete;

    // Appends `count` bytes unchanged.
    void Append(const void* bytes, std::uint32_t count);
    void AppendByte(unsigned char byte);
    // Appends the bytes of a zero-terminated text, without the zero.
    void AppendText(const char* text);
    // Appends "&quot;", "&amp;", "&lt;" or "&gt;" for the four special
    // characters and any other byte unchanged.
    void AppendEscaped(unsigned char byte);
    // AppendEscaped for every byte of a zero-terminated text.
    void AppendEscapedText(const char* text);
    // AppendEscaped for at most `limit` bytes, stopping early at a zero byte.
    void AppendEscapedBounded(const char* text, std::uint32_t limit);
    // Two uppercase hexadecimal digits per byte, high half first.
    void AppendHex(const void* bytes, std::uint32_t count);

    std::uint32_t GetSize() const { return Size; }
    std::uint32_t GetCapacity() const { return Capacity; }
    // The first byte; null while nothing was ever stored. Valid until the
    // next append.
    const unsigned char* GetData() const { return Bytes; }

    // The capacity the buffer grows to when it must hold `needed` bytes:
    // the larger of `needed` and capacity x 3 / 2, and at least 10.
    static std::uint32_t GrownCapacity(std::uint32_t capacity, std::uint32_t needed);

private:
    // Makes room for `extra` more bytes; throws std::bad_alloc when the
    // storage cannot be had (the size would pass 32 bits, or memory is out).
    void Reserve(std::uint32_t extra);

    unsigned char* Bytes = nullptr;  // storage; null while empty
    std::uint32_t Capacity = 0;      // bytes of storage
    std::uint32_t Size = 0;          // bytes in use
};

// The emit function of every expansion the library runs: appends the
// `length` bytes unchanged to the ByteBuffer passed as `context`.
void EmitToByteBuffer(const char* bytes, int length, void* context);

}  // namespace hs
