// The exports of the high-score table: start and finish, clearing, reading
// and renaming slots, and ranking the finished game.
#include "HScoreDll.h"
#include "exports/export_guard.h"
#include "score/hscore_table.h"
#include "score/table_commands.h"

namespace {

// Static storage keeps the pointer valid after the export has returned it. Passed by value, the
// array decays to const char*, so Guarded returns that type and a failed name lookup gives empty
// text, not null.
constexpr char kNoText[] = "";

}  // namespace

extern "C" {

KRHSCORE_API void KRHSCORE_CALL KRHScoreInit(unsigned int hscoreNumb, unsigned int complNumb,
                                             const char* defaultName) {
    hs::Guarded(__func__, [&] { hs::InitTable(hscoreNumb, complNumb, defaultName); });
}

KRHSCORE_API bool KRHSCORE_CALL KRHScoreFInit(void) {
    return hs::Guarded(__func__, false, [] { return hs::FinishTable(); });
}

KRHSCORE_API bool KRHSCORE_CALL KRHScoreClear(const char* defaultName) {
    return hs::Guarded(__func__, false, [&] { return hs::ClearTable(defaultName); });
}

KRHSCORE_API int KRHSCORE_CALL KRHScoreGameEndOk(void) {
    // An exception gives -1, while 0 and above stay free for EndGame's own result.
    return hs::Guarded(__func__, -1, [] { return static_cast<int>(hs::EndGame()); });
}

KRHSCORE_API unsigned int KRHSCORE_CALL KRHScoreComplNumbGet(void) {
    // The failure value decides what Guarded returns: 0u makes it unsigned int, matching the cast.
    return hs::Guarded(__func__, 0u, [] { return static_cast<unsigned int>(hs::Table().ComplNumb); });
}

KRHSCORE_API unsigned int KRHSCORE_CALL KRHScoreHScoreNumbGet(void) {
    return hs::Guarded(__func__, 0u, [] { return static_cast<unsigned int>(hs::Table().HScoreNumb); });
}

KRHSCORE_API int KRHSCORE_CALL KRHScoreValGet(unsigned int rank, unsigned int mode) {
    // The exports take rank before mode, but the table takes mode first. Both are unsigned int
    // here, so a swapped pair would still compile.
    return hs::Guarded(__func__, 0, [&] { return static_cast<int>(hs::Table().SlotScore(mode, rank)); });
}

KRHSCORE_API const char* KRHSCORE_CALL KRHScoreNameGet(unsigned int rank, unsigned int mode) {
    return hs::Guarded(__func__, kNoText, [&] { return hs::Table().SlotNameText(mode, rank); });
}

KRHSCORE_API bool KRHSCORE_CALL KRHScoreNameSet(unsigned int rank, const char* name,
                                                unsigned int mode) {
    return hs::Guarded(__func__, false, [&] { return hs::RenameSlot(rank, name, mode); });
}

KRHSCORE_API const char* KRHSCORE_CALL KRHScoreLastNameGet(void) {
    // No copy is made here; the host receives the pointer into which LastName converts.
    return hs::Guarded(__func__, kNoText, [] { return static_cast<const char*>(hs::Table().LastName); });
}

}  // extern "C"
