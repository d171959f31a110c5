/*
 * Checks when a file's bytes are accepted. The first test drives FileBytes::Read alone over a
 * table of good and refused paths. The others call ReadVerifiedFile, which fills the same
 * FileBytes but also needs a companion, named path plus ".crc", that holds the checksum of the
 * contents. Each test works in its own scratch folder, and each table case reads into a new
 * FileBytes, so no bytes carry over between cases.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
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
    // A plain blocking open of a pipe for reading waits for a writer, and none comes here, so a
    // reader that did not rule pipes out would hang the test instead of failing it.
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
        // A refusal must also leave Size() at 0, because the text is then compared with "".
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
    // The checksum of "abc" is 0x00018823, so its lowest byte, 0x23, comes first. The lengths are
    // passed because the bytes contain zeros: without them the big-endian value would end at once
    // and become "", which means no companion.
    const Case cases[] = {
        {"little-endian checksum", std::string("\x23\x88\x01\x00", 4), true},
        {"big-endian checksum", std::string("\x00\x01\x88\x23", 4), false},
        {"3 bytes", std::string("\x23\x88\x01", 3), false},
        {"5 bytes", std::string("\x23\x88\x01\x00\x00", 5), false},
        {"no companion", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Drops the previous case's companion, which a case that writes none would otherwise still
        // find.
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
    // Levels of 200 characters up to a file of kMaxPath - 3 characters, whose
    // companion's name (+ ".crc") passes kMaxPath - 1.
    const std::size_t length = kMaxPath - 3 - scratch.Path().string().size() - 1;
    // Each pass adds 201 characters, and the strict comparison leaves at least one for the file
    // name. For a length of 500 the loop stops at 402 and the last part gets 98.
    std::string name;
    while (name.size() + 201 < length) name += std::string(200, 'n') + "/";
    name += std::string(length - name.size(), 'n');
    const std::string path = scratch.Write(name, "x=y");
    ASSERT_GT(path.size() + 4, kMaxPath - 1);
    // Its companion exists, written from its own folder: no absolute path
    // that long can be opened.
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(std::filesystem::path(path).parent_path());
    std::ofstream(std::filesystem::path(path).filename().string() + ".crc", std::ios::binary)
        << test::LittleEndian32(test::ReferenceChecksum("x=y"));
    std::filesystem::current_path(before);
    FileBytes file;
    // The companion holds the right checksum, so the refusal has to come from the path length.
    EXPECT_FALSE(ReadVerifiedFile(file, path.c_str(), kMaxSettingsFileSize));
}

}  // namespace
}  // namespace hs
