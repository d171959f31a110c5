// A platform for the fuzz targets: the real Linux one, with the files, the
// key store, the clock and everything that would leave the process replaced
// by memory (the input hooks stay the real in-process ones), so that one input costs no disk access and leaves nothing
// behind.
//
// A mapped or read file is an exact-size heap copy of the stored bytes, so that
// AddressSanitizer reports any read past its end (a real mapping would hide
// it up to the end of the page).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "platform/posix/posix_platform.h"

namespace hs::fuzz {

class MemoryPlatform : public posix::PosixPlatform {
public:
    // path -> content
    std::map<std::string, std::string> files;
    std::uint32_t tick = 100000;

    // --- files ---------------------------------------------------------
    bool MapFile(const char* path, bool /*writable*/, FileMapping* out) override {
        *out = FileMapping{};
        auto it = files.find(path);
        if (it == files.end() || it->second.empty()) return false;
        void* view = std::malloc(it->second.size());
        if (!view) return false;
        std::memcpy(view, it->second.data(), it->second.size());
        out->file = reinterpret_cast<FileHandle>(&it->second);  // written back on unmap when writable
        out->mapping = static_cast<MappingHandle>(view);
        out->view = view;
        out->size = static_cast<std::uint32_t>(it->second.size());
        return true;
    }
    bool ReadWholeFile(const char* path, std::uint32_t maxSize, FileBuffer* out) override {
        out->Clear();
        auto it = files.find(path);
        if (it == files.end() || it->second.empty() || it->second.size() > maxSize) return false;
        unsigned char* bytes = out->Allocate(static_cast<std::uint32_t>(it->second.size()));
        if (!bytes) return false;
        std::memcpy(bytes, it->second.data(), it->second.size());
        return true;
    }
    void UnmapFile(FileMapping* m) override {
        if (m->view && m->file)
            reinterpret_cast<std::string*>(m->file)->assign(static_cast<char*>(m->view), m->size);
        std::free(m->view);
        *m = FileMapping{};
    }

    struct OpenFile {
        std::string path;
        std::string bytes;
        std::uint32_t position = 0;
    };
    FileHandle CreateFileForWrite(const char* path) override {
        return reinterpret_cast<FileHandle>(new OpenFile{path, {}, 0});
    }
    bool WriteFile(FileHandle file, const void* data, std::uint32_t size) override {
        auto* f = reinterpret_cast<OpenFile*>(file);
        if (f->bytes.size() < std::size_t{f->position} + size)
            f->bytes.resize(std::size_t{f->position} + size);
        if (size) std::memcpy(&f->bytes[f->position], data, size);
        f->position += size;
        return true;
    }
    bool SeekFile(FileHandle file, std::uint32_t offset) override {
        auto* f = reinterpret_cast<OpenFile*>(file);
        if (f->bytes.size() < offset) f->bytes.resize(offset);
        f->position = offset;
        return true;
    }
    bool FlushFile(FileHandle) override { return true; }
    bool CloseFile(FileHandle file) override {
        auto* f = reinterpret_cast<OpenFile*>(file);
        files[f->path] = std::move(f->bytes);
        delete f;
        return true;
    }
    bool RenameOver(const char* from, const char* to) override {
        auto it = files.find(from);
        if (it == files.end()) return false;
        std::string bytes = std::move(it->second);
        files.erase(it);
        files[to] = std::move(bytes);
        return true;
    }
    bool RemoveFile(const char* path) override { return files.erase(path) != 0; }

    // --- folders, keys, pages, dialogs -----------------------------------
    bool GetAppDataFolder(AppDataFolder, char*) override { return false; }
    bool CreateFolder(const char*) override { return false; }
    KeyHandle OpenMachineKey(const char*) override { return nullptr; }
    KeyHandle CreateUserKey(const char*) override { return nullptr; }
    void ShowErrorBox(const char*, const char*) override {}
    // The page file of a send or look lands in `files` like any other.
    bool TempFolder(char* out, std::size_t size) override { return Copy("/fuzz/tmp/", out, size); }
    FileHandle CreatePageFile(const char* path) override { return CreateFileForWrite(path); }
    void OpenUrl(const char*) override {}
    bool NewUuid(unsigned char* out) override {
        for (int i = 0; i < 16; ++i) out[i] = static_cast<unsigned char>(i * 17);
        return true;
    }
    bool UserName(char* out, std::size_t size) override {
        static const char kName[] = "fuzz player";
        if (size < sizeof kName) return false;
        std::memcpy(out, kName, sizeof kName);
        return true;
    }
    bool ModulePath(ModuleHandle, char* out, std::size_t size) override {
        return Copy("/fuzz/lib/libHScoreDll.so", out, size);
    }
    bool ExecutablePath(char* out, std::size_t size) override {
        return Copy("/fuzz/bin/game", out, size);
    }

    // --- time: no waiting ------------------------------------------------
    std::uint32_t TickCount() override { return tick; }
    void Sleep(std::uint32_t ms) override { tick += ms; }
    SystemTimeUtc CurrentTimeUtc() override { return SystemTimeUtc{2009, 6, 2, 16, 21, 4, 5, 0}; }
    bool ReadCycleCounter(std::uint64_t* value) override {
        *value = std::uint64_t{tick} * 2000000u;
        return true;
    }

private:
    static bool Copy(const char* text, char* out, std::size_t size) {
        const std::size_t length = std::strlen(text);
        if (length + 1 > size) return false;
        std::memcpy(out, text, length + 1);
        return true;
    }
};

}  // namespace hs::fuzz
