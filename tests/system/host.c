/*
 * A stand-in game for the real-system tests: it loads libHScoreDll.so with
 * dlopen(), calls the exports named on its command line in order and prints
 * one line per result, so that a driver script can compare what happened.
 *
 *   hscore_host sign FILE
 *       writes FILE.crc, the 4-byte little-endian checksum companion of FILE
 *       (the library is not loaded)
 *   hscore_host LIBRARY COMMAND [ARG...] [COMMAND [ARG...]]...
 *       loads LIBRARY and runs the commands in order
 *
 * Commands (a text argument "-" stands for a null pointer):
 *   init RANKS MODES NAME    KRHScoreInit
 *   finit                    KRHScoreFInit            prints "finit B"
 *   clear NAME               KRHScoreClear            prints "clear B"
 *   new ID LIVES MODE        KRHScoreGameNew3
 *   score-set N | score-add N | score                 prints "score N"
 *   lives-set N | lives-add N | lives                 prints "lives N"
 *   level N                  KRHScoreLvlNew
 *   end                      KRHScoreGameEndOk        prints "rank N"
 *   save NAME                KRHScoreGameSave         prints "save B"
 *   load MODE NAME           KRHScoreGameLoad         prints "load B"
 *   name R M                 KRHScoreNameGet          prints "name R M <text>"
 *   value R M                KRHScoreValGet           prints "value R M N"
 *   name-set R NAME M        KRHScoreNameSet          prints "name-set B"
 *   last-name                KRHScoreLastNameGet      prints "last-name <text>"
 *   counts                   ComplNumbGet, HScoreNumbGet: "counts MODES RANKS"
 *   table                    every slot: "slot M R N <name>"
 *   present                  KRHScoreSendLookIsPresent prints "present B"
 *   look | send              KRHScoreLook, KRHScoreSend
 *   unload                   dlclose
 *
 * Exit status: 0 when every command ran, 2 when the library does not load,
 * 64 on a usage error, 77 when an export that a command needs is missing
 * (the driver reports that as a skipped test).
 */
#include <dlfcn.h>
#include <stdbool.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { kExitLoad = 2, kExitUsage = 64, kExitMissing = 77 };

static void* g_library;

/* The export `name`, or the end of the run when the library lacks it. */
static void* Export(const char* name) {
    void* symbol = dlsym(g_library, name);
    if (!symbol) {
        fprintf(stderr, "hscore_host: the library has no export %s\n", name);
        fflush(stdout);
        exit(kExitMissing);
    }
    return symbol;
}

#define CALL(type, name) ((type)Export(#name))

typedef void (*VoidFn)(void);
typedef bool (*BoolFn)(void);
typedef int (*IntFn)(void);
typedef unsigned (*UnsignedFn)(void);
typedef const char* (*TextFn)(void);
typedef void (*IntArgFn)(int);
typedef bool (*TextArgBoolFn)(const char*);
typedef void (*InitFn)(unsigned, unsigned, const char*);
typedef void (*NewGameFn)(const char*, int, unsigned);
typedef bool (*LoadFn)(unsigned, const char*);
typedef const char* (*SlotTextFn)(unsigned, unsigned);
typedef int (*SlotIntFn)(unsigned, unsigned);
typedef bool (*NameSetFn)(unsigned, const char*, unsigned);

static const char* TextArg(const char* arg) { return strcmp(arg, "-") == 0 ? NULL : arg; }

static long NumberArg(const char* arg) {
    char* end = NULL;
    long value = strtol(arg, &end, 0);
    if (!*arg || *end) {
        fprintf(stderr, "hscore_host: not a number: %s\n", arg);
        exit(kExitUsage);
    }
    return value;
}

static void PrintText(const char* label, const char* text) {
    /* Name fields may be full without a terminator inside; 32 bytes at most. */
    printf("%s %.32s\n", label, text ? text : "(null)");
}

/* One step of the library checksum: h := rotl32(h, 5) ^ byte, from 0. */
static uint32_t ChecksumStep(uint32_t h, unsigned char byte) { return ((h << 5) | (h >> 27)) ^ byte; }

static int Sign(const char* path) {
    FILE* in = fopen(path, "rb");
    if (!in) {
        perror(path);
        return 1;
    }
    uint32_t h = 0;
    unsigned char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, in)) > 0)
        for (size_t i = 0; i < n; ++i) h = ChecksumStep(h, buffer[i]);
    fclose(in);
    char companion[4096];
    if (snprintf(companion, sizeof companion, "%s.crc", path) >= (int)sizeof companion) return 1;
    FILE* out = fopen(companion, "wb");
    if (!out) {
        perror(companion);
        return 1;
    }
    unsigned char le[4] = {(unsigned char)h, (unsigned char)(h >> 8), (unsigned char)(h >> 16),
                           (unsigned char)(h >> 24)};
    bool ok = fwrite(le, 1, 4, out) == 4;
    ok = fclose(out) == 0 && ok;
    return ok ? 0 : 1;
}

/* Runs the command at argv[0]; returns how many arguments it took. */
static int Run(int argc, char** argv) {
    const char* command = argv[0];
    /* Arity of each command, so that missing arguments are a usage error. */
    static const struct {
        const char* name;
        int args;
    } kArity[] = {{"init", 3},     {"finit", 0},    {"clear", 1},     {"new", 3},
                  {"score-set", 1}, {"score-add", 1}, {"score", 0},    {"lives-set", 1},
                  {"lives-add", 1}, {"lives", 0},    {"level", 1},     {"end", 0},
                  {"save", 1},     {"load", 2},     {"name", 2},      {"value", 2},
                  {"name-set", 3}, {"last-name", 0}, {"counts", 0},   {"table", 0},
                  {"present", 0},  {"look", 0},    {"send", 0},      {"unload", 0}};
    int args = -1;
    for (size_t i = 0; i < sizeof kArity / sizeof kArity[0]; ++i)
        if (strcmp(kArity[i].name, command) == 0) args = kArity[i].args;
    if (args < 0) {
        fprintf(stderr, "hscore_host: unknown command %s\n", command);
        exit(kExitUsage);
    }
    if (argc - 1 < args) {
        fprintf(stderr, "hscore_host: %s needs %d arguments\n", command, args);
        exit(kExitUsage);
    }
    if (!g_library && strcmp(command, "unload") != 0) {
        fprintf(stderr, "hscore_host: %s after unload\n", command);
        exit(kExitUsage);
    }
    char** a = argv + 1;

    if (strcmp(command, "init") == 0) {
        CALL(InitFn, KRHScoreInit)((unsigned)NumberArg(a[0]), (unsigned)NumberArg(a[1]), TextArg(a[2]));
        printf("init\n");
    } else if (strcmp(command, "finit") == 0) {
        printf("finit %d\n", CALL(BoolFn, KRHScoreFInit)() ? 1 : 0);
    } else if (strcmp(command, "clear") == 0) {
        printf("clear %d\n", CALL(TextArgBoolFn, KRHScoreClear)(TextArg(a[0])) ? 1 : 0);
    } else if (strcmp(command, "new") == 0) {
        CALL(NewGameFn, KRHScoreGameNew3)(TextArg(a[0]), (int)NumberArg(a[1]), (unsigned)NumberArg(a[2]));
        printf("new\n");
    } else if (strcmp(command, "score-set") == 0) {
        CALL(IntArgFn, KRHScoreGameScoreSet)((int)NumberArg(a[0]));
    } else if (strcmp(command, "score-add") == 0) {
        CALL(IntArgFn, KRHScoreGameScoreAdd)((int)NumberArg(a[0]));
    } else if (strcmp(command, "score") == 0) {
        printf("score %d\n", CALL(IntFn, KRHScoreGameScoreGet)());
    } else if (strcmp(command, "lives-set") == 0) {
        CALL(IntArgFn, KRHScoreGameLifesSet)((int)NumberArg(a[0]));
    } else if (strcmp(command, "lives-add") == 0) {
        CALL(IntArgFn, KRHScoreGameLifesAdd)((int)NumberArg(a[0]));
    } else if (strcmp(command, "lives") == 0) {
        printf("lives %d\n", CALL(IntFn, KRHScoreGameLifesGet)());
    } else if (strcmp(command, "level") == 0) {
        CALL(IntArgFn, KRHScoreLvlNew)((int)NumberArg(a[0]));
    } else if (strcmp(command, "end") == 0) {
        printf("rank %d\n", CALL(IntFn, KRHScoreGameEndOk)());
    } else if (strcmp(command, "save") == 0) {
        printf("save %d\n", CALL(TextArgBoolFn, KRHScoreGameSave)(TextArg(a[0])) ? 1 : 0);
    } else if (strcmp(command, "load") == 0) {
        printf("load %d\n", CALL(LoadFn, KRHScoreGameLoad)((unsigned)NumberArg(a[0]), TextArg(a[1])) ? 1 : 0);
    } else if (strcmp(command, "name") == 0) {
        unsigned r = (unsigned)NumberArg(a[0]), m = (unsigned)NumberArg(a[1]);
        char label[64];
        snprintf(label, sizeof label, "name %u %u", r, m);
        PrintText(label, CALL(SlotTextFn, KRHScoreNameGet)(r, m));
    } else if (strcmp(command, "value") == 0) {
        unsigned r = (unsigned)NumberArg(a[0]), m = (unsigned)NumberArg(a[1]);
        printf("value %u %u %d\n", r, m, CALL(SlotIntFn, KRHScoreValGet)(r, m));
    } else if (strcmp(command, "name-set") == 0) {
        bool ok = CALL(NameSetFn, KRHScoreNameSet)((unsigned)NumberArg(a[0]), TextArg(a[1]),
                                                    (unsigned)NumberArg(a[2]));
        printf("name-set %d\n", ok ? 1 : 0);
    } else if (strcmp(command, "last-name") == 0) {
        PrintText("last-name", CALL(TextFn, KRHScoreLastNameGet)());
    } else if (strcmp(command, "counts") == 0) {
        printf("counts %u %u\n", CALL(UnsignedFn, KRHScoreComplNumbGet)(),
               CALL(UnsignedFn, KRHScoreHScoreNumbGet)());
    } else if (strcmp(command, "table") == 0) {
        unsigned modes = CALL(UnsignedFn, KRHScoreComplNumbGet)();
        unsigned ranks = CALL(UnsignedFn, KRHScoreHScoreNumbGet)();
        SlotTextFn nameGet = CALL(SlotTextFn, KRHScoreNameGet);
        SlotIntFn valueGet = CALL(SlotIntFn, KRHScoreValGet);
        for (unsigned m = 0; m < modes; ++m)
            for (unsigned r = 0; r < ranks; ++r) {
                char label[64];
                snprintf(label, sizeof label, "slot %u %u %d", m, r, valueGet(r, m));
                PrintText(label, nameGet(r, m));
            }
    } else if (strcmp(command, "present") == 0) {
        printf("present %d\n", CALL(BoolFn, KRHScoreSendLookIsPresent)() ? 1 : 0);
    } else if (strcmp(command, "look") == 0) {
        CALL(VoidFn, KRHScoreLook)();
        printf("look\n");
    } else if (strcmp(command, "send") == 0) {
        CALL(VoidFn, KRHScoreSend)();
        printf("send\n");
    } else if (strcmp(command, "unload") == 0) {
        if (g_library && dlclose(g_library) != 0) {
            fprintf(stderr, "hscore_host: dlclose: %s\n", dlerror());
            exit(kExitLoad);
        }
        g_library = NULL;
        printf("unloaded\n");
    }
    fflush(stdout);
    return 1 + args;
}

int main(int argc, char** argv) {
    if (argc == 3 && strcmp(argv[1], "sign") == 0) return Sign(argv[2]);
    if (argc < 2) {
        fprintf(stderr, "usage: hscore_host sign FILE | hscore_host LIBRARY [COMMAND [ARG...]]...\n");
        return kExitUsage;
    }
    /* Output goes to a pipe: keep stdout and the library's stderr lines in
     * the order they happened. */
    setvbuf(stdout, NULL, _IOLBF, 0);
    g_library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!g_library) {
        fprintf(stderr, "hscore_host: cannot load %s: %s\n", argv[1], dlerror());
        return kExitLoad;
    }
    printf("loaded\n");
    for (int i = 2; i < argc;) i += Run(argc - i, argv + i);
    return 0;
}
