#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "frame/file_bytes.h"
#include "frame/settings.h"
#include "scratch_folder.h"

namespace hs {
namespace {

TEST(FileBytesTest, ReadsOnlyWholeRegularFilesWithinTheLimit) {
    test::ScratchFolder scratch;
    const std::string four = scratch.Write("four", "abcd");
    const std::string empty = scratch.Write("empty", "");
    const std::string pipe = scratch / "pipe";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // A sparse file of 4 GiB - 1 bytes: refused by its size, not read.
    const std::string huge = scratch.Write("huge", "");
    ASSERT_EQ(truncate(huge.c_str(), 0xFFFFFFFFll), 0);
    struct Case {
        const char* what;
        std::string path;
        std::uint32_t maxSize;
        const char* content;  // nullptr: refused
    } const cases[] = {
        {"at the limit", four, 4, "abcd"},
        {"one byte over the limit", four, 3, nullptr},
        {"missing", scratch / "missing", 100, nullptr},
        {"empty", empty, 100, nullptr},
        {"a pipe", pipe, 100, nullptr},
        {"a folder", scratch.Path().string(), 100, nullptr},
        {"sparse 4 GiB", huge, 1u << 30, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FileBytes file;
        ASSERT_EQ(file.Read(c.path.c_str(), c.maxSize), c.content != nullptr);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.Data()), file.Size()),
                  c.content ? c.content : "");
    }
}

TEST(ReadVerifiedFileTest, AcceptsOnlyAValidLittleEndianCompanion) {
    test::ScratchFolder scratch;
    const std::string text = "abc";
    std::string path = scratch.Write("f.ini", text);
    struct Case {
        const char* what;
        std::string companion;  // "" writes none
        bool verified;
    };
    const Case cases[] = {
        {"little-endian checksum", std::string("\x23\x88\x01\x00", 4), true},
        {"big-endian checksum", std::string("\x00\x01\x88\x23", 4), false},
        {"3 bytes", std::string("\x23\x88\x01", 3), false},
        {"5 bytes", std::string("\x23\x88\x01\x00\x00", 5), false},
        {"no companion", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(path + ".crc");
        if (!c.companion.empty()) scratch.Write("f.ini.crc", c.companion);
        FileBytes file;
        EXPECT_EQ(ReadVerifiedFile(file, path.c_str(), kMaxSettingsFileSize), c.verified);
        EXPECT_EQ(!file.Empty(), c.verified);
        EXPECT_EQ(std::filesystem::exists(path + ".crc"), !c.companion.empty());
    }
}

TEST(ReadVerifiedFileTest, EmptyFileIsNeverVerified) {
    test::ScratchFolder scratch;
    std::string path = scratch.WriteSigned("empty.ini", "");
    FileBytes file;
    EXPECT_FALSE(ReadVerifiedFile(file, path.c_str(), kMaxSettingsFileSize));
}

TEST(ReadVerifiedFileTest, PathWhoseCompanionWouldNotFitIsNotVerified) {
    test::ScratchFolder scratch;
    std::string name(200, 'n');  // folder + name + ".crc" passes 259 characters
    std::string path = scratch.WriteSigned(name.substr(0, 100) + "/" + name.substr(0, 150), "x=y");
    ASSERT_GT(path.size() + 4, 259u);
    FileBytes file;
    EXPECT_FALSE(ReadVerifiedFile(file, path.c_str(), kMaxSettingsFileSize));
}

}  // namespace
}  // namespace hs
