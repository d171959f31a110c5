// The exports that save and restore the game in progress.
#include "HScoreDll.h"
#include "exports/export_guard.h"
#include "score/game_file.h"

extern "C" {

KRHSCORE_API bool KRHSCORE_CALL KRHScoreGameSave(const char* saveName) {
    return hs::Guarded(__func__, false, [&] { return hs::SaveCurrentGame(saveName); });
}

KRHSCORE_API bool KRHSCORE_CALL KRHScoreGameLoad(unsigned int mode, const char* saveName) {
    return hs::Guarded(__func__, false, [&] { return hs::LoadCurrentGame(mode, saveName); });
}

}  // extern "C"
