/*
 * HScoreDll: high-score keeping, display and submission for casual games.
 *
 * The same C interface is exported by HScoreDll.dll (32-bit Windows) and by
 * libHScoreDll.so (Linux). All functions are called on the game's own
 * thread. Table arguments come as (rank, mode); rank 0 is the best result.
 * A bool result is one byte: 1 for yes or success, 0 otherwise.
 *
 * This header compiles as C and as C++.
 */
#ifndef HSCOREDLL_H
#define HSCOREDLL_H

/* The version of the library this header belongs to, major.minor.patch.
 * Within one major version the exports and what they do stay compatible;
 * the Linux library's SONAME carries the major version (libHScoreDll.so.1). */
#define HSCOREDLL_VERSION_MAJOR 1
#define HSCOREDLL_VERSION_MINOR 0
#define HSCOREDLL_VERSION_PATCH 0

#ifdef __cplusplus
extern "C" {
#else
#include <stdbool.h>
#endif

#if defined(_WIN32)
#define KRHSCORE_CALL __cdecl
#define KRHSCORE_API
#else
#define KRHSCORE_CALL
#define KRHSCORE_API __attribute__((visibility("default")))
#endif

/* Formats a player name for the pages: writes the displayed form of `name`
 * (at most 32 characters) zero-terminated into `out`, which holds `outSize`
 * bytes (always 260). */
typedef void(KRHSCORE_CALL* KRHScorePrintCallBackName)(const char* name, char* out, int outSize);

/* 1: resets every slot of the table to `defaultName` (may be NULL) and saves
 * the score file; the result of the save. */
KRHSCORE_API bool KRHSCORE_CALL KRHScoreClear(const char* defaultName);
/* 2: number of game modes (table rows). */
KRHSCORE_API unsigned int KRHSCORE_CALL KRHScoreComplNumbGet(void);
/* 3: stops the activity monitor and saves the score file; the result of the save. */
KRHSCORE_API bool KRHSCORE_CALL KRHScoreFInit(void);
/* 4: ranks the current game into the table, saves, starts afresh; the rank
 * reached (0 is the best) or -1. */
KRHSCORE_API int KRHSCORE_CALL KRHScoreGameEndOk(void);
/* 5: adds to the current game's lives (never below 0). */
KRHSCORE_API void KRHSCORE_CALL KRHScoreGameLifesAdd(int delta);
/* 6: the current game's lives. */
KRHSCORE_API int KRHSCORE_CALL KRHScoreGameLifesGet(void);
/* 7: sets the current game's lives. */
KRHSCORE_API void KRHSCORE_CALL KRHScoreGameLifesSet(int lives);
/* 8: restores the game saved under `saveName` (may be NULL or empty); when
 * there is none, starts a fresh game in `mode` and returns 0. */
KRHSCORE_API bool KRHSCORE_CALL KRHScoreGameLoad(unsigned int mode, const char* saveName);
/* 9: starts a new current game. `gameId` may be NULL or empty. */
KRHSCORE_API void KRHSCORE_CALL KRHScoreGameNew3(const char* gameId, int lives, unsigned int mode);
/* 10: saves the current game under `saveName` (may be NULL or empty). */
KRHSCORE_API bool KRHSCORE_CALL KRHScoreGameSave(const char* saveName);
/* 11: adds to the current game's score (never below 0). */
KRHSCORE_API void KRHSCORE_CALL KRHScoreGameScoreAdd(int delta);
/* 12: the current game's score. */
KRHSCORE_API int KRHSCORE_CALL KRHScoreGameScoreGet(void);
/* 13: sets the current game's score. */
KRHSCORE_API void KRHSCORE_CALL KRHScoreGameScoreSet(int score);
/* 14: number of ranks per mode (table columns). */
KRHSCORE_API unsigned int KRHSCORE_CALL KRHScoreHScoreNumbGet(void);
/* 15: builds the table of `complNumb` modes x `hscoreNumb` ranks (0 counts
 * as 1), loads the score file and starts the activity monitor.
 * `defaultName` (may be NULL) names the empty slots. */
KRHSCORE_API void KRHSCORE_CALL KRHScoreInit(unsigned int hscoreNumb, unsigned int complNumb,
                                             const char* defaultName);
/* 16: the name that the next ranked result receives. */
KRHSCORE_API const char* KRHSCORE_CALL KRHScoreLastNameGet(void);
/* 17: shows the high-score page in the web browser. */
KRHSCORE_API void KRHSCORE_CALL KRHScoreLook(void);
/* 18: records that the current game reached `level`. */
KRHSCORE_API void KRHSCORE_CALL KRHScoreLvlNew(int level);
/* 19: the name in a table slot; an empty text when there is no such slot. */
KRHSCORE_API const char* KRHSCORE_CALL KRHScoreNameGet(unsigned int rank, unsigned int mode);
/* 20: renames a table slot, remembers the name for the next result, saves;
 * 0 when there is no such slot. A NULL `name` is never read: it counts as
 * the empty text. */
KRHSCORE_API bool KRHSCORE_CALL KRHScoreNameSet(unsigned int rank, const char* name,
                                                unsigned int mode);
/* 21: installs the function that formats player names on the pages; NULL
 * shows the stored names. */
KRHSCORE_API void KRHSCORE_CALL KRHScorePrintCallBackNameSet(KRHScorePrintCallBackName callback);
/* 22: builds the signed score report and shows the page that submits it. */
KRHSCORE_API void KRHSCORE_CALL KRHScoreSend(void);
/* 23: whether KRHScoreSend and KRHScoreLook will do anything. */
KRHSCORE_API bool KRHSCORE_CALL KRHScoreSendLookIsPresent(void);
/* 24: the score in a table slot; 0 when there is no such slot. */
KRHSCORE_API int KRHSCORE_CALL KRHScoreValGet(unsigned int rank, unsigned int mode);

#if !defined(_WIN32)
/* Linux only. Linux has no thread hooks through which the library could
 * watch the game's input, so a host's own event loop (SDL, GLFW, X11, ...)
 * reports its input here, on the game's thread, between KRHScoreInit and
 * KRHScoreFInit; events reported at other times are ignored.
 *
 * Mouse: every mouse event with the pointer's screen position in pixels;
 * `buttonReleased` is true when the event is the release of the left, right
 * or middle button (presses, wheel and other buttons are false).
 * The cursor position the library takes at KRHScoreInit is that of the last
 * event reported, or (0, 0) before any, so the first report after start
 * measures travel from there. */
KRHSCORE_API void KRHSCORE_CALL KRHScoreMouseEvent(int x, int y, bool buttonReleased);
/* Keyboard: every key-down event; `repeated` is true when the key was
 * already down (an auto-repeat). Only repeats count as activity. */
KRHSCORE_API void KRHSCORE_CALL KRHScoreKeyEvent(bool repeated);
#endif

#ifdef __cplusplus
}
#endif

#endif /* HSCOREDLL_H */
