// What the fuzz targets share: the memory platform installed once, the
// settings of a game whose storage folder lives in that memory, the repair
// of a file header, and the consumers that read a loaded table or game.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "frame/checksum.h"
#include "frame/settings.h"
#include "report/byte_buffer.h"
#include "report/page_data.h"
#include "report/score_report.h"
#include "score/hscore_table.h"
#include "tests/support/game_settings.h"
#include "tests/support/memory_platform.h"

namespace hs::fuzz {

using test::MemoryPlatform;

constexpr char kStorageFolder[] = "/fuzz/storage";

inline std::string StoredPath(const char* name) {
    return std::string(kStorageFolder) + "/" + name;
}

// Installs the memory platform, with everything in memory and nothing
// recorded, and the settings of a loaded library, once. The input hooks stay
// the system's own, which on Linux are in-process.
inline MemoryPlatform& FuzzPlatform() {
    static MemoryPlatform* platform = [] {
        auto* p = new MemoryPlatform;
        p->inMemory = true;
        p->recordCalls = false;
        p->tick = 100000;
        p->cyclesPerMs = 2000000;
        p->cycles = std::uint64_t{p->tick} * p->cyclesPerMs;
        p->utc = SystemTimeUtc{2009, 6, 2, 16, 21, 4, 5, 0};
        p->userName = "fuzz player";
        p->modulePath = "/fuzz/lib/libHScoreDll.so";
        p->executablePath = "/fuzz/bin/game";
        p->tempFolder = "/fuzz/tmp/";  // the page file of a send or look lands in `files`
        SetPlatform(p);
        test::GameSettings game;
        game.gameName = "Fuzz Game";
        game.gameVersion = "1.0";
        game.distributorMark = "dm";
        game.portal = "portal";
        game.listUrl = "/scores";
        game.postUrl = "/post";
        game.storageFolder = kStorageFolder;
        game.scoreVersion = 1;
        test::UseGameSettings(game);
        return p;
    }();
    return *platform;
}

inline void StoreU32(unsigned char* at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(v >> (8 * i));
}
inline std::uint32_t LoadU32(const unsigned char* at) {
    return std::uint32_t{at[0]} | std::uint32_t{at[1]} << 8 | std::uint32_t{at[2]} << 16 |
           std::uint32_t{at[3]} << 24;
}

// The input as a file that passes every header check: kind tag, version,
// size and checksum written over the first 16 bytes. An input shorter than
// the header stays as it is (and is rejected by the reader).
inline std::string SealedFile(const std::uint8_t* data, std::size_t size, const char* magic,
                              std::int32_t version) {
    std::string file(reinterpret_cast<const char*>(data), size);
    if (file.size() < 16) return file;
    auto* bytes = reinterpret_cast<unsigned char*>(&file[0]);
    std::memcpy(bytes, magic, 4);
    StoreU32(bytes + 4, static_cast<std::uint32_t>(version));
    StoreU32(bytes + 12, static_cast<std::uint32_t>(file.size()));
    StoreU32(bytes + 8, ComputeChecksum(bytes + 16, static_cast<std::uint32_t>(file.size() - 16)));
    return file;
}

// Expands the embedded report template over the module-wide table, as a
// send does, and checks that every byte of the output was written.
inline void ExpandReportOfTable() {
    const void* data = nullptr;
    std::uint32_t size = 0;
    ResourceHandle resource = Sys().LoadResource(nullptr, kReportTemplateName, &data, &size);
    if (!resource) {
        std::fprintf(stderr, "the report template is not embedded\n");
        std::abort();
    }
    PageData page;
    ByteBuffer out;
    ExpandReport(static_cast<const unsigned char*>(data), size, page, out);
    Sys().FreeResource(resource);
    volatile unsigned char sink = 0;
    for (std::uint32_t i = 0; i < out.GetSize(); ++i) sink ^= out.GetData()[i];
    (void)sink;
}

// Fails the run when `condition` does not hold, with the message.
inline void Require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

}  // namespace hs::fuzz
