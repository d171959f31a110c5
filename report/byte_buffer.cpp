#include "report/byte_buffer.h"

#include <cstring>
#include <new>

namespace hs {

namespace {

constexpr std::uint32_t kMinimumCapacity = 10;
constexpr std::uint32_t kMaximumSize = 0xFFFFFFFFu;

const char kHexDigits[] = "0123456789ABCDEF";

}  // namespace

ByteBuffer::~ByteBuffer() { delete[] Bytes; }

std::uint32_t ByteBuffer::GrownCapacity(std::uint32_t capacity, std::uint32_t needed) {
    // In 64 bits, so that half again of a large capacity cannot wrap.
    std::uint64_t grown = static_cast<std::uint64_t>(capacity) * 3 / 2;
    if (grown < needed) grown = needed;
    if (grown < kMinimumCapacity) grown = kMinimumCapacity;
    if (grown > kMaximumSize) grown = kMaximumSize;
    return static_cast<std::uint32_t>(grown);
}

void ByteBuffer::Reserve(std::uint32_t extra) {
    if (extra <= Capacity - Size) return;
    if (extra > kMaximumSize - Size) throw std::bad_alloc();
    const std::uint32_t capacity = GrownCapacity(Capacity, Size + extra);
    unsigned char* storage = new unsigned char[capacity];
    if (Size != 0) std::memcpy(storage, Bytes, Size);
    delete[] Bytes;
    Bytes = storage;
    Capacity = capacity;
}

void ByteBuffer::Append(const void* bytes, std::uint32_t count) {
    if (count == 0) return;
    Reserve(count);
    std::memcpy(Bytes + Size, bytes, count);
    Size += count;
}

void ByteBuffer::AppendByte(unsigned char byte) {
    Reserve(1);
    Bytes[Size++] = byte;
}

void ByteBuffer::AppendText(const char* text) {
    if (text == nullptr) return;
    Append(text, static_cast<std::uint32_t>(std::strlen(text)));
}

void ByteBuffer::AppendEscaped(unsigned char byte) {
    switch (byte) {
        case '"': AppendText("&quot;"); break;
        case '&': AppendText("&amp;"); break;
        case '<': AppendText("&lt;"); break;
        case '>': AppendText("&gt;"); break;
        default: AppendByte(byte); break;
    }
}

void ByteBuffer::AppendEscapedText(const char* text) {
    if (text == nullptr) return;
    for (; *text != '\0'; ++text) AppendEscaped(static_cast<unsigned char>(*text));
}

void ByteBuffer::AppendEscapedBounded(const char* text, std::uint32_t limit) {
    if (text == nullptr) return;
    for (std::uint32_t i = 0; i < limit && text[i] != '\0'; ++i)
        AppendEscaped(static_cast<unsigned char>(text[i]));
}

void ByteBuffer::AppendHex(const void* bytes, std::uint32_t count) {
    const unsigned char* in = static_cast<const unsigned char*>(bytes);
    for (std::uint32_t i = 0; i < count; ++i) {
        AppendEscaped(static_cast<unsigned char>(kHexDigits[in[i] >> 4]));
        AppendEscaped(static_cast<unsigned char>(kHexDigits[in[i] & 0x0F]));
    }
}

void EmitToByteBuffer(const char* bytes, int length, void* context) {
    if (context == nullptr || length <= 0) return;
    static_cast<ByteBuffer*>(context)->Append(bytes, static_cast<std::uint32_t>(length));
}

}  // namespace hs
