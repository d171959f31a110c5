#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"
#include "score/atomic_file_writer.h"

namespace hs {
namespace {

TEST(TemporaryPathForTest, ReplacesTheExtensionOfTheLastPart) {
    struct Case {
        std::string path, temporary;
    };
    const Case cases[] = {
        {"/a/b/HScoreDll.sav", "/a/b/HScoreDll.tmp"},
        {"/a/b/HScoreDll_x.y.sav", "/a/b/HScoreDll_x.y.tmp"},
        {"C:\\data.d\\HScoreDll_null.sav", "C:\\data.d\\HScoreDll_null.tmp"},
        {"/a.b/noext", "/a.b/noext.tmp"},
        {"/a/name.tmp", "/a/name.tmp.tmp"},
        {std::string(255, 'p') + ".sav", std::string(255, 'p') + ".tmp"},  // same length
    };
    for (const Case& c : cases) {
        char out[kMaxPath];
        ASSERT_TRUE(TemporaryPathFor(c.path.c_str(), out)) << c.path;
        EXPECT_EQ(out, c.temporary);
    }
    char out[kMaxPath];
    EXPECT_FALSE(TemporaryPathFor(std::string(256, 'p').c_str(), out));
}

}  // namespace
}  // namespace hs
