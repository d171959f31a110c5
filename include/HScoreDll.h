/* HScoreDll.h -- interface of the HScoreDll high-score library
 * version 1.0.0, December 31st, 2026
 *
 * Copyright (C) 2026 the HScoreDll developers
 *
 * This software is provided 'as-is', without any express or implied
 * warranty.  In no event will the authors be held liable for any damages
 * arising from the use of this software.
 *
 * Permission is granted to anyone to use this software for any purpose,
 * including commercial applications, and to alter it and redistribute it
 * freely, subject to the following restrictions:
 *
 * 1. The origin of this software must not be misrepresented; you must not
 *    claim that you wrote the original software. If you use this software
 *    in a product, an acknowledgment in the product documentation would be
 *    appreciated but is not required.
 * 2. Altered source versions must be plainly marked as such, and must not be
 *    misrepresented as being the original software.
 * 3. This notice may not be removed or altered from any source distribution.
 */

/*
 * Overview
 *
 *   HScoreDll keeps the local high-score table of a casual game, records the
 * game in progress with the evidence of how it was played, saves and resumes
 * games, and shows web pages that lead the player to the portal's online
 * high-score list and submit the local table there as a signed score report.
 * It never opens a network connection itself: a page is written to a file
 * and opened in the user's browser, and the player presses "Send" there.
 *
 *   The same C interface is exported by HScoreDll.dll (32-bit Windows) and by
 * libHScoreDll.so (Linux). This header compiles as C (C99 or later, for
 * <stdbool.h>) and as C++.
 *
 *   A game calls, in this order:
 *
 *     KRHScoreInit(ranks, modes, defaultName)      once, at start
 *     KRHScoreGameNew3(gameId, lives, mode)        at the start of each game
 *       KRHScoreGameScoreAdd / ...ScoreSet, KRHScoreGameLifesAdd / ...LifesSet,
 *       KRHScoreLvlNew, the ...Get functions      during play
 *       KRHScoreGameSave / KRHScoreGameLoad        to interrupt and resume
 *     KRHScoreGameEndOk()                          at the end of each game,
 *       KRHScoreNameSet(rank, name, mode)          then names the result
 *     KRHScoreNameGet / KRHScoreValGet / ...       to show the table
 *     KRHScoreLook / KRHScoreSend                  the pages
 *     KRHScoreFInit()                              once, at the end
 *
 * Ordinals and calling convention
 *
 *   The number at the head of each function's description below is its
 * ordinal: HScoreDll.dll, the 32-bit (x86) and the 64-bit (x86-64) DLL
 * alike, exports the 24 functions by name with the ordinals 1 to 24 (the
 * alphabetical order of the names), and nothing else. Names and ordinals
 * stay fixed for every release of major version 1.
 * libHScoreDll.so exports the same 24 names and the two Linux-only input
 * functions at the end of this header, in the symbol version HSCOREDLL_1,
 * from the SONAME libHScoreDll.so.1.
 *
 *   Every function is a plain C function with an undecorated name and the C
 * calling convention (__cdecl on 32-bit Windows: the caller removes the
 * arguments; x86-64 has the one convention of its system), and so is the
 * name print callback. A bool is one byte: 1 for
 * yes or success, 0 otherwise. Table arguments come as (rank, mode): rank 0
 * is the best result of a mode; KRHScoreNameSet puts the name between them.
 * Ranks and modes are unsigned: a negative number passed for one is a very
 * large one and names no slot.
 *
 * Results
 *
 *   No function reports a failure other than by its result: a bool 0, a 0,
 * a -1 or an empty text, as each description says, and then what was stored
 * before stays as it was. Nothing is logged. No exception leaves the
 * library: an unexpected failure inside (memory exhausted among them)
 * gives the function's failure result. Three conditions show the error box
 * (on Windows a modal message box, captioned "Velmora HScore error", that
 * the calling thread waits on until the player closes it; on Linux the same
 * text as a line on standard error):
 *   - no valid settings file: "Can't open config - missed "hscoredll.ini"
 *     file", at the first call of any function;
 *   - no embedded configuration: "Can't open GlobalConfig - missed resource
 *     file", at the first call of any function;
 *   - a missing or damaged page template: "Broken dll - can't load
 *     resources", at KRHScoreLook or KRHScoreSend.
 *
 * Texts
 *
 *   Texts are 8-bit and zero-terminated, and the library keeps the bytes it
 * is given: it converts no text. Player names and the game id are kept to
 * their first 32 bytes (cut a byte at a time, so a multi-byte character may
 * be split); a name of 32 bytes is handed back terminated all the same. The
 * pages and the score report present names as windows-1252. On Windows pass
 * texts in the game's ANSI code page (the user name the library takes is
 * in it too); on Linux the library does not convert either, so a name
 * beyond ASCII should be given in windows-1252 (UTF-8 bytes would be shown
 * as their windows-1252 reading). Save names become file names (see
 * KRHScoreGameSave).
 *
 *   A returned text belongs to the library: never free or change it. How long
 * it stays valid is said with each function (KRHScoreNameGet,
 * KRHScoreLastNameGet); copy it to keep it.
 *
 * Start-up, and before KRHScoreInit and after KRHScoreFInit
 *
 *   The settings file HScoreDll.ini (with its checksum companion
 * HScoreDll.ini.crc) is read once, when the library is loaded, from the
 * current folder or else from the library's folder; a changed file counts
 * from the next load. While the system loads the library it shows no
 * window and creates no folder: the rest of the start-up (the error box of
 * a missing settings file, the portal's game-center values, the storage
 * folder of the score file and saved games) comes with the first call of
 * any function, before that call acts. Without valid settings the
 * score-keeping functions work all the same on the table in memory, but
 * there is no storage folder: a score file or saved game is read from the
 * current folder only, nothing is written (the saves give 0), and the pages
 * are off (KRHScoreSendLookIsPresent).
 *
 *   Before the first KRHScoreInit the table is empty: 0 modes, 0 ranks and
 * no slots. Then KRHScoreComplNumbGet and KRHScoreHScoreNumbGet give 0,
 * KRHScoreValGet 0, KRHScoreNameGet and KRHScoreLastNameGet the empty text,
 * KRHScoreNameSet, KRHScoreClear and KRHScoreFInit 0 (nothing is written),
 * KRHScoreGameEndOk -1, and KRHScoreSend shows the empty page (when the
 * pages are on). The current game, saved games and KRHScoreLook work
 * without a table, but no input is watched: no clicks, key repeats or
 * mouse travel are counted.
 *
 *   KRHScoreFInit stops watching input and saves the table. The table stays
 * in memory: every function keeps working after it and changes are still
 * saved, but input is no longer watched until the next KRHScoreInit. A
 * second KRHScoreInit builds the table afresh with its own counts, loads the
 * score file again and watches input again; the current game is kept.
 *
 * Threads
 *
 *   Call every function on one thread, the game's own, the one that called
 * KRHScoreInit. The library takes no lock: calls from two threads at once
 * are not allowed. On Windows the library watches the input of that thread
 * through thread hooks, which the system runs on it while it retrieves its
 * messages; on Linux the game's event loop reports input on that thread
 * (KRHScoreMouseEvent, KRHScoreKeyEvent). The name print callback is called
 * on the same thread, from within KRHScoreSend.
 *
 *   Games running at the same time in several processes share one score
 * file: each change of the table (a ranked result, a rename, KRHScoreClear,
 * KRHScoreFInit) is made under a lock of the file, on the table as the other
 * processes stored it, so that no result of any game is lost. A change
 * waits at most 5 seconds for the lock; after that it stays in this game's
 * table but is not saved, and the function gives 0 (KRHScoreGameEndOk, which
 * reports no save, its rank all the same). README.md ("Where files
 * live") says where the files are and when they count.
 */
#ifndef HSCOREDLL_H
#define HSCOREDLL_H

/* The version of the library this header belongs to, major.minor.patch.
 * Within one major version the exports and what they do stay compatible;
 * the Linux library's SONAME carries the major version (libHScoreDll.so.1).
 * No function returns the version: a game compares these at compile time. */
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

/* ------------------------------------------------------------------------
 * Start and finish
 */

/* 15: KRHScoreInit builds the high-score table of `complNumb` game modes
 * (rows) of `hscoreNumb` ranks each; 0 counts as 1 for either. Every slot
 * starts with the score 0 and the name `defaultName` (NULL is the empty
 * name). The name for the next ranked result (KRHScoreLastNameGet) becomes
 * the user's login name. Then the score file is loaded: the slots that the
 * file and the new table both have, and the name for the next result, come
 * from it; the other slots stay as built. A score file that is missing,
 * damaged, of another HScoreVer or of another kind is ignored (the next save
 * replaces it). Last, the library starts watching the input of the calling
 * thread.
 *
 *   Call it once at start. A second call builds the table afresh with its own
 * counts and loads the file again; the current game is kept, and the texts
 * that KRHScoreNameGet handed out before are no longer valid. If the table
 * cannot be held in memory (the counts are that large), the counts are
 * kept but the table has no slots and behaves as before the first call. */
KRHSCORE_API void KRHSCORE_CALL KRHScoreInit(unsigned int hscoreNumb, unsigned int complNumb,
                                             const char* defaultName);

/* 3: KRHScoreFInit stops watching input and saves the score file. Returns 1
 * when the file was saved, 0 when it was not: no table yet, no writable
 * storage folder, or the lock of the score file not had within 5 seconds.
 * The table stays in memory and the other functions keep working. */
KRHSCORE_API bool KRHSCORE_CALL KRHScoreFInit(void);

/* ------------------------------------------------------------------------
 * The current game
 *
 *   The library keeps one game in progress, the current game: its mode,
 * score and lives, logs of lives changes and level starts, histograms of
 * score changes, active play time, clicks, key repeats and mouse travel,
 * the checksums of the game's files and its game id. Score and lives are
 * signed 32-bit numbers, 0 before the first game.
 */

/* 9: KRHScoreGameNew3 starts a new current game in `mode` with `lives` lives
 * and the score 0, dropping the one in progress. A mode past the table's
 * last is taken as the last (before KRHScoreInit it is kept as given).
 * `gameId` (NULL or empty for none) is a text of the game's own that goes
 * into the report; its first 32 bytes are kept, its checksum covers all of
 * it. The call reads and checksums the game's executable, the library's
 * file and HScoreDll.ini in the current folder (0 when that is not there),
 * each whole, so it takes longer the larger the executable is. */
KRHSCORE_API void KRHSCORE_CALL KRHScoreGameNew3(const char* gameId, int lives, unsigned int mode);

/* 11: KRHScoreGameScoreAdd adds `delta` (which may be negative) to the
 * current game's score; a result below 0, or one that passes the largest
 * int and wraps, becomes 0. The change is recorded. */
KRHSCORE_API void KRHSCORE_CALL KRHScoreGameScoreAdd(int delta);

/* 13: KRHScoreGameScoreSet sets the current game's score to `score`, without
 * a bound; the change is recorded. Scores are ranked as unsigned numbers,
 * so a negative score ranks above every other (KRHScoreGameEndOk). */
KRHSCORE_API void KRHSCORE_CALL KRHScoreGameScoreSet(int score);

/* 12: KRHScoreGameScoreGet returns the current game's score (0 after
 * KRHScoreGameEndOk, which starts afresh). */
KRHSCORE_API int KRHSCORE_CALL KRHScoreGameScoreGet(void);

/* 5: KRHScoreGameLifesAdd adds `delta` (which may be negative) to the
 * current game's lives; a result below 0 becomes 0. Each call, one with 0
 * too, appends a record of the lives and the score to the lives log. */
KRHSCORE_API void KRHSCORE_CALL KRHScoreGameLifesAdd(int delta);

/* 7: KRHScoreGameLifesSet sets the current game's lives to `lives`, without
 * a bound, and appends a record to the lives log. */
KRHSCORE_API void KRHSCORE_CALL KRHScoreGameLifesSet(int lives);

/* 6: KRHScoreGameLifesGet returns the current game's lives. */
KRHSCORE_API int KRHSCORE_CALL KRHScoreGameLifesGet(void);

/* 18: KRHScoreLvlNew records that the current game reached `level`, with its
 * lives, score and time, in the level log. The library gives level numbers
 * no meaning of its own. */
KRHSCORE_API void KRHSCORE_CALL KRHScoreLvlNew(int level);

/* 4: KRHScoreGameEndOk ends the current game: it ranks it into the row of
 * its mode, saves the score file and starts afresh (the current game is
 * then empty, in mode 0: call KRHScoreGameNew3 before the next game).
 *
 *   Returns the rank the result reached, 0 being the best, or -1 when it did
 * not enter the table: its score is below that of the row's last rank, its
 * mode names no row (a game loaded under other table counts), or there is
 * no table yet. The rank is that in the table as stored, with the results
 * that other games running at the same time ranked meanwhile. A result
 * equal to a stored score ranks above it (the newest first); slots that no
 * result entered hold 0, so every score of 0 or more enters while a row
 * still has them. Scores compare as unsigned numbers: a negative score
 * ranks above every other. The entered result carries the name
 * KRHScoreLastNameGet gives, the time in UTC, the processor clock (its
 * measure waits 750 ms) and everything recorded of the game.
 *
 *   A failed save is not reported: the rank is returned all the same and the
 * result stays in the table in memory, where the next successful save
 * (KRHScoreNameSet, KRHScoreFInit) writes it. */
KRHSCORE_API int KRHSCORE_CALL KRHScoreGameEndOk(void);

/* ------------------------------------------------------------------------
 * Saved games
 */

/* 10: KRHScoreGameSave saves the current game, with the active time up to
 * now, under `saveName` in the storage folder, and leaves it the current
 * game. NULL and the empty text are one name of their own. The file name is
 * "HScoreDll_<name>.sav" with every byte of the name that is not an ASCII
 * letter or digit made '_' ("HScoreDll_null.sav" for NULL or empty), so
 * names that differ only there share one file; a later save of the same
 * name replaces it. Returns 1 when the file is in place; 0 when it could
 * not be written (no writable storage folder, a path too long for the
 * system, a game too large to keep), and then an older file of that name
 * stays as it was. */
KRHSCORE_API bool KRHSCORE_CALL KRHScoreGameSave(const char* saveName);

/* 8: KRHScoreGameLoad makes the game saved under `saveName` (see
 * KRHScoreGameSave; looked for in the storage folder, then in the current
 * folder) the current game, in the mode it was saved in; `mode` is then not
 * used. The saved file stays and can be loaded again. Returns 1 when it was
 * loaded. Returns 0 when there is no such file or it is damaged, of another
 * HScoreVer or cut short; then the current game is a fresh one in `mode`
 * (taken as given, not bounded by the table) with the score 0, 0 lives,
 * empty logs and no game id or checksums. */
KRHSCORE_API bool KRHSCORE_CALL KRHScoreGameLoad(unsigned int mode, const char* saveName);

/* ------------------------------------------------------------------------
 * The high-score table
 */

/* 2: KRHScoreComplNumbGet returns the number of game modes (rows) that the
 * last KRHScoreInit asked for, 0 taken as 1; 0 before KRHScoreInit. */
KRHSCORE_API unsigned int KRHSCORE_CALL KRHScoreComplNumbGet(void);

/* 14: KRHScoreHScoreNumbGet returns the number of ranks per mode (columns)
 * that the last KRHScoreInit asked for, 0 taken as 1; 0 before
 * KRHScoreInit. */
KRHSCORE_API unsigned int KRHSCORE_CALL KRHScoreHScoreNumbGet(void);

/* 24: KRHScoreValGet returns the score at `rank` of `mode`; 0 when there is
 * no such slot (rank or mode out of range, or no table), as for a slot that
 * no result entered. */
KRHSCORE_API int KRHSCORE_CALL KRHScoreValGet(unsigned int rank, unsigned int mode);

/* 19: KRHScoreNameGet returns the name at `rank` of `mode`, at most 32
 * bytes and terminated; the empty text when there is no such slot.
 *
 *   The text is the library's: it stays valid until the next KRHScoreInit
 * (or until the library is unloaded), and it always holds the name of that
 * rank and mode as of the last change of the table. A ranked result, a
 * rename or KRHScoreClear may therefore change it, and so may the results
 * of other games running at the same time, which come in with this game's
 * next change of the table. Copy it to keep it. */
KRHSCORE_API const char* KRHSCORE_CALL KRHScoreNameGet(unsigned int rank, unsigned int mode);

/* 20: KRHScoreNameSet names the result at `rank` of `mode` `name` (its first
 * 32 bytes; NULL is never read and counts as the empty name), makes it the
 * name of the next ranked result (KRHScoreLastNameGet) and saves the score
 * file. The result renamed is the one this game saw at that rank: where
 * another game's results moved it meanwhile, it is renamed where it now
 * stands, and where they pushed it out of the table no slot is renamed.
 *
 *   Returns 1 when saved. Returns 0, with nothing changed, when there is no
 * such slot; and 0 when the save failed (no writable storage folder, the
 * lock not had within 5 seconds), with the new name kept in memory. */
KRHSCORE_API bool KRHSCORE_CALL KRHScoreNameSet(unsigned int rank, const char* name,
                                                unsigned int mode);

/* 16: KRHScoreLastNameGet returns the name that the next ranked result will
 * carry, at most 32 bytes and terminated: the last KRHScoreNameSet's, else
 * the one stored in the score file, else the user's login name; the empty
 * text before KRHScoreInit.
 *
 *   The text is the library's: it stays valid as long as the library is
 * loaded, and changes with KRHScoreInit and KRHScoreNameSet. */
KRHSCORE_API const char* KRHSCORE_CALL KRHScoreLastNameGet(void);

/* 1: KRHScoreClear resets every slot of every mode to the score 0 and the
 * name `defaultName` (NULL is the empty name) and saves the score file. The
 * name of the next ranked result is not changed. Returns 1 when saved; 0
 * when not (no table yet, no writable storage folder, the lock not had
 * within 5 seconds), and then the table in memory is cleared all the same. */
KRHSCORE_API bool KRHSCORE_CALL KRHScoreClear(const char* defaultName);

/* ------------------------------------------------------------------------
 * The pages
 *
 *   Each page is written to the one file kr_hscore.html (on Windows in the
 * user's temporary folder, on Linux in a private folder of the user's,
 * $XDG_RUNTIME_DIR/hscoredll/ or else ${TMPDIR:-/tmp}/hscoredll-<uid>/) and
 * opened in the user's browser (the shell on Windows, xdg-open on Linux);
 * the call returns once the browser has been asked, without waiting for
 * it. The pages show the images of the folder KRHSImages beside the
 * library. A page file that cannot be written shows nothing and is not
 * reported.
 */

/* 23: KRHScoreSendLookIsPresent returns 1 when KRHScoreLook and KRHScoreSend
 * will show their pages: the settings file was read and names both page
 * addresses, and it does not switch the pages off (SendDisable). 0
 * otherwise: a game then hides its buttons for them. */
KRHSCORE_API bool KRHSCORE_CALL KRHScoreSendLookIsPresent(void);

/* 17: KRHScoreLook shows the page that leads the player on to the portal's
 * online high-score list of the game. Does nothing when
 * KRHScoreSendLookIsPresent is 0; shows the error box "Broken dll - can't
 * load resources" when the page's template in the library is damaged. */
KRHSCORE_API void KRHSCORE_CALL KRHScoreLook(void);

/* 22: KRHScoreSend builds the score report of the whole local table, signs
 * it, and shows the send page, whose form posts it to the portal when the
 * player presses "Send" there. When no slot holds a score other than 0 it
 * shows the empty page instead. Does nothing when KRHScoreSendLookIsPresent
 * is 0; shows the error box "Broken dll - can't load resources" when a
 * template in the library is damaged; shows nothing when the report cannot
 * be built (memory exhausted). The names on the send page come through the
 * name print callback, when one is set. */
KRHSCORE_API void KRHSCORE_CALL KRHScoreSend(void);

/* The name print callback: writes the form in which the player name `name`
 * (terminated, at most 32 bytes, as stored) is shown on the send page into
 * `out`, which holds `outSize` bytes (always 260, all zero on entry), as a
 * terminated text; a text that fills all 260 bytes is taken whole. The
 * library escapes the text for the page, so it is plain text, not HTML. The
 * score report carries the stored names, whatever the callback writes. It
 * is called on the game's thread from within KRHScoreSend, once for each
 * name shown. It should not call the library's functions: the library stays
 * sound if it does, but what the page being written then shows is not
 * defined. */
typedef void(KRHSCORE_CALL* KRHScorePrintCallBackName)(const char* name, char* out, int outSize);

/* 21: KRHScorePrintCallBackNameSet installs `callback` as the name print
 * callback, in place of one set before; NULL returns to showing the stored
 * names. It stays installed until the next call, across KRHScoreInit and
 * KRHScoreFInit. */
KRHSCORE_API void KRHSCORE_CALL KRHScorePrintCallBackNameSet(KRHScorePrintCallBackName callback);

#if !defined(_WIN32)
/* ------------------------------------------------------------------------
 * Linux only: the game's input
 *
 *   Linux has no thread hooks through which the library could watch the
 * game's input, so a game's own event loop (SDL, GLFW, X11, ...) reports its
 * input here, on the game's thread, between KRHScoreInit and KRHScoreFInit;
 * events reported at other times are not counted. What they feed is the
 * activity the report carries: active play time, clicks, key repeats and
 * mouse travel. These functions have no ordinal (there is no Windows
 * counterpart).
 */

/* KRHScoreMouseEvent reports a mouse event with the pointer's screen
 * position in pixels; `buttonReleased` is true when the event is the release
 * of the left, right or middle button (presses, the wheel and other buttons
 * are false). Report every mouse event, motion included: travel is measured
 * between reported positions. The cursor position the library takes at
 * KRHScoreInit is that of the last event reported, at any time, or (0, 0)
 * before any, so the first report after start measures travel from there. */
KRHSCORE_API void KRHSCORE_CALL KRHScoreMouseEvent(int x, int y, bool buttonReleased);

/* KRHScoreKeyEvent reports a key-down event; `repeated` is true when the key
 * was already down (an auto-repeat). Only repeats count as activity. */
KRHSCORE_API void KRHSCORE_CALL KRHScoreKeyEvent(bool repeated);
#endif

#ifdef __cplusplus
}
#endif

#endif /* HSCOREDLL_H */
