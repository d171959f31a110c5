// A fixture for the report, the packet and the send: a fake platform with an
// in-memory per-user key store, a page folder in a scratch folder and a
// recorder for the URLs the library asks to open; the table, the current
// game and the settings are restored afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "frame/resource_store.h"
#include "frame/settings.h"
#include "frame/text_copy.h"
#include "report/byte_buffer.h"
#include "report/page_data.h"
#include "report/score_report.h"
#include "score/current_game.h"
#include "score/hscore_table.h"
#include "scratch_folder.h"
#include "tests/support/memory_platform.h"

namespace hs::test {

class ReportPlatform : public MemoryPlatform {
public:
    // --- per-user key store: value name (lower case) -> (type, bytes) of
    // the one key the library opens below the user's root ---
    std::map<std::string, std::pair<ValueType, std::string>> userValues;
    // Recorded without growing anything after the first call, so that a
    // test can count the blocks a send leaves behind.
    int userKeyOpens = 0;
    KeyHandle UserKey() { return AsHandle<KeyHandle>(&userValues); }
    std::string lastUserKey;
    KeyHandle CreateUserKey(const char* path) override {
        ++userKeyOpens;
        lastUserKey = path;
        return UserKey();
    }
    bool QueryValue(KeyHandle key, const char* name, ValueType* type, void* data,
                    std::uint32_t* size) override {
        if (key != UserKey()) return MemoryPlatform::QueryValue(key, name, type, data, size);
        auto it = userValues.find(Lower(name));
        if (it == userValues.end()) return false;
        const std::string& bytes = it->second.second;
        if (data != nullptr) {
            if (bytes.size() > *size) return false;
            std::memcpy(data, bytes.data(), bytes.size());
        }
        *type = it->second.first;
        *size = static_cast<std::uint32_t>(bytes.size());
        return true;
    }
    bool SetValue(KeyHandle key, const char* name, ValueType type, const void* data,
                  std::uint32_t size) override {
        if (key != UserKey()) return MemoryPlatform::SetValue(key, name, type, data, size);
        userValues[Lower(name)] = {type, std::string(static_cast<const char*>(data), size)};
        return true;
    }
    void CloseKey(KeyHandle key) override {
        if (key != UserKey()) MemoryPlatform::CloseKey(key);
    }

    // --- pages ---
    std::string tempFolder;  // with a trailing separator
    std::vector<std::string> openedUrls;
    bool TempFolder(char* out, std::size_t size) override {
        if (tempFolder.size() + 1 > size) return false;
        std::memcpy(out, tempFolder.c_str(), tempFolder.size() + 1);
        return true;
    }
    bool OpenUrl(const char* url) override {
        openedUrls.push_back(url);
        return true;
    }
    // Page files created and not yet closed.
    std::vector<FileHandle> openPageFiles;
    FileHandle CreatePageFile(const char* path) override {
        FileHandle file = MemoryPlatform::CreatePageFile(path);
        if (file) openPageFiles.push_back(file);
        return file;
    }
    bool CloseFile(FileHandle file) override {
        for (auto it = openPageFiles.begin(); it != openPageFiles.end(); ++it)
            if (*it == file) {
                openPageFiles.erase(it);
                break;
            }
        return MemoryPlatform::CloseFile(file);
    }

    // --- digest ---
    bool md5Fails = false;
    bool Md5(const void* data, std::size_t size, unsigned char digest[16]) override {
        if (md5Fails) return false;
        return MemoryPlatform::Md5(data, size, digest);
    }

    // The machine identifier every report of a test carries: 00 11 ... FF.
    void StoreMachineId() {
        std::string id;
        for (int i = 0; i < 16; ++i) id += static_cast<char>(i * 0x11);
        userValues["dataid"] = {kValueBinary, id};
    }

    static std::string Lower(const char* s) {
        std::string out(s ? s : "");
        for (char& c : out)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return out;
    }
};

class ReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = SetPlatform(&fake);
        savedSettings_ = Settings();
        fake.tempFolder = scratch.Path().string() + "/";
        fake.StoreMachineId();
        Table().Destroy();
        CurrentGame() = HScoreEntry{};
    }
    void TearDown() override {
        Table().Destroy();
        CurrentGame() = HScoreEntry{};
        Settings() = savedSettings_;
        SetPlatform(previous_);
    }

    // A table of `modes` x `ranks` reset slots named "nobody".
    void BuildTable(std::uint32_t ranks, std::uint32_t modes) {
        Table().Build(ranks, modes, "nobody");
        ASSERT_TRUE(Table().HasSlots());
    }
    HScoreEntry& Slot(std::uint32_t mode, std::uint32_t rank) {
        HScoreEntry* slot = Table().Slot(mode, rank);
        EXPECT_NE(slot, nullptr);
        return *slot;
    }

    // The report of the current table, expanded from the embedded template.
    std::string Report() {
        ResourceBlock block;
        EXPECT_TRUE(LoadVerifiedResource(block, kReportTemplateName));
        PageData page;
        ByteBuffer out;
        ExpandReport(block.Data(), block.Size(), page, out);
        return std::string(reinterpret_cast<const char*>(out.GetData()), out.GetSize());
    }

    std::string PagePath() const { return scratch / "kr_hscore.html"; }
    bool PageWritten() const { return std::filesystem::exists(PagePath()); }
    std::string PageText() const {
        std::ifstream in(PagePath(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    ReportPlatform fake;
    ScratchFolder scratch;

private:
    Platform* previous_ = nullptr;
    HScoreSettings savedSettings_{};
};

// The text between the first occurrence of `open` and the following `close`.
inline std::string Between(const std::string& text, const std::string& open,
                           const std::string& close) {
    const std::size_t start = text.find(open);
    if (start == std::string::npos) return "<missing " + open + ">";
    const std::size_t end = text.find(close, start + open.size());
    if (end == std::string::npos) return "<missing " + close + ">";
    return text.substr(start + open.size(), end - start - open.size());
}

}  // namespace hs::test
