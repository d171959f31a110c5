#include "bench/bench_setup.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "bench/test_data.h"
#include "tests/support/game_settings.h"

namespace hs::bench {

test::MemoryPlatform& UseBenchPlatform() {
    static test::MemoryPlatform* platform = nullptr;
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

    platform = new test::MemoryPlatform;
    platform->realClock = true;
    platform->recordCalls = false;
    platform->echoBoxes = true;
    platform->modulePath = HSCORE_BENCH_LIBRARY_FILE;  // the file checksummed as the library's own
    platform->tempFolder = scratch + "/pages/";
    SetPlatform(platform);

    test::GameSettings game;
    game.gameName = "BenchGame";
    game.gameVersion = "1.0";
    game.distributorMark = "bench";
    game.scoreVersion = 1;
    const std::string storage = scratch + "/storage";
    game.storageFolder = storage.c_str();
    test::UseGameSettings(game);
    return *platform;
}

}  // namespace hs::bench
