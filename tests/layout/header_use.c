/* A game's use of the public header, compiled as C and as C++ (each of the
 * layout.header_* tests): every function called as the header declares it,
 * and the name print callback set. Compiled only, never linked. */
#include "HScoreDll.h"

static void KRHSCORE_CALL PrintName(const char* name, char* out, int outSize) {
    int i;
    for (i = 0; name[i] && i + 1 < outSize; ++i) out[i] = name[i];
    out[i] = '\0';
}

int main(void) {
    unsigned int rank = 0;
    unsigned int mode = 0;
    int score;
    bool saved;
    KRHScoreInit(10, 3, "Player");
    KRHScorePrintCallBackNameSet(PrintName);
    KRHScoreGameNew3("game", 3, mode);
    KRHScoreLvlNew(1);
    KRHScoreGameScoreAdd(10);
    KRHScoreGameScoreSet(KRHScoreGameScoreGet() + 1);
    KRHScoreGameLifesAdd(-1);
    KRHScoreGameLifesSet(KRHScoreGameLifesGet());
#if !defined(_WIN32)
    KRHScoreMouseEvent(1, 2, false);
    KRHScoreKeyEvent(true);
#endif
    saved = KRHScoreGameSave("slot");
    saved = KRHScoreGameLoad(mode, "slot") && saved;
    score = KRHScoreGameEndOk();
    if (KRHScoreSendLookIsPresent()) {
        KRHScoreSend();
        KRHScoreLook();
    }
    score += KRHScoreValGet(rank, mode) + (int)KRHScoreComplNumbGet() + (int)KRHScoreHScoreNumbGet();
    saved = KRHScoreNameSet(rank, KRHScoreNameGet(rank, mode), mode) && saved;
    score += KRHScoreLastNameGet()[0];
    saved = KRHScoreClear("Player") && saved;
    saved = KRHScoreFInit() && saved;
    return saved ? score : 0;
}
