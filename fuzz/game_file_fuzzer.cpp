// Fuzz target of the saved-game reader, through KRHScoreGameLoad.
//
// The input is the bytes of a saved-game file ("HScoreDll_null.sav"). Before
// it is read, the target writes the kind tag, the version, the size and the
// checksum over the header, so that every input reaches the body.
//
// After the load the game goes on as a host would drive it: score, lives and
// level changes, a save, the end of the game ranked into a small table, and
// the report of that table. Then it checks that the saved game reads back
// and saves to the same bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "HScoreDll.h"
#include "fuzz_common.h"
#include "score/hscore_table.h"

using namespace hs;
using namespace hs::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    MemoryPlatform& platform = FuzzPlatform();
    platform.files.clear();
    Settings().HScoreVer = 1;
    const std::string gamePath = StoredPath("HScoreDll_null.sav");
    platform.files[gamePath] = SealedFile(data, size, "ST13", Settings().HScoreVer);

    KRHScoreInit(4, 3, nullptr);
    KRHScoreGameLoad(1, nullptr);
    volatile int sink = KRHScoreGameScoreGet() ^ KRHScoreGameLifesGet();
    (void)sink;
    KRHScoreGameScoreAdd(250);
    KRHScoreGameLifesAdd(-1);
    KRHScoreLvlNew(7);
    KRHScoreGameScoreAdd(-100);
    KRHScoreGameLifesAdd(2);
    Require(KRHScoreGameSave(nullptr), "the game is saved");

    // The saved game reads back whole and saves to the same bytes.
    const std::string saved = platform.files[gamePath];
    Require(KRHScoreGameLoad(0, ""), "the saved game loads");
    Require(KRHScoreGameSave(""), "the reloaded game saves");
    Require(platform.files[gamePath] == saved, "a reloaded game saves to the same bytes");

    KRHScoreGameEndOk();
    ExpandReportOfTable();
    KRHScoreFInit();
    Table().Destroy();
    return 0;
}
