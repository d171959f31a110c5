/*
 * Checks the growing byte buffer behind the report text: how its capacity rises, how text is
 * escaped for XML, and how bytes become hexadecimal. The tests append through the different entry
 * points and compare the whole content, so lost or reordered bytes show up. Capacities are checked
 * as exact numbers, because the growth rule is part of what is tested.
 */
#include <gtest/gtest.h>

#include <string>

#include "report/byte_buffer.h"

namespace hs {
namespace {

// Built from pointer and size, so that zero bytes inside the buffer stay in the comparison.
std::string Text(const ByteBuffer& buffer) {
    return std::string(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetSize());
}

TEST(ByteBufferTest, StartsEmptyAndGrowsToTenThenByHalves) {
    ByteBuffer buffer;
    EXPECT_EQ(buffer.GetData(), nullptr);
    EXPECT_EQ(buffer.GetSize(), 0u);
    EXPECT_EQ(buffer.GetCapacity(), 0u);

    std::string expected;
    const std::uint32_t capacityAfter[] = {10, 10, 10, 10, 10, 10, 10, 10, 10, 10,  // 1-10
                                           15, 15, 15, 15, 15,                      // 11-15
                                           22, 22, 22, 22, 22, 22, 22,              // 16-22
                                           33};                                     // 23
    // One byte at a time, the capacity grows only when it is full, by half of itself rounded down:
    // 10 + 5 = 15, 15 + 7 = 22, 22 + 11 = 33.
    for (std::uint32_t i = 0; i < sizeof capacityAfter / sizeof *capacityAfter; ++i) {
        const char byte = static_cast<char>('a' + i % 26);
        buffer.AppendByte(static_cast<unsigned char>(byte));
        expected += byte;
        EXPECT_EQ(buffer.GetCapacity(), capacityAfter[i]) << "after byte " << i + 1;
    }
    EXPECT_EQ(Text(buffer), expected);  // the bytes survive every move
}

TEST(ByteBufferTest, AnAppendLargerThanHalfAgainGetsExactlyWhatItNeeds) {
    ByteBuffer buffer;
    buffer.Append("0123456789abcdefghijklmnopqrstuvwxyz", 36);
    // The first step would give 10, too little for 36 bytes, so the capacity becomes exactly the
    // size needed.
    EXPECT_EQ(buffer.GetCapacity(), 36u);
    buffer.Append("!", 1);
    // The full buffer needs 37, and half again is more: 36 + 18 = 54.
    EXPECT_EQ(buffer.GetCapacity(), 54u);
    EXPECT_EQ(Text(buffer), "0123456789abcdefghijklmnopqrstuvwxyz!");
}

TEST(ByteBufferTest, GrowthOfAHugeCapacityDoesNotWrap) {
    // Half again of 3 GiB does not fit in 32 bits: the growth stops at the
    // largest size instead of wrapping to a small one.
    EXPECT_EQ(ByteBuffer::GrownCapacity(0xC0000000u, 0xC0000001u), 0xFFFFFFFFu);
    EXPECT_EQ(ByteBuffer::GrownCapacity(0, 1), 10u);
    EXPECT_EQ(ByteBuffer::GrownCapacity(10, 11), 15u);
    EXPECT_EQ(ByteBuffer::GrownCapacity(15, 16), 22u);
}

TEST(ByteBufferTest, EscapingReplacesOnlyTheFourSpecialCharacters) {
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"a\"b&c<d>e'f", "a&quot;b&amp;c&lt;d&gt;e'f"},
        {"&amp;", "&amp;amp;"},  // no entity is recognised, every '&' is escaped
        {"\x01\t\n\r\x7F", "\x01\t\n\r\x7F"},
        {"\x80\x93\x94\xE9\xFF", "\x80\x93\x94\xE9\xFF"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        ByteBuffer text;
        text.AppendEscapedText(c.in.c_str());
        EXPECT_EQ(Text(text), c.out);
        ByteBuffer bytes;
        // Escaping byte by byte has to give the same text as escaping the whole string.
        for (unsigned char b : c.in) bytes.AppendEscaped(b);
        EXPECT_EQ(Text(bytes), c.out);
    }
}

TEST(ByteBufferTest, BoundedEscapingStopsAtTheLimitOrAtAZero) {
    const char field[8] = {'a', '&', 'b', 'c', 'd', 'e', 'f', 'g'};  // no terminator
    ByteBuffer full;
    // Nothing ends this array but the limit, so reading on to a terminator would run past its end.
    full.AppendEscapedBounded(field, sizeof field);
    EXPECT_EQ(Text(full), "a&amp;bcdefg");
    ByteBuffer cut;
    // The limit counts bytes read, not written: 3 characters in give 7 out.
    cut.AppendEscapedBounded(field, 3);
    EXPECT_EQ(Text(cut), "a&amp;b");
    ByteBuffer early;
    // The zero at index 2 ends the text although the limit allows 5 bytes.
    early.AppendEscapedBounded("ab\0cd", 5);
    EXPECT_EQ(Text(early), "ab");
}

TEST(ByteBufferTest, HexIsTwoUppercaseDigitsPerByteHighHalfFirst) {
    ByteBuffer buffer;
    const unsigned char bytes[] = {0x0A, 0xF3};
    buffer.AppendHex(bytes, 2);
    EXPECT_EQ(Text(buffer), "0AF3");
    const unsigned char all[] = {0x00, 0x01, 0x10, 0x7F, 0x80, 0x9A, 0xFF};
    // Adds to the four digits already there; 0x00 and 0x01 show that leading zeros are kept.
    buffer.AppendHex(all, sizeof all);
    EXPECT_EQ(Text(buffer), "0AF30001107F809AFF");
}

TEST(ByteBufferTest, PlainAppendsKeepEveryByte) {
    ByteBuffer buffer;
    buffer.AppendText("<a&b>");
    // The length is given, so the zero byte is stored like any other and does not end the data.
    buffer.Append("\0z", 2);
    buffer.AppendText("");
    EmitToByteBuffer("\"q\"", 3, &buffer);
    EmitToByteBuffer("ignored", 0, &buffer);
    // The explicit length of 10 (5 + 2 + 3) keeps the expected string from ending at its zero
    // byte. The empty text and the call with length 0 add nothing.
    EXPECT_EQ(Text(buffer), std::string("<a&b>\0z\"q\"", 10));
}

}  // namespace
}  // namespace hs
