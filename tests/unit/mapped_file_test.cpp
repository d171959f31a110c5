/*
 * Checks with small scratch files that MappedFile shows the whole content, takes a second Open
 * without a Close between, refuses what it cannot map, and carries changes made in memory to the
 * file.
 */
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
    // Closing twice must do no harm and leave the object closed with size 0.
    file.Close();
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.Size(), 0u);
}

TEST(MappedFileTest, MissingAndEmptyFilesDoNotOpen) {
    test::ScratchFolder scratch;
    std::string empty = scratch.Write("empty.bin", "");
    MappedFile file;
    // A mapping of length zero is not possible, so an empty file counts as a failed Open.
    EXPECT_FALSE(file.Open(empty.c_str(), MappedFile::ModeRead));
    EXPECT_FALSE(file.IsOpen());
    EXPECT_FALSE(file.Open((scratch / "missing.bin").c_str(), MappedFile::ModeRead));
    EXPECT_FALSE(std::filesystem::exists(scratch / "missing.bin"));
}

TEST(MappedFileTest, WritesThroughAReadWriteViewReachTheFile) {
    test::ScratchFolder scratch;
    std::string path = scratch.Write("rw.bin", "abcdef");
    {
        // The inner scope destroys the mapping before ReadAll looks, so the bytes must arrive
        // without an explicit Close.
        MappedFile file;
        ASSERT_TRUE(file.Open(path.c_str(), MappedFile::ModeReadWrite));
        file.MutableData()[0] = 'X';
        file.MutableData()[5] = 'Y';
    }
    EXPECT_EQ(ReadAll(path), "XbcdeY");
}

}  // namespace
}  // namespace hs
