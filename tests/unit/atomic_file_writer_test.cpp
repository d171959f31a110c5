#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"
#include "score/atomic_file_writer.h"

namespace hs {
namespace {

// The process id and the call number make the name of each save its own.
TEST(TemporaryPathForTest, ReplacesTheExtensionOfTheLastPartByTheCallsOwnName) {
    struct Case {
        std::string path;
        std::uint32_t process, call;
        std::string temporary;
    };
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
    EXPECT_FALSE(TemporaryPathFor((longest + "p.sav").c_str(), 1, 2, out));
}

}  // namespace
}  // namespace hs
