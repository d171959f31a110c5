// A platform for unit tests: the real Linux one, with the clock, the error
// box, the user name and (optionally) the embedded resources replaced.
#pragma once

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/posix/posix_platform.h"

namespace hs::test {

// A test's own object standing in for a handle of the platform interface.
template <class Handle, class T>
Handle AsHandle(T* object) {
    return reinterpret_cast<Handle>(object);
}

class FakePlatform : public posix::PosixPlatform {
public:
    // --- clock ---
    std::uint32_t tick = 1000;
    std::uint64_t cycles = 0;
    std::uint64_t cyclesPerMs = 3000000;  // a 3 GHz processor
    bool cycleCounterWorks = true;
    SystemTimeUtc utc{2007, 3, 1, 5, 14, 7, 9, 0};
    std::vector<std::uint32_t> sleeps;

    std::uint32_t TickCount() override { return tick; }
    void Sleep(std::uint32_t ms) override {
        sleeps.push_back(ms);
        tick += ms;
        cycles += cyclesPerMs * ms;
    }
    SystemTimeUtc CurrentTimeUtc() override { return utc; }
    bool ReadCycleCounter(std::uint64_t* value) override {
        if (!cycleCounterWorks) return false;
        *value = cycles;
        return true;
    }

    // --- error box ---
    struct Box {
        std::string text;
        std::string caption;
    };
    std::vector<Box> boxes;
    void ShowErrorBox(const char* text, const char* caption) override {
        boxes.push_back({text, caption});
    }

    // --- identity ---
    std::string userName = "player";
    bool UserName(char* out, std::size_t size) override {
        if (userName.size() + 1 > size) return false;
        std::memcpy(out, userName.c_str(), userName.size() + 1);
        return true;
    }
    // Empty strings use the real paths.
    std::string modulePath;
    std::string executablePath;
    bool ModulePath(ModuleHandle module, char* out, std::size_t size) override {
        if (modulePath.empty()) return posix::PosixPlatform::ModulePath(module, out, size);
        return CopyOut(modulePath, out, size);
    }
    bool ExecutablePath(char* out, std::size_t size) override {
        if (executablePath.empty()) return posix::PosixPlatform::ExecutablePath(out, size);
        return CopyOut(executablePath, out, size);
    }

    // --- whole-file reads: each one is recorded with the bytes it returned ---
    struct WholeRead {
        std::string path;
        std::uint32_t maxSize;
        std::size_t bytes;  // 0 when refused
    };
    std::vector<WholeRead> wholeReads;
    bool ReadWholeFile(const char* path, std::uint32_t maxSize, FileBuffer* out) override {
        const bool read = posix::PosixPlatform::ReadWholeFile(path, maxSize, out);
        wholeReads.push_back({path, maxSize, out->Size()});
        return read;
    }

    // --- resources: entries here replace (or hide, when mapped to
    // std::nullopt-like "hidden") the embedded ones; names in any case ---
    std::map<std::string, std::string> resources;  // upper-case name -> bytes
    std::vector<std::string> hiddenResources;      // upper-case names reported missing
    ResourceHandle LoadResource(ModuleHandle module, const char* name, const void** data,
                                std::uint32_t* size) override {
        std::string upper = Upper(name);
        for (const auto& hidden : hiddenResources)
            if (hidden == upper) return nullptr;
        auto it = resources.find(upper);
        if (it == resources.end()) return posix::PosixPlatform::LoadResource(module, name, data, size);
        *data = it->second.data();
        *size = static_cast<std::uint32_t>(it->second.size());
        return AsHandle<ResourceHandle>(&it->second);
    }
    void FreeResource(ResourceHandle resource) override {
        for (auto& entry : resources)
            if (AsHandle<ResourceHandle>(&entry.second) == resource) return;
        posix::PosixPlatform::FreeResource(resource);
    }

    static std::string Upper(const char* s) {
        std::string out(s ? s : "");
        for (char& c : out)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        return out;
    }

private:
    static bool CopyOut(const std::string& s, char* out, std::size_t size) {
        if (s.size() + 1 > size) return false;
        std::memcpy(out, s.c_str(), s.size() + 1);
        return true;
    }
};

// Installs a FakePlatform for the lifetime of the object.
class ScopedFakePlatform {
public:
    ScopedFakePlatform() { previous_ = SetPlatform(&fake); }
    ~ScopedFakePlatform() { SetPlatform(previous_); }
    ScopedFakePlatform(const ScopedFakePlatform&) = delete;
    ScopedFakePlatform& operator=(const ScopedFakePlatform&) = delete;
    FakePlatform fake;

private:
    Platform* previous_ = nullptr;
};

}  // namespace hs::test
