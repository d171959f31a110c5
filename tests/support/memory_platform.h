// The platform of the unit tests, the fuzz targets and the benchmarks: the
// system's own (through ForwardingPlatform) with everything a test must
// control replaced.
//
// Always replaced: the clock (a tick count, a cycle counter and a date the
// test sets, unless `realClock`; sleeps recorded and added to both counters,
// never waited), the error box and the
// browser (recorded), the user name, and, when given, the paths of the
// module, the executable and the temporary folder and any embedded resource.
// Whole-file reads are recorded with the bytes they returned, and the
// diagnostics' lines are always wanted and kept. A fuzz target
// that runs for hours turns the records off (`recordCalls`).
//
// With `inMemory` set, files, pages, folders, keys and identifiers never
// reach the system either: a file is an entry of `files` (path -> bytes),
// the key store and the application-data folders cannot be had, and every
// UUID is the same. A mapped or read file is then an exact-size heap copy of
// the stored bytes, so that AddressSanitizer reports any read past its end
// (a real mapping would hide it up to the end of the page).
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "tests/support/forwarding_platform.h"

namespace hs::test {

// A test's own object standing in for a handle of the platform interface.
template <class Handle, class T>
Handle AsHandle(T* object) {
    return reinterpret_cast<Handle>(object);
}

class MemoryPlatform : public ForwardingPlatform {
public:
    // Whether sleeps, boxes, URLs and whole-file reads are kept.
    bool recordCalls = true;

    // --- clock ---
    std::uint32_t tick = 1000;
    bool realClock = false;  // the system's counters and date instead of these
    std::uint64_t cycles = 0;
    std::uint64_t cyclesPerMs = 3000000;  // a 3 GHz processor
    bool cycleCounterWorks = true;
    SystemTimeUtc utc{2007, 3, 1, 5, 14, 7, 9, 0};
    std::vector<std::uint32_t> sleeps;

    std::uint32_t TickCount() override {
        return realClock ? ForwardingPlatform::TickCount() : tick;
    }
    void Sleep(std::uint32_t ms) override {
        if (recordCalls) sleeps.push_back(ms);
        tick += ms;
        cycles += cyclesPerMs * ms;
    }
    SystemTimeUtc CurrentTimeUtc() override {
        return realClock ? ForwardingPlatform::CurrentTimeUtc() : utc;
    }
    bool ReadCycleCounter(std::uint64_t* value) override {
        if (realClock) return ForwardingPlatform::ReadCycleCounter(value);
        if (!cycleCounterWorks) return false;
        *value = cycles;
        return true;
    }

    // --- error box, browser ---
    struct Box {
        std::string text;
        std::string caption;
    };
    std::vector<Box> boxes;
    bool echoBoxes = false;  // also printed on the standard error
    void ShowErrorBox(const char* text, const char* caption) override {
        if (recordCalls) boxes.push_back({text, caption});
        if (echoBoxes) std::fprintf(stderr, "error box: %s: %s\n", caption, text);
    }
    std::vector<std::string> urls;
    bool browserStarts = true;  // false: OpenUrl fails, with errorText as its reason
    bool OpenUrl(const char* url) override {
        if (recordCalls) urls.push_back(url ? url : "");
        return browserStarts;
    }

    // --- diagnostics: always wanted, each line kept ---
    std::vector<std::string> diagnostics;
    std::string errorText;  // the system's error text when not empty
    bool DiagnosticsWanted() override { return true; }
    void WriteDiagnostic(const char* line) override {
        if (recordCalls) diagnostics.push_back(line);
    }
    void LastErrorText(char* out, std::size_t size) override {
        if (errorText.empty()) return ForwardingPlatform::LastErrorText(out, size);
        if (size) out[0] = '\0';
        CopyOut(errorText, out, size);
    }

    // --- identity and paths; empty strings use the system's ---
    std::string userName = "player";
    bool UserName(char* out, std::size_t size) override { return CopyOut(userName, out, size); }
    std::string modulePath;
    std::string executablePath;
    std::string tempFolder;  // with a trailing separator
    bool ModulePath(ModuleHandle module, char* out, std::size_t size) override {
        if (modulePath.empty()) return ForwardingPlatform::ModulePath(module, out, size);
        return CopyOut(modulePath, out, size);
    }
    bool ExecutablePath(char* out, std::size_t size) override {
        if (executablePath.empty()) return ForwardingPlatform::ExecutablePath(out, size);
        return CopyOut(executablePath, out, size);
    }
    bool TempFolder(char* out, std::size_t size) override {
        if (tempFolder.empty()) return ForwardingPlatform::TempFolder(out, size);
        return CopyOut(tempFolder, out, size);
    }

    // --- whole-file reads: each one is recorded with the bytes it returned ---
    struct WholeRead {
        std::string path;
        std::uint32_t maxSize;
        std::size_t bytes;  // 0 when refused
    };
    std::vector<WholeRead> wholeReads;
    bool ReadWholeFile(const char* path, std::uint32_t maxSize, FileBuffer* out) override {
        const bool read = inMemory ? ReadStored(path, maxSize, out)
                                   : ForwardingPlatform::ReadWholeFile(path, maxSize, out);
        if (recordCalls) wholeReads.push_back({path, maxSize, out->Size()});
        return read;
    }

    // --- resources: entries here replace the embedded ones, names in any
    // case; hidden names are reported missing ---
    std::map<std::string, std::string> resources;  // upper-case name -> bytes
    std::vector<std::string> hiddenResources;      // upper-case names
    ResourceHandle LoadResource(ModuleHandle module, const char* name, const void** data,
                                std::uint32_t* size) override {
        const std::string upper = Upper(name);
        for (const auto& hidden : hiddenResources)
            if (hidden == upper) return nullptr;
        auto it = resources.find(upper);
        if (it == resources.end()) return ForwardingPlatform::LoadResource(module, name, data, size);
        *data = it->second.data();
        *size = static_cast<std::uint32_t>(it->second.size());
        return AsHandle<ResourceHandle>(&it->second);
    }
    void FreeResource(ResourceHandle resource) override {
        for (auto& entry : resources)
            if (AsHandle<ResourceHandle>(&entry.second) == resource) return;
        ForwardingPlatform::FreeResource(resource);
    }

    // --- everything in memory ---
    bool inMemory = false;
    std::map<std::string, std::string> files;  // path -> content

    bool MapFile(const char* path, bool writable, FileMapping* out) override {
        if (!inMemory) return ForwardingPlatform::MapFile(path, writable, out);
        *out = FileMapping{};
        auto it = files.find(path);
        if (it == files.end() || it->second.empty()) return false;
        void* view = std::malloc(it->second.size());
        if (!view) return false;
        std::memcpy(view, it->second.data(), it->second.size());
        out->file = AsHandle<FileHandle>(&it->second);  // written back on unmap
        out->mapping = static_cast<MappingHandle>(view);
        out->view = view;
        out->size = static_cast<std::uint32_t>(it->second.size());
        return true;
    }
    void UnmapFile(FileMapping* m) override {
        if (!inMemory) return ForwardingPlatform::UnmapFile(m);
        if (m->view && m->file)
            reinterpret_cast<std::string*>(m->file)->assign(static_cast<char*>(m->view), m->size);
        std::free(m->view);
        *m = FileMapping{};
    }
    FileHandle CreateFileForWrite(const char* path) override {
        if (!inMemory) return ForwardingPlatform::CreateFileForWrite(path);
        return AsHandle<FileHandle>(new OpenFile{path, {}, 0});
    }
    FileHandle CreatePageFile(const char* path) override {
        if (!inMemory) return ForwardingPlatform::CreatePageFile(path);
        return CreateFileForWrite(path);
    }
    bool WriteFile(FileHandle file, const void* data, std::uint32_t size) override {
        if (!inMemory) return ForwardingPlatform::WriteFile(file, data, size);
        auto* f = reinterpret_cast<OpenFile*>(file);
        if (f->bytes.size() < std::size_t{f->position} + size)
            f->bytes.resize(std::size_t{f->position} + size);
        if (size) std::memcpy(&f->bytes[f->position], data, size);
        f->position += size;
        return true;
    }
    bool SeekFile(FileHandle file, std::uint32_t offset) override {
        if (!inMemory) return ForwardingPlatform::SeekFile(file, offset);
        auto* f = reinterpret_cast<OpenFile*>(file);
        if (f->bytes.size() < offset) f->bytes.resize(offset);
        f->position = offset;
        return true;
    }
    bool FlushFile(FileHandle file) override {
        return inMemory || ForwardingPlatform::FlushFile(file);
    }
    bool CloseFile(FileHandle file) override {
        if (!inMemory) return ForwardingPlatform::CloseFile(file);
        auto* f = reinterpret_cast<OpenFile*>(file);
        files[f->path] = std::move(f->bytes);
        delete f;
        return true;
    }
    bool RenameOver(const char* from, const char* to) override {
        if (!inMemory) return ForwardingPlatform::RenameOver(from, to);
        auto it = files.find(from);
        if (it == files.end()) return false;
        std::string bytes = std::move(it->second);
        files.erase(it);
        files[to] = std::move(bytes);
        return true;
    }
    bool RemoveFile(const char* path) override {
        if (!inMemory) return ForwardingPlatform::RemoveFile(path);
        return files.erase(path) != 0;
    }
    // A stored file of the name in its case, else the one stored in the same
    // folder whose last part matches in another case.
    NameMatch FindFileName(const char* path, char* out, std::size_t size) override {
        if (!inMemory) return ForwardingPlatform::FindFileName(path, out, size);
        if (files.count(path)) return CopyOut(path, out, size) ? NameMatch::Found : NameMatch::Missing;
        const std::string wanted = path;
        const std::size_t cut = wanted.find_last_of("/\\") + 1;  // 0 without a folder
        const std::string* match = nullptr;
        int matches = 0;
        for (const auto& file : files) {
            const std::string& name = file.first;
            if (name.size() == wanted.size() && name.compare(0, cut, wanted, 0, cut) == 0 &&
                name.find_first_of("/\\", cut) == std::string::npos &&
                Upper(name.c_str() + cut) == Upper(wanted.c_str() + cut))
                match = &name, ++matches;
        }
        if (matches > 1) return NameMatch::Ambiguous;
        return matches == 1 && CopyOut(*match, out, size) ? NameMatch::Found : NameMatch::Missing;
    }
    bool GetAppDataFolder(AppDataFolder which, char* out) override {
        return !inMemory && ForwardingPlatform::GetAppDataFolder(which, out);
    }
    bool CreateFolder(const char* path) override {
        return !inMemory && ForwardingPlatform::CreateFolder(path);
    }
    KeyHandle OpenMachineKey(const char* path) override {
        return inMemory ? nullptr : ForwardingPlatform::OpenMachineKey(path);
    }
    KeyHandle CreateUserKey(const char* path) override {
        return inMemory ? nullptr : ForwardingPlatform::CreateUserKey(path);
    }
    bool NewUuid(unsigned char* out) override {
        if (!inMemory) return ForwardingPlatform::NewUuid(out);
        for (int i = 0; i < 16; ++i) out[i] = static_cast<unsigned char>(i * 17);
        return true;
    }

    static std::string Upper(const char* s) {
        std::string out(s ? s : "");
        for (char& c : out)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        return out;
    }

private:
    struct OpenFile {
        std::string path;
        std::string bytes;
        std::uint32_t position = 0;
    };

    bool ReadStored(const char* path, std::uint32_t maxSize, FileBuffer* out) {
        out->Clear();
        auto it = files.find(path);
        if (it == files.end() || it->second.empty() || it->second.size() > maxSize) return false;
        unsigned char* bytes = out->Allocate(static_cast<std::uint32_t>(it->second.size()));
        if (!bytes) return false;
        std::memcpy(bytes, it->second.data(), it->second.size());
        return true;
    }
    static bool CopyOut(const std::string& s, char* out, std::size_t size) {
        if (s.size() + 1 > size) return false;
        std::memcpy(out, s.c_str(), s.size() + 1);
        return true;
    }
};

// Installs a MemoryPlatform for the lifetime of the object.
class ScopedMemoryPlatform {
public:
    ScopedMemoryPlatform() { previous_ = SetPlatform(&fake); }
    ~ScopedMemoryPlatform() { SetPlatform(previous_); }
    ScopedMemoryPlatform(const ScopedMemoryPlatform&) = delete;
    ScopedMemoryPlatform& operator=(const ScopedMemoryPlatform&) = delete;
    MemoryPlatform fake;

private:
    Platform* previous_ = nullptr;
};

}  // namespace hs::test
