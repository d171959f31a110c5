/*
 * Checks how a save names its temporary file and which of those files a later cleanup deletes. The
 * name puts the process id and the call number, both in hexadecimal, between the base name and
 * ".tmp". The cleanup test builds names of the same form around the ids of an ended, the current
 * and a running process, so the two functions have to agree on that form.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/platform.h"
#include "score/atomic_file_writer.h"
#include "scratch_folder.h"

namespace hs {
namespace {

// The process id and the call number make the name of each save its own.
TEST(TemporaryPathForTest, ReplacesTheExtensionOfTheLastPartByTheCallsOwnName) {
    struct Case {
        std::string path;
        std::uint32_t process, call;
        std::string temporary;
    };
    // sizeof counts the terminator, so the name has kMaxPath - 9 characters. With the 8 of
    // ".1-2.tmp" and the terminator it fills the buffer exactly.
    const std::string longest(kMaxPath - 1 - sizeof ".1-2.tmp" + 1, 'p');
    const Case cases[] = {
        {"/a/b/HScoreDll.sav", 0x4d2, 7, "/a/b/HScoreDll.4d2-7.tmp"},
        {"/a/b/HScoreDll.sav", 0x4d2, 8, "/a/b/HScoreDll.4d2-8.tmp"},
        {"/a/b/HScoreDll.sav", 0x4d3, 7, "/a/b/HScoreDll.4d3-7.tmp"},
        {"/a/b/HScoreDll_x.y.sav", 0, 0xffffffff, "/a/b/HScoreDll_x.y.0-ffffffff.tmp"},
        {"C:\\data.d\\HScoreDll_null.sav", 1, 2, "C:\\data.d\\HScoreDll_null.1-2.tmp"},
        {"/a.b/noext", 1, 2, "/a.b/noext.1-2.tmp"},
        {"/a/name.tmp", 1, 2, "/a/name.tmp.1-2.tmp"},
        {longest + ".sav", 1, 2, longest + ".1-2.tmp"},  // just fits
    };
    for (const Case& c : cases) {
        char out[kMaxPath];
        ASSERT_TRUE(TemporaryPathFor(c.path.c_str(), c.process, c.call, out)) << c.path;
        EXPECT_EQ(out, c.temporary);
    }
    char out[kMaxPath];
    // One character more would need kMaxPath + 1 bytes: the call reports failure and does not cut
    // the name.
    EXPECT_FALSE(TemporaryPathFor((longest + "p.sav").c_str(), 1, 2, out));
}

// What saves cut short leave goes: the temporary files of processes that
// run no more, and of this process's id (an earlier process's); nothing
// else.
TEST(RemoveLeftTemporariesTest, RemovesTheTemporaryFilesOfEndedProcessesOnly) {
    // A child that exits at once supplies the id of an ended process. It leaves by _exit, so it
    // runs none of the exit handlers inherited from the test program.
    const pid_t child = fork();
    if (child == 0) _exit(0);
    ASSERT_GT(child, 0);
    // Until it is waited for, an ended child still occupies its id, so the wait has to come before
    // the cleanup.
    waitpid(child, nullptr, 0);
    char ended[16], self[16], running[16];
    std::snprintf(ended, sizeof ended, "%x", static_cast<unsigned>(child));
    std::snprintf(self, sizeof self, "%x", static_cast<unsigned>(getpid()));
    // The parent stands for another process that is still running, whose save may be under way.
    std::snprintf(running, sizeof running, "%x", static_cast<unsigned>(getppid()));
    struct Case {
        std::string name;
        bool removed;
    };
    // The files that stay have a running owner, another ending, another base name, or no readable
    // id: "zz" is not hexadecimal, one name lacks the dash, and nine hexadecimal digits exceed 32
    // bits.
    const Case cases[] = {
        {"HScoreDll." + std::string(ended) + "-1.tmp", true},
        {"HScoreDll_g." + std::string(ended) + "-ff.tmp", true},
        {"HScoreDll." + std::string(self) + "-9.tmp", true},
        {"HScoreDll." + std::string(running) + "-3.tmp", false},
        {"HScoreDll.sav", false},
        {"HScoreDll.tmp", false},
        {"HScoreDll.lck", false},
        {"notes." + std::string(ended) + "-1.tmp", false},
        {"HScoreDll.zz-1.tmp", false},
        {"HScoreDll." + std::string(ended) + "1.tmp", false},
        {"HScoreDll.123456789-1.tmp", false},
    };
    test::ScratchFolder scratch;
    for (const Case& c : cases) scratch.Write(c.name, "x");
    RemoveLeftTemporaries(scratch.Path().string().c_str());
    for (const Case& c : cases)
        EXPECT_EQ(std::filesystem::exists(scratch.Path() / c.name), !c.removed) << c.name;
}

}  // namespace
}  // namespace hs
