// A fixture for the table and its files: a fake platform whose file
// services can be made to fail, the storage folder in a scratch folder, the
// table and the current game as at library load.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "frame/settings.h"
#include "frame/text_copy.h"
#include "score/activity_monitor.h"
#include "score/current_game.h"
#include "score/hscore_table.h"
#include "scratch_folder.h"
#include "tests/support/memory_platform.h"

namespace hs::test {

// A MemoryPlatform whose file writing can fail at one chosen step, and
// that keeps the steps of the score file's lock and of every file written.
class FaultyFilePlatform : public MemoryPlatform {
public:
    enum class Fault { None, Create, Write, Seek, Flush, Close, Replace };
    Fault fault = Fault::None;
    // Fault::Write lets this many writes through before it fails one.
    std::size_t writesBeforeFault = 0;
    // "lock shared", "lock exclusive", "unlock", "create", "write", "seek",
    // "flush", "close", "replace", each as it is asked for.
    std::vector<std::string> steps;

    FileHandle CreateFileForWrite(const char* path) override {
        steps.push_back("create");
        if (fault == Fault::Create) return nullptr;
        return MemoryPlatform::CreateFileForWrite(path);
    }
    bool WriteFile(FileHandle file, const void* data, std::uint32_t size) override {
        steps.push_back("write");
        if (fault == Fault::Write && writesBeforeFault > 0) {
            --writesBeforeFault;
        } else if (fault == Fault::Write) {  // a short write: half of it reaches the file
            MemoryPlatform::WriteFile(file, data, size / 2);
            return false;
        }
        return MemoryPlatform::WriteFile(file, data, size);
    }
    bool SeekFile(FileHandle file, std::uint32_t offset) override {
        steps.push_back("seek");
        return fault != Fault::Seek && MemoryPlatform::SeekFile(file, offset);
    }
    bool FlushFile(FileHandle file) override {
        steps.push_back("flush");
        return MemoryPlatform::FlushFile(file) && fault != Fault::Flush;
    }
    bool CloseFile(FileHandle file) override {
        steps.push_back("close");
        return MemoryPlatform::CloseFile(file) && fault != Fault::Close;
    }
    bool RenameOver(const char* from, const char* to) override {
        steps.push_back("replace");
        if (fault == Fault::Replace) return false;
        return MemoryPlatform::RenameOver(from, to);
    }
    // Another process holds the score file's lock for longer than any wait.
    bool lockHeldElsewhere = false;
    LockResult TakeFileLock(const char* path, LockKind kind, std::uint32_t timeoutMs,
                            LockHandle* out) override {
        steps.push_back(kind == LockKind::Exclusive ? "lock exclusive" : "lock shared");
        if (!lockHeldElsewhere) return MemoryPlatform::TakeFileLock(path, kind, timeoutMs, out);
        *out = nullptr;
        return LockResult::TimedOut;
    }
    void ReleaseFileLock(LockHandle lock) override {
        if (lock) steps.push_back("unlock");
        MemoryPlatform::ReleaseFileLock(lock);
    }
};

class ScoreStorageTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = SetPlatform(&fake);
        savedSettings_ = Settings();
        CopyText(Settings().StorageFolder, sizeof Settings().StorageFolder,
                 storage.string().c_str());
        Settings().HScoreVer = 1;
        std::filesystem::create_directories(storage);
        fake.executablePath = scratch.Write("bin/game.exe", "MZ the host program");
        fake.modulePath = scratch.Write("bin/HScoreDll.dll", "MZ the library file");
        Table().Destroy();
        CurrentGame() = HScoreEntry{};
    }
    void TearDown() override {
        StopActivityMonitor();
        Table().Destroy();
        CurrentGame() = HScoreEntry{};
        Settings() = savedSettings_;
        SetPlatform(previous_);
    }

    std::string StoredPath(const std::string& name) const { return (storage / name).string(); }
    bool Stored(const std::string& name) const {
        return std::filesystem::exists(storage / name);
    }
    std::string ReadStored(const std::string& name) const {
        std::ifstream in(storage / name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    void WriteStored(const std::string& name, const std::string& bytes) const {
        std::ofstream(storage / name, std::ios::binary | std::ios::trunc) << bytes;
    }
    // The names of the files in the storage folder, sorted, but for the
    // score file's lock file (made once and kept; it holds nothing).
    std::vector<std::string> StoredFiles() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(storage))
            if (e.path().filename() != "HScoreDll.lck")
                names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    FaultyFilePlatform fake;
    ScratchFolder scratch;
    const std::filesystem::path storage = scratch.Path() / "storage";

private:
    Platform* previous_ = nullptr;
    HScoreSettings savedSettings_{};
};

// Little-endian field access on file bytes.
inline std::uint32_t U32At(const std::string& bytes, std::size_t offset) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(bytes[offset + i]);
    return v;
}
inline void PutU32(std::string& bytes, std::size_t offset, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<char>(v >> (8 * i));
}
// Recomputes size and checksum of a file image, so that only the change a
// test made stands between the file and acceptance.
inline std::string Sealed(std::string bytes) {
    PutU32(bytes, 12, static_cast<std::uint32_t>(bytes.size()));
    PutU32(bytes, 8, ReferenceChecksum(bytes.substr(16)));
    return bytes;
}

// The text in a fixed field of 32 bytes, which may lack a terminator.
inline std::string FieldText(const char* field) {
    return std::string(field, FieldLength(field, kEntryTextSize));
}

}  // namespace hs::test
