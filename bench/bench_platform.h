// The platform the benchmarks run the library on: the real Linux one, with
// the host's executable path given by the benchmark, the library's own file
// pointing at the built shared library, a tick count the benchmark can set,
// and no browser, no sleeps, and no files outside the scratch folder.
#pragma once

#include <cstdint>
#include <string>

#include "platform/posix/posix_platform.h"

namespace hs::bench {

class BenchPlatform : public posix::PosixPlatform {
public:
    std::string executablePath;  // empty: the real one
    std::string libraryPath;     // the file checksummed as the library's own
    std::string tempFolder;      // where pages are written, with a trailing '/'
    // When set, the tick count the library reads; else the real one.
    bool fixedTicks = false;
    std::uint32_t tick = 0;

    bool ExecutablePath(char* out, std::size_t size) override;
    bool ModulePath(ModuleHandle module, char* out, std::size_t size) override;
    bool TempFolder(char* out, std::size_t size) override;
    void OpenUrl(const char*) override {}
    void Sleep(std::uint32_t) override {}
    void ShowErrorBox(const char* text, const char* caption) override;
    std::uint32_t TickCount() override;
};

// Installs the benchmarks' platform once, with the settings of a game whose
// storage folder, current folder, per-user store and page folder are all in
// the scratch folder, and returns it.
BenchPlatform& UseBenchPlatform();

}  // namespace hs::bench
