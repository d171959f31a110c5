#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "score/image_writer.h"

namespace hs {
namespace {

// Keeps every part it is handed, and refuses the part numbered `refuse`.
struct PartSink final : ImageWriter::Sink {
    std::vector<std::string> parts;
    std::size_t refuse = SIZE_MAX;
    bool Take(const unsigned char* data, std::size_t size) override {
        if (parts.size() == refuse) return false;
        parts.emplace_back(reinterpret_cast<const char*>(data), size);
        return true;
    }
    std::string Joined() const {
        std::string all;
        for (const std::string& part : parts) all += part;
        return all;
    }
};

// Appends of every kind and of sizes below, at and far above the buffer's.
void AppendSample(ImageWriter& out) {
    const std::string text(10'000, 'x');
    out.AppendU32(0x04030201u);
    out.Append("abc", 3);
    out.Append(nullptr, 0);
    out.AppendZeros(0);
    out.AppendZeros(37);
    out.AppendI32(-2);
    for (std::size_t size : {1, 15, 16, 17, 64, 1'000, 10'000}) {
        out.Append(text.data(), size);
        out.AppendU32(static_cast<std::uint32_t>(size));
    }
    out.AppendZeros(5'000);
}

TEST(ImageWriterTest, ABoundedBufferHandsOnTheImageTheWholeWriterHolds) {
    ImageWriter whole;
    AppendSample(whole);
    const std::string image(reinterpret_cast<const char*>(whole.Data()), whole.Size());
    EXPECT_EQ(image.substr(0, 7), std::string("\x01\x02\x03\x04" "abc"));
    EXPECT_TRUE(whole.Flush());  // nothing to hand on

    for (std::size_t buffer : {1, 3, 4, 16, 999, 4'096, 100'000}) {
        SCOPED_TRACE(buffer);
        PartSink sink;
        ImageWriter out(buffer, sink);
        AppendSample(out);
        EXPECT_EQ(out.Size(), image.size());
        EXPECT_LE(out.HeldSize(), buffer);
        ASSERT_TRUE(out.Flush());
        EXPECT_EQ(out.HeldSize(), 0u);
        EXPECT_EQ(sink.Joined(), image);
        for (std::size_t i = 0; i < sink.parts.size(); ++i) {
            // Every part but the last fills the buffer; none is empty.
            EXPECT_EQ(sink.parts[i].size(), i + 1 < sink.parts.size() ? buffer : image.size() - i * buffer);
            EXPECT_FALSE(sink.parts[i].empty());
        }
    }
}

// Once the sink refuses a part nothing more reaches it, and Flush tells.
TEST(ImageWriterTest, AfterARefusedPartTheRestIsDropped) {
    for (std::size_t refuse : {0, 1, 5}) {
        SCOPED_TRACE(refuse);
        PartSink sink;
        sink.refuse = refuse;
        ImageWriter out(1'000, sink);
        AppendSample(out);
        const std::size_t size = out.Size();
        out.Append("more", 4);
        EXPECT_EQ(out.Size(), size + 4);
        EXPECT_FALSE(out.Flush());
        EXPECT_FALSE(out.Flush());
        EXPECT_EQ(sink.parts.size(), refuse);
    }
}

}  // namespace
}  // namespace hs
