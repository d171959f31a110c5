// What the tests that load libHScoreDll.so as a game does share: the
// exports resolved with dlopen(), a scratch folder that holds every place the
// library writes to, the checks of a stored file's header, and work in a
// child process.
#pragma once

#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>

#include "HScoreDll.h"

namespace hs::loaded {

namespace fs = std::filesystem;

// ------------------------------------------------------------ the library

struct Exports {
    // Every pointer starts null and Load() fills them all or ends the process, so a caller may use
    // any field without a check. They stay valid only while the library is loaded, and nothing
    // here closes the handle.
    void* handle = nullptr;
// The type comes from the header's own declaration, so a changed signature reaches the tests at
// compile time. The leading :: picks the global function rather than the field of the same name.
#define HS_EXPORT(name) decltype(&::name) name = nullptr;
// One list, expanded twice with different meanings of HS_EXPORT: here into fields, in Load() into
// symbol lookups. A new export needs one line here and a declaration in the header.
#define HS_EXPORTS                                                                             \
    HS_EXPORT(KRHScoreClear)                                                                   \
    HS_EXPORT(KRHScoreComplNumbGet)                                                            \
    HS_EXPORT(KRHScoreFInit)                                                                   \
    HS_EXPORT(KRHScoreGameEndOk)                                                               \
    HS_EXPORT(KRHScoreGameLifesAdd)                                                            \
    HS_EXPORT(KRHScoreGameLifesGet)                                                            \
    HS_EXPORT(KRHScoreGameLifesSet)                                                            \
    HS_EXPORT(KRHScoreGameLoad)                                                                \
    HS_EXPORT(KRHScoreGameNew3)                                                                \
    HS_EXPORT(KRHScoreGameSave)                                                                \
    HS_EXPORT(KRHScoreGameScoreAdd)                                                            \
    HS_EXPORT(KRHScoreGameScoreGet)                                                            \
    HS_EXPORT(KRHScoreGameScoreSet)                                                            \
    HS_EXPORT(KRHScoreHScoreNumbGet)                                                           \
    HS_EXPORT(KRHScoreInit)                                                                    \
    HS_EXPORT(KRHScoreLastNameGet)                                                             \
    HS_EXPORT(KRHScoreLook)                                                                    \
    HS_EXPORT(KRHScoreLvlNew)                                                                  \
    HS_EXPORT(KRHScoreNameGet)                                                                 \
    HS_EXPORT(KRHScoreNameSet)                                                                 \
    HS_EXPORT(KRHScorePrintCallBackNameSet)                                                    \
    HS_EXPORT(KRHScoreSend)                                                                    \
    HS_EXPORT(KRHScoreSendLookIsPresent)                                                       \
    HS_EXPORT(KRHScoreValGet)                                                                  \
    HS_EXPORT(KRHScoreMouseEvent)                                                              \
    HS_EXPORT(KRHScoreKeyEvent)
    HS_EXPORTS
#undef HS_EXPORT
};

inline Exports Load(const char* library) {
    Exports x;
    // RTLD_NOW resolves the library's function references at once, so a missing one fails here and
    // not in the middle of a game. RTLD_LOCAL keeps its symbols out of later lookups, which leaves
    // the pointers of Exports as the way in.
    x.handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
    if (!x.handle) {
        std::fprintf(stderr, "cannot load %s: %s\n", library, dlerror());
        std::exit(3);
    }
// #name is the looked-up string, so each symbol has to be exported under its plain C name. In a
// child process, exit status 3 stays apart from the results 1 and 2 that LoadInChild() expects.
#define HS_EXPORT(name)                                                        \
    x.name = reinterpret_cast<decltype(x.name)>(dlsym(x.handle, #name));       \
    if (!x.name) {                                                             \
        std::fprintf(stderr, "%s is not exported\n", #name); \
        std::exit(3);                                                          \
    }
    HS_EXPORTS
#undef HS_EXPORT
    return x;
}

// -------------------------------------------------------------- the files

inline std::uint32_t Checksum(const unsigned char* data, std::size_t size) {
    std::uint32_t h = 0;
    // Rotates left by 5 bits, then mixes in one byte: the bytes 01 02 give 1, then 32 ^ 2 = 34.
    // The order of bytes therefore counts, and empty data gives 0.
    for (std::size_t i = 0; i < size; ++i) h = ((h << 5) | (h >> 27)) ^ data[i];
    return h;
}

inline std::uint32_t U32(const std::string& bytes, std::size_t offset) {
    std::uint32_t v = 0;
    // Little-endian, highest byte first into v: 01 02 00 00 gives 0x201. Without the cast a char
    // of 0x80 or more could be sign-extended and overwrite the higher bytes. The caller ensures
    // that offset + 4 bytes exist.
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(bytes[offset + i]);
    return v;
}

inline std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    // A file that can't be opened gives an empty string, the same as an empty file; Whole()
    // refuses both by size.
    s << in.rdbuf();
    return s.str();
}

// Whether a file passes every check of its header: size, tag, version and
// checksum.
inline bool Whole(const std::string& bytes, const char* magic, std::uint32_t version) {
    // The size test comes first because the reads below, and size - 16, rely on it. The checksum
    // skips the 16 header bytes, which hold the checksum itself. `magic` must be exactly four
    // characters long, or the comparison fails.
    return bytes.size() >= 16 && U32(bytes, 12) == bytes.size() &&
           bytes.compare(0, 4, magic) == 0 && U32(bytes, 4) == version &&
           U32(bytes, 8) ==
               Checksum(reinterpret_cast<const unsigned char*>(bytes.data()) + 16, bytes.size() - 16);
}

inline void WriteSigned(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    // Unlike a stored file, the text has no header, so the sum covers it from the first byte and
    // goes into a file beside it, lowest byte first: 0x12345678 is written as 78 56 34 12.
    const std::uint32_t sum =
        Checksum(reinterpret_cast<const unsigned char*>(text.data()), text.size());
    const char crc[4] = {char(sum & 0xFF), char(sum >> 8 & 0xFF), char(sum >> 16 & 0xFF),
                         char(sum >> 24)};
    std::ofstream(path.string() + ".crc", std::ios::binary | std::ios::trunc).write(crc, 4);
}

// Runs `work` in a child process; its exit status (-signal when killed).
// A status other than 0 is reported on stderr unless `statusIsResult`.
inline int InChild(const std::string& what, const std::function<int()>& work,
                   bool statusIsResult = false) {
    // Output still buffered at the fork would be copied into the child and printed twice.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("fork");
        std::exit(3);
    }
    // The child ends here and never returns into the caller's code. std::exit() flushes its output
    // and runs exit handlers. Only the low 8 bits of the result survive: -1 arrives as 255.
    if (pid == 0) std::exit(work());
    int status = 0;
    // A signal can interrupt the wait, which is then repeated.
    while (waitpid(pid, &status, 0) < 0) {
    }
    // Reported even with `statusIsResult`; the negative value, such as -9 for SIGKILL, can't be
    // mistaken for an exit status.
    if (WIFSIGNALED(status)) {
        std::fprintf(stderr, "%s killed by signal %d\n", what.c_str(),
                     WTERMSIG(status));
        return -WTERMSIG(status);
    }
    const int code = WEXITSTATUS(status);
    if (code != 0 && !statusIsResult) std::fprintf(stderr, "%s exited with %d\n", what.c_str(), code);
    return code;
}

// The score and saved-game files of the storage folder: path -> tag.
inline std::map<std::string, const char*> StoredFiles(const fs::path& storage) {
    std::map<std::string, const char*> files;
    // With the error code a missing folder yields an empty map instead of an exception.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(storage, ec)) {
        const std::string name = entry.path().filename().string();
        if (name == "HScoreDll.sav")
            files[entry.path().string()] = "HS13";
        else if (name.rfind("HScoreDll_", 0) == 0 && entry.path().extension() == ".sav")
            files[entry.path().string()] = "ST13";
    }
    return files;
}

// Points every place the library writes to into `scratch` (made anew):
//   run/      the current folder, with a signed HScoreDll.ini of the game
//   machine/  the machine-wide data folder, where the storage folder is made
//   home/, tmp/, runtime/  $HOME and the XDG folders, $TMPDIR, $XDG_RUNTIME_DIR
// Pages are written but no browser starts. Returns the storage folder.
inline fs::path PrepareScratch(const fs::path& scratch, const std::string& gameName,
                               int hscoreVer) {
    // Deletes whatever the folder held, so it must be the test's own. Pass an absolute path: the
    // current folder changes below, and a relative one would then resolve inside run/.
    fs::remove_all(scratch);
    for (const char* sub : {"run", "machine", "home", "tmp", "runtime"})
        fs::create_directories(scratch / sub);
    // The XDG rules require a runtime folder that its owner alone can access.
    fs::permissions(scratch / "runtime", fs::perms::owner_all);
    // Child processes inherit these variables and the current folder, so this has to run before
    // the forks that load the library.
    setenv("HOME", (scratch / "home").c_str(), 1);
    setenv("XDG_DATA_HOME", (scratch / "home/.local/share").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (scratch / "home/.config").c_str(), 1);
    setenv("XDG_CONFIG_DIRS", (scratch / "etc/xdg").c_str(), 1);
    setenv("HSCORE_MACHINE_DATA_DIR", (scratch / "machine").c_str(), 1);
    setenv("TMPDIR", (scratch / "tmp").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (scratch / "runtime").c_str(), 1);
    // The standard command `true` does nothing and reports success.
    setenv("HSCORE_URL_OPENER", "true", 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    fs::current_path(scratch / "run");
    // The relative name lands in run/ only because the current folder was changed first.
    WriteSigned("HScoreDll.ini", "GName = " + gameName + "\nGameVer = 1.0\nHScoreVer = " +
                                     std::to_string(hscoreVer) +
                                     "\nHScoreUrl = /list\nHScorePostUrl = /post\n");
    return scratch / "machine/Zenthari/HScoreDll" / gameName;
}

}  // namespace hs::loaded
