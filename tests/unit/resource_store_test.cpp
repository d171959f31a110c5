/*
 * Checks how resources are found by name and when they count as verified. A lookup fills a block
 * that its owner later releases. Verification compares the resource's checksum with a companion
 * named after it with .CRC added, and a refusal still leaves the bytes in the block.
 */
#include <gtest/gtest.h>

#include <string>

#include "frame/resource_store.h"
#include "scratch_folder.h"
#include "tests/support/memory_platform.h"

namespace hs {
namespace {

TEST(ResourceStoreTest, FindsEmbeddedResourcesIgnoringCase) {
    ResourceStore store;
    ResourceBlock block;
    for (const char* name : {"GlobalConfig.ini", "GLOBALCONFIG.INI", "globalconfig.ini"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(store.Load(block, name));
        std::string text(reinterpret_cast<const char*>(block.Data()), block.Size());
        EXPECT_NE(text.find("GlbCfgPath"), std::string::npos);
    }
    // The block still holds the config text from the loop, so a size of 0 shows that a failed
    // lookup empties it.
    EXPECT_FALSE(store.Load(block, "NoSuchResource.txt"));
    EXPECT_EQ(block.Size(), 0u);
    // Releasing twice must be harmless, here even on a block that is already empty.
    block.Release();
    block.Release();
}

TEST(ResourceStoreTest, GlobalConfigHasNoCompanionSoItNeverVerifies) {
    ResourceBlock block;
    EXPECT_FALSE(LoadVerifiedResource(block, "GlobalConfig.ini"));
    EXPECT_GT(block.Size(), 0u);  // loaded all the same
}

TEST(ResourceStoreTest, VerifiedResourceNeedsAMatchingFourByteCompanion) {
    test::ScopedMemoryPlatform platform;
    const std::string bytes = "<html>page</html>";
    const std::string good = test::LittleEndian32(test::ReferenceChecksum(bytes));
    struct Case {
        const char* what;
        std::string companion;
        bool present;
        bool verified;
    };
    const Case cases[] = {
        {"matching", good, true, true},
        {"one bit off", test::LittleEndian32(test::ReferenceChecksum(bytes) ^ 0x100), true, false},
        {"3 bytes", good.substr(0, 3), true, false},
        {"5 bytes", good + '\0', true, false},
        {"missing", "", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Assigning the whole map drops the companion of the case before; otherwise "missing"
        // would find the 5-byte one.
        platform.fake.resources = {{"PAGE.HTML", bytes}};
        if (c.present) platform.fake.resources["PAGE.HTML.CRC"] = c.companion;
        ResourceBlock block;
        EXPECT_EQ(LoadVerifiedResource(block, "Page.html"), c.verified);
        // The block holds the resource either way; its owner releases it.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.Data()), block.Size()), bytes);
    }
}

}  // namespace
}  // namespace hs
