// A fixture for the pages: a fake platform that records the page files the
// library creates and the URLs it asks to open (never a real browser), with
// the temporary folder in a scratch folder; the table, the settings and the
// name print callback are restored afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "frame/resource_store.h"
#include "frame/settings.h"
#include "frame/text_copy.h"
#include "report/byte_buffer.h"
#include "report/name_print_callback.h"
#include "report/page_data.h"
#include "report/template_expander.h"
#include "score/hscore_table.h"
#include "scratch_folder.h"
#include "tests/support/game_settings.h"
#include "tests/support/memory_platform.h"

namespace hs::test {

class PagePlatform : public MemoryPlatform {
public:
    // Every path CreatePageFile was given. With `pageFileRedirect` set the
    // file is created there instead (for paths of another system).
    std::vector<std::string> pageFiles;
    std::string pageFileRedirect;
    FileHandle CreatePageFile(const char* path) override {
        pageFiles.push_back(path);
        return MemoryPlatform::CreatePageFile(pageFileRedirect.empty() ? path
                                                                     : pageFileRedirect.c_str());
    }

    std::vector<std::string> openedUrls;
    bool OpenUrl(const char* url) override {
        openedUrls.push_back(url);
        return MemoryPlatform::OpenUrl(url);
    }
};

class PageTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = SetPlatform(&fake);
        savedSettings_ = Settings();
        savedCallback_ = GetNamePrintCallback();
        SetNamePrintCallback(nullptr);
        fake.tempFolder = scratch.Path().string() + "/";
        fake.modulePath = "/opt/games/demo/libHScoreDll.so";
        Table().Destroy();
        test::UseGameSettings(test::GameSettings{});
    }
    void TearDown() override {
        Table().Destroy();
        SetNamePrintCallback(savedCallback_);
        Settings() = savedSettings_;
        SetPlatform(previous_);
    }

    // A table of `modes` x `ranks` slots named "nobody", all scores 0.
    void BuildTable(std::uint32_t ranks, std::uint32_t modes) {
        Table().Build(ranks, modes, "nobody");
        ASSERT_TRUE(Table().HasSlots());
    }
    void Fill(std::uint32_t mode, std::uint32_t rank, std::int32_t score, const char* name) {
        HScoreEntry* slot = Table().Slot(mode, rank);
        ASSERT_NE(slot, nullptr);
        WriteScore(*slot, score);
        CopyField(slot->Fixed.Name, kEntryTextSize, name);
    }

    // The embedded template `name`, expanded with `table` and `page`.
    static std::string Expanded(const char* name, const PlaceholderRow* table,
                                std::uint32_t rows, PageData& page) {
        ResourceBlock block;
        EXPECT_TRUE(LoadVerifiedResource(block, name)) << name;
        ByteBuffer out;
        TemplateExpander().Expand(block.Data(), static_cast<int>(block.Size()), EmitToByteBuffer,
                                  &out, table, rows, &page);
        return std::string(reinterpret_cast<const char*>(out.GetData()), out.GetSize());
    }

    std::string PagePath() const { return scratch / "kr_hscore.html"; }
    bool PageWritten() const { return std::filesystem::exists(PagePath()); }
    std::string PageText() const { return ReadAll(PagePath()); }
    static std::string ReadAll(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    PagePlatform fake;
    ScratchFolder scratch;

private:
    Platform* previous_ = nullptr;
    HScoreSettings savedSettings_{};
    NamePrintCallback savedCallback_ = nullptr;
};

// Number of non-overlapping occurrences of `what` in `text`.
inline std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos;
         at = text.find(what, at + what.size()))
        ++n;
    return n;
}

}  // namespace hs::test
