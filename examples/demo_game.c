/*
 * "Star Miner", a small game that shows how a game uses HScoreDll.
 *
 * It plays a few games with scores, lives and levels, saves one in the
 * middle and resumes it, ranks every result into the high-score table,
 * prints the table of each game mode and finally hands the table to the
 * portal with KRHScoreSend, which opens the send page in the browser.
 *
 * The calling sequence of a game:
 *   KRHScoreInit                       once, at start
 *   KRHScoreGameNew3                   at the start of every game
 *   KRHScoreGameScoreAdd / ...LifesAdd / KRHScoreLvlNew   during play
 *   KRHScoreGameSave, KRHScoreGameLoad to interrupt and resume a game
 *   KRHScoreGameEndOk                  at the end: ranks the result
 *   KRHScoreNameSet                    names the ranked result
 *   KRHScoreNameGet, KRHScoreValGet    read the table
 *   KRHScoreSend or KRHScoreLook       pages in the browser
 *   KRHScoreFInit                      once, at the end
 *
 * The library reads its settings file HScoreDll.ini (with its checksum
 * companion HScoreDll.ini.crc) when it is loaded; the demo's build puts a
 * signed one beside the library. The table survives the run: the next run
 * starts by showing it.
 *
 *   hscore-demo          plays, prints the table, opens the send page
 *
 * Exit status: 0 done, 1 the library could not do its part (the message
 * says what), 2 a wrong command line.
 */
#include <stdbool.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "HScoreDll.h"
#include "demo_settings.h"
#include "demo_system.h"
#include "star_miner.h"

/* The table: 5 ranks in each of the game modes, whose names the settings
 * file repeats (HScoreLvl0 to HScoreLvl2) for the send page. */
enum { kRanks = 5, kModes = kStarMinerModes };
static const char* const kModeNames[kModes] = {"Easy", "Normal", "Hard"};
static const char kGameId[] = "star-miner-1.0";
static const char kNobody[] = "Nobody";

static const char* g_program = "hscore-demo";

/* Ends the run with a one-line message on standard error. */
static void Fail(const char* what) {
    fprintf(stderr, "%s: %s\n", g_program, what);
    exit(1);
}

/* ------------------------------------------------------------ the "game" */

typedef StarMinerGame Game;

/* What the player's hands did during a wave. On Windows the library watches
 * the game's input through thread hooks; on Linux the game's event loop
 * reports it. (The moves do not draw on the game's random generator, so
 * that both play the same games.) */
static void ReportInput(void* context, int level, int wave) {
    (void)context;
#if !defined(_WIN32)
    int x = 100 + 37 * wave, y = 80 + 23 * level;
    for (int step = 0; step < 4; ++step) KRHScoreMouseEvent(x + 25 * step, y + 10 * step, false);
    KRHScoreMouseEvent(x + 100, y + 40, true); /* a click */
    KRHScoreKeyEvent(false);
    for (int held = wave % 3; held > 0; --held) KRHScoreKeyEvent(true); /* auto-repeat */
#else
    (void)level;
    (void)wave;
#endif
}

static bool Play(Game* g, int pauseAfter) {
    static const StarMinerHands kHands = {ReportInput, NULL, 0};
    return StarMinerPlay(g, pauseAfter, &kHands);
}

static const char* Lives(int n) { return n == 1 ? "life" : "lives"; }

static void Start(Game* g, const char* player, unsigned mode) {
    g->player = player;
    g->mode = mode;
    g->level = 1;
    KRHScoreGameNew3(kGameId, kStarMinerStartLives, mode);
    printf("%-6s starts a game in mode %s\n", player, kModeNames[mode]);
}

/* Ranks the finished game and names the result after its player. */
static void Finish(const Game* g) {
    int score = KRHScoreGameScoreGet();
    int lives = KRHScoreGameLifesGet();
    int last = g->level > kStarMinerLastLevel ? kStarMinerLastLevel : g->level;
    int rank = KRHScoreGameEndOk();
    if (lives == 0)
        printf("%-6s loses the last life at level %d with %d points: ", g->player, last, score);
    else
        printf("%-6s finishes all %d levels with %d points and %d %s left: ", g->player, last, score,
               lives, Lives(lives));
    if (rank < 0) {
        printf("not in the table\n");
        return;
    }
    printf("rank %d in %s\n", rank + 1, kModeNames[g->mode]);
    if (!KRHScoreNameSet((unsigned)rank, g->player, g->mode))
        Fail("KRHScoreNameSet failed: the score file could not be written (is the storage folder writable?)");
}

/* ------------------------------------------------------------ the table */

/* The number of slots with a result. */
static int FilledSlots(void) {
    int filled = 0;
    for (unsigned mode = 0; mode < KRHScoreComplNumbGet(); ++mode)
        for (unsigned rank = 0; rank < KRHScoreHScoreNumbGet(); ++rank)
            if (KRHScoreValGet(rank, mode) != 0) ++filled;
    return filled;
}

/* Prints the filled slots of every mode. */
static void PrintTable(void) {
    unsigned modes = KRHScoreComplNumbGet(), ranks = KRHScoreHScoreNumbGet();
    for (unsigned mode = 0; mode < modes; ++mode) {
        printf("  %s\n", mode < kModes ? kModeNames[mode] : "?");
        int shown = 0;
        for (unsigned rank = 0; rank < ranks; ++rank) {
            int score = KRHScoreValGet(rank, mode);
            if (score == 0) continue;
            /* A name may fill its 32-byte field without a terminator. */
            printf("    %u. %-12.32s %8d\n", rank + 1, KRHScoreNameGet(rank, mode), score);
            ++shown;
        }
        if (!shown) printf("    (no results)\n");
    }
}

/* The next games depend on what the table already holds. */
static void SeedFromTable(void) {
    for (unsigned mode = 0; mode < KRHScoreComplNumbGet(); ++mode)
        for (unsigned rank = 0; rank < KRHScoreHScoreNumbGet(); ++rank)
            StarMinerSeedAdd((unsigned)KRHScoreValGet(rank, mode) * (rank + 1));
}

/* ------------------------------------------------------------ the pages */

static void SendTable(void) {
    char page[4096], shown[4096];
    if (!DemoPageFile(page, sizeof page)) Fail("cannot tell where the library writes its pages");
    DemoPageFileForUser(page, shown, sizeof shown);
    bool browser = DemoPrepareBrowser();
    remove(page); /* so that the check below sees this run's page */

    KRHScoreSend();

    FILE* written = fopen(page, "rb");
    if (!written) {
        char what[4200];
        snprintf(what, sizeof what, "KRHScoreSend wrote no page (expected %s)", shown);
        Fail(what);
    }
    fclose(written);
    if (browser)
        printf("The send page is opening in your browser (%s).\nPress \"Send\" there to post the table.\n",
               shown);
    else
        printf("No browser can be opened here (no display). The send page is the file\n  %s\n"
               "Open it in a browser and press \"Send\" to post the table.\n",
               shown);
}

/* ------------------------------------------------------------ main */

int main(int argc, char** argv) {
    if (argc > 0 && argv[0] && argv[0][0]) {
        const char* base = strrchr(argv[0], '/');
#if defined(_WIN32)
        const char* back = strrchr(argv[0], '\\');
        if (!base || (back && back > base)) base = back;
#endif
        g_program = base ? base + 1 : argv[0];
    }
    if (argc > 1) {
        if (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0) {
            printf("usage: %s\nPlays a few games of Star Miner with HScoreDll, prints the high-score\n"
                   "table and opens the page that sends it. It takes no arguments.\n",
                   g_program);
            return 0;
        }
        fprintf(stderr, "%s: unexpected argument '%s' (it takes none; see --help)\n", g_program, argv[1]);
        return 2;
    }
    setvbuf(stdout, NULL, _IOLBF, 0);

    /* The library read its settings when it was loaded. Without them the
     * table still works, but the pages do not: the demo stops here. */
    if (!KRHScoreSendLookIsPresent()) {
        char folder[4096], why[8400];
        if (!DemoLibraryFolder(folder, sizeof folder)) strcpy(folder, ".");
        DemoExplainSettings(folder, why, sizeof why);
        Fail(why);
    }

    KRHScoreInit(kRanks, kModes, kNobody);
    printf("Star Miner with HScoreDll: %u modes, %u ranks each\n\n", KRHScoreComplNumbGet(),
           KRHScoreHScoreNumbGet());
    if (FilledSlots() == 0) {
        printf("No high scores yet: this is the first run.\n");
    } else {
        printf("High scores kept from the last run:\n");
        PrintTable();
    }
    printf("\n");
    SeedFromTable();

    Game game, paused;
    Start(&game, "Alice", 0);
    Play(&game, 0);
    Finish(&game);

    /* Bob stops after level 2; his game is saved and resumed later. */
    Start(&paused, "Bob", 1);
    Play(&paused, 2);
    int savedScore = KRHScoreGameScoreGet(), savedLives = KRHScoreGameLifesGet();
    if (!KRHScoreGameSave(paused.player))
        Fail("KRHScoreGameSave failed: the saved game could not be written (is the storage folder writable?)");
    printf("%-6s saves his game after level %d: %d points, %d %s\n", paused.player,
           paused.level - 1, savedScore, savedLives, Lives(savedLives));

    Start(&game, "Carol", 2);
    Play(&game, 0);
    Finish(&game);

    if (!KRHScoreGameLoad(paused.mode, paused.player))
        Fail("KRHScoreGameLoad found no saved game of Bob's");
    if (KRHScoreGameScoreGet() != savedScore || KRHScoreGameLifesGet() != savedLives)
        Fail("the resumed game differs from the saved one");
    printf("%-6s resumes his game at level %d: %d points, %d %s\n", paused.player, paused.level,
           KRHScoreGameScoreGet(), KRHScoreGameLifesGet(), Lives(KRHScoreGameLifesGet()));
    Play(&paused, 0);
    Finish(&paused);

    Start(&game, "Dave", 0);
    Play(&game, 0);
    Finish(&game);

    printf("\nHigh scores:\n");
    PrintTable();
    printf("\n");

    SendTable();

    if (!KRHScoreFInit())
        Fail("KRHScoreFInit failed: the score file could not be written (is the storage folder writable?)");
    return 0;
}
