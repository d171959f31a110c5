// Fuzz target of the score-file reader, through KRHScoreInit.
//
// The input is the bytes of "HScoreDll.sav". Before it is read, the target
// writes the kind tag, the version, the size and the checksum over the
// header, so that every input reaches the body. The version field of the
// input chooses the table KRHScoreInit builds: its low byte the number of
// modes, its second byte the number of ranks (each modulo 16; 0 counts as
// 1), so that the file's counts and the table's differ as they do between
// releases of a game.
//
// After the load the target uses the table the way a game and a send do:
// every slot's name and score (and some that do not exist), the report of
// the whole table, a ranked game with its save. Then it checks that what the
// library wrote reads back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "HScoreDll.h"
#include "fuzz_common.h"
#include "score/score_file.h"

using namespace hs;
using namespace hs::fuzz;

namespace {

void TouchSlots() {
    const unsigned modes = KRHScoreComplNumbGet();
    const unsigned ranks = KRHScoreHScoreNumbGet();
    volatile std::size_t sink = 0;
    for (unsigned m = 0; m <= modes; ++m) {
        for (unsigned r = 0; r <= ranks; ++r) {
            sink += std::strlen(KRHScoreNameGet(r, m));
            sink += static_cast<std::size_t>(KRHScoreValGet(r, m));
        }
    }
    sink += std::strlen(KRHScoreNameGet(0xFFFFFFFFu, 0xFFFFFFFFu));
    sink += std::strlen(KRHScoreLastNameGet());
    (void)sink;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    MemoryPlatform& platform = FuzzPlatform();
    platform.files.clear();
    const std::string scorePath = StoredPath(kScoreFileName);

    const std::uint32_t version = size >= 8 ? LoadU32(data + 4) : 1;
    const unsigned modes = version & 0x0F;
    const unsigned ranks = (version >> 8) & 0x0F;
    Settings().HScoreVer = static_cast<std::int32_t>(version);
    platform.files[scorePath] = SealedFile(data, size, "HS13", Settings().HScoreVer);

    KRHScoreInit(ranks, modes, "Nobody");
    TouchSlots();
    ExpandReportOfTable();

    // A game ranked into the loaded table, and the table saved.
    KRHScoreGameNew3("fuzz", 3, 0);
    KRHScoreGameScoreSet(1000);
    KRHScoreLvlNew(2);
    KRHScoreGameEndOk();
    KRHScoreNameSet(0, "A name of exactly thirty-two chr", 0);
    Require(KRHScoreFInit(), "the score file is saved");

    // What was written reads back whole and saves to the same bytes.
    const std::string saved = platform.files[scorePath];
    Require(LoadScoreFile(), "the saved score file loads");
    TouchSlots();
    Require(SaveScoreFile(), "the reloaded table saves");
    Require(platform.files[scorePath] == saved, "a reloaded table saves to the same bytes");

    Table().Destroy();
    return 0;
}
