/*
 * Puts the library under benchmark on a Linux platform whose paths and clock the benchmark can
 * set, and confines its files to the scratch folder. The overrides answer from the object's public
 * fields, and three of them fall back to the real platform when their field is unset. The first
 * call of UseBenchPlatform makes the folders, moves the process into them, installs the platform
 * and fills in the game's settings; later calls return the same object.
 */
#include "bench/bench_platform.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "bench/test_data.h"
#include "frame/settings.h"
#include "frame/text_copy.h"

namespace hs::bench {

namespace {

// Counts the terminating null: a path of 9 characters needs a size of 10. When it does not fit,
// `out` is left untouched.
bool CopyOut(const std::string& s, char* out, std::size_t size) {
    if (s.size() + 1 > size) return false;
    std::memcpy(out, s.c_str(), s.size() + 1);
    return true;
}

}  // namespace

bool BenchPlatform::ExecutablePath(char* out, std::size_t size) {
    if (executablePath.empty()) return posix::PosixPlatform::ExecutablePath(out, size);
    return CopyOut(executablePath, out, size);
}

bool BenchPlatform::ModulePath(ModuleHandle module, char* out, std::size_t size) {
    if (libraryPath.empty()) return posix::PosixPlatform::ModulePath(module, out, size);
    return CopyOut(libraryPath, out, size);
}

// Unlike the two paths above, an empty field has no fallback here: the caller gets an empty string
// and true.
bool BenchPlatform::TempFolder(char* out, std::size_t size) {
    return CopyOut(tempFolder, out, size);
}

void BenchPlatform::ShowErrorBox(const char* text, const char* caption) {
    std::fprintf(stderr, "error box: %s: %s\n", caption, text);
}

std::uint32_t BenchPlatform::TickCount() {
    return fixedTicks ? tick : posix::PosixPlatform::TickCount();
}

BenchPlatform& UseBenchPlatform() {
    static BenchPlatform* platform = nullptr;
    // The pointer is set only after the folders and chdir have succeeded, so a call that throws is
    // tried afresh by the next one.
    if (platform) return *platform;

    const std::string scratch = ScratchFolder();
    namespace fs = std::filesystem;
    fs::create_directories(scratch + "/config");
    fs::create_directories(scratch + "/storage");
    fs::create_directories(scratch + "/pages");
    // The per-user store (the machine identifier) stays in the scratch
    // folder; so does "HScoreDll.ini", which the start of a game reads from
    // the current folder.
    setenv("XDG_CONFIG_HOME", (scratch + "/config").c_str(), 1);
    setenv("XDG_CONFIG_DIRS", (scratch + "/config").c_str(), 1);
    if (chdir(scratch.c_str()) != 0) throw std::runtime_error("cannot enter " + scratch);

    // Never deleted, so the installed pointer stays good until the process ends.
    platform = new BenchPlatform;
    platform->libraryPath = HSCORE_BENCH_LIBRARY_FILE;
    platform->tempFolder = scratch + "/pages/";
    SetPlatform(platform);

    HScoreSettings& s = Settings();
    CopyText(s.GName, sizeof s.GName, "BenchGame");
    CopyText(s.GameVer, sizeof s.GameVer, "1.0");
    CopyText(s.DMark, sizeof s.DMark, "bench");
    CopyText(s.GlbGPlayerHomeUrl, sizeof s.GlbGPlayerHomeUrl, "https://home.example");
    CopyText(s.HScoreUrl, sizeof s.HScoreUrl, "/hs/list");
    CopyText(s.HScorePostUrl, sizeof s.HScorePostUrl, "/hs/post");
    CopyText(s.StorageFolder, sizeof s.StorageFolder, (scratch + "/storage").c_str());
    s.HScoreVer = 1;
    s.SettingsOk = true;
    s.SendDisable = false;
    return *platform;
}

}  // namespace hs::bench
