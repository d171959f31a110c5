// The exports that drive the current game.
#include "HScoreDll.h"
#include "exports/export_guard.h"
#include "score/current_game.h"
#include "score/hscore_entry.h"

extern "C" {

// Each export passes its own __func__ from outside the lambda, since inside it the name would be
// the lambda's call operator and the diagnostics would no longer name the export. Capturing by
// reference is enough because Guarded runs the work before it returns.
KRHSCORE_API void KRHSCORE_CALL KRHScoreGameNew3(const char* gameId, int lives, unsigned int mode) {
    hs::Guarded(__func__, [&] { hs::StartNewGame(gameId, lives, mode); });
}

KRHSCORE_API void KRHSCORE_CALL KRHScoreGameScoreAdd(int delta) {
    hs::Guarded(__func__, [&] { hs::AddScore(hs::CurrentGame(), delta); });
}

// The 0 also fixes the return type of Guarded. A host can't tell a score of 0 from a read stopped
// by an exception.
KRHSCORE_API int KRHSCORE_CALL KRHScoreGameScoreGet(void) {
    return hs::Guarded(__func__, 0, [] { return hs::ReadScore(hs::CurrentGame()); });
}

KRHSCORE_API void KRHSCORE_CALL KRHScoreGameScoreSet(int score) {
    hs::Guarded(__func__, [&] { hs::WriteScoreRecorded(hs::CurrentGame(), score); });
}

KRHSCORE_API void KRHSCORE_CALL KRHScoreGameLifesAdd(int delta) {
    hs::Guarded(__func__, [&] { hs::AddLives(hs::CurrentGame(), delta); });
}

KRHSCORE_API int KRHSCORE_CALL KRHScoreGameLifesGet(void) {
    return hs::Guarded(__func__, 0, [] { return hs::ReadLives(hs::CurrentGame()); });
}

KRHSCORE_API void KRHSCORE_CALL KRHScoreGameLifesSet(int lives) {
    hs::Guarded(__func__, [&] { hs::SetLives(hs::CurrentGame(), lives); });
}

KRHSCORE_API void KRHSCORE_CALL KRHScoreLvlNew(int level) {
    hs::Guarded(__func__, [&] { hs::AppendLevelRecord(hs::CurrentGame(), level); });
}

}  // extern "C"
