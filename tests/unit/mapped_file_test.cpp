#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "frame/mapped_file.h"
#include "scratch_folder.h"

namespace hs {
namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(MappedFileTest, MapsTheWholeFileAndReopens) {
    test::ScratchFolder scratch;
    std::string first = scratch.Write("a.bin", "first file");
    std::string second = scratch.Write("b.bin", "the second");
    MappedFile file;
    ASSERT_TRUE(file.Open(first.c_str(), MappedFile::ModeRead));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.Data()), file.Size()), "first file");
    ASSERT_TRUE(file.Open(second.c_str(), MappedFile::ModeRead));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.Data()), file.Size()), "the second");
    file.Close();
    file.Close();
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.Size(), 0u);
}

TEST(MappedFileTest, MissingAndEmptyFilesDoNotOpen) {
    test::ScratchFolder scratch;
    std::string empty = scratch.Write("empty.bin", "");
    MappedFile file;
    EXPECT_FALSE(file.Open(empty.c_str(), MappedFile::ModeRead));
    EXPECT_FALSE(file.IsOpen());
    EXPECT_FALSE(file.Open((scratch / "missing.bin").c_str(), MappedFile::ModeRead));
    EXPECT_FALSE(std::filesystem::exists(scratch / "missing.bin"));
}

TEST(MappedFileTest, WritesThroughAReadWriteViewReachTheFile) {
    test::ScratchFolder scratch;
    std::string path = scratch.Write("rw.bin", "abcdef");
    {
        MappedFile file;
        ASSERT_TRUE(file.Open(path.c_str(), MappedFile::ModeReadWrite));
        file.MutableData()[0] = 'X';
        file.MutableData()[5] = 'Y';
    }
    EXPECT_EQ(ReadAll(path), "XbcdeY");
}

TEST(OpenVerifiedFileTest, AcceptsOnlyAValidLittleEndianCompanion) {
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
        MappedFile file;
        EXPECT_EQ(OpenVerifiedFile(file, path.c_str()), c.verified);
        EXPECT_EQ(file.IsOpen(), c.verified);
        EXPECT_EQ(std::filesystem::exists(path + ".crc"), !c.companion.empty());
    }
}

TEST(OpenVerifiedFileTest, EmptyFileIsNeverVerified) {
    test::ScratchFolder scratch;
    std::string path = scratch.WriteSigned("empty.ini", "");
    MappedFile file;
    EXPECT_FALSE(OpenVerifiedFile(file, path.c_str()));
}

TEST(OpenVerifiedFileTest, PathWhoseCompanionWouldNotFitIsNotVerified) {
    test::ScratchFolder scratch;
    std::string name(200, 'n');  // folder + name + ".crc" passes 259 characters
    std::string path = scratch.WriteSigned(name.substr(0, 100) + "/" + name.substr(0, 150), "x=y");
    ASSERT_GT(path.size() + 4, 259u);
    MappedFile file;
    EXPECT_FALSE(OpenVerifiedFile(file, path.c_str()));
}

}  // namespace
}  // namespace hs
