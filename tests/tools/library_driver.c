/*
 * Plays one fixed game through libHScoreDll.so, loaded with dlopen() as a
 * game loads it, so that the tests of hscore have files and a page the
 * library itself wrote:
 *
 *   tool_library_driver LIBRARY
 *
 * In the current folder the library must find a signed HScoreDll.ini. The
 * run builds a table of 2 modes x 5 ranks, plays a game in mode 1 (score
 * 1500, one life lost, level 2, 250 more points, level 3), saves it as
 * "Quick Save!" (the file HScoreDll_Quick_Save_.sav), ranks it, names the
 * result "A&B <Tester>", sends the table (the send page) and finishes.
 * It prints one line per result:
 *   saved B / rank N / name-set B / finit B
 *
 * Exit status: 0 every call made, 2 the library or an export is missing.
 */
#include <dlfcn.h>
#include <stdbool.h>
#include <stdio.h>

typedef void (*InitFn)(unsigned, unsigned, const char*);
typedef void (*NewGameFn)(const char*, int, unsigned);
typedef void (*IntArgFn)(int);
typedef bool (*TextArgBoolFn)(const char*);
typedef int (*IntFn)(void);
typedef bool (*NameSetFn)(unsigned, const char*, unsigned);
typedef void (*VoidFn)(void);
typedef bool (*BoolFn)(void);

static void* g_library;

static void* Export(const char* name) {
    void* symbol = dlsym(g_library, name);
    if (!symbol) fprintf(stderr, "tool_library_driver: the library has no export %s\n", name);
    return symbol;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: tool_library_driver LIBRARY\n");
        return 2;
    }
    g_library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!g_library) {
        fprintf(stderr, "tool_library_driver: %s\n", dlerror());
        return 2;
    }
    InitFn init = (InitFn)Export("KRHScoreInit");
    NewGameFn newGame = (NewGameFn)Export("KRHScoreGameNew3");
    IntArgFn scoreSet = (IntArgFn)Export("KRHScoreGameScoreSet");
    IntArgFn scoreAdd = (IntArgFn)Export("KRHScoreGameScoreAdd");
    IntArgFn livesAdd = (IntArgFn)Export("KRHScoreGameLifesAdd");
    IntArgFn levelNew = (IntArgFn)Export("KRHScoreLvlNew");
    TextArgBoolFn save = (TextArgBoolFn)Export("KRHScoreGameSave");
    IntFn endOk = (IntFn)Export("KRHScoreGameEndOk");
    NameSetFn nameSet = (NameSetFn)Export("KRHScoreNameSet");
    VoidFn send = (VoidFn)Export("KRHScoreSend");
    BoolFn finit = (BoolFn)Export("KRHScoreFInit");
    if (!init || !newGame || !scoreSet || !scoreAdd || !livesAdd || !levelNew || !save || !endOk ||
        !nameSet || !send || !finit)
        return 2;

    init(5, 2, "Nobody");
    newGame("tool-test-game", 3, 1);
    scoreSet(1500);
    livesAdd(-1);
    levelNew(2);
    scoreAdd(250);
    levelNew(3);
    printf("saved %d\n", save("Quick Save!") ? 1 : 0);
    const int rank = endOk();
    printf("rank %d\n", rank);
    printf("name-set %d\n", nameSet((unsigned)rank, "A&B <Tester>", 1) ? 1 : 0);
    send();
    printf("finit %d\n", finit() ? 1 : 0);
    return 0;
}
