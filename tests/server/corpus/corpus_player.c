/*
 * Star Miner played at a player's pace through libHScoreDll.so, for the
 * cheat corpus (make_corpus.py): one run is one session of one machine,
 * its games, and the send page of its table.
 *
 *   corpus_player [--seed N] [--scale X] [--input human|none|steady]
 *                 [--no-send] [GAME...]
 *
 * GAME is NAME:MODE:DODGE or NAME:MODE:DODGE:pause: a game of the player
 * NAME in mode MODE (0 to 2) who dodges DODGE percent of the rocks; with
 * "pause" the game is saved after level 2 and resumed after the next game
 * (or at the end of the session). Each finished game is ranked and named
 * after its player. Then the table is sent: the run prints the path of the
 * send page the library wrote, whose Data2 field is the packet.
 *
 * The time: the library reads the system's monotonic clock and sleeps; this
 * program defines both (clock_gettime, nanosleep), so that the library
 * sees a clock that the play moves on, by the seconds a player would take,
 * times --scale (0.1: the same play with the clock ten times too fast). The
 * calendar time stays the real one. Input: "human" moves, clicks and holds
 * keys at a player's irregular pace, "none" reports no input at all,
 * "steady" plays every wave in the same time with the same input, as a
 * program would. Waves come at least 2 s apart (the game's pace).
 *
 * Exit status: 0 done, 1 the library failed, 64 usage.
 */
#define _GNU_SOURCE
#include <errno.h>
#include <stdbool.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include "HScoreDll.h"
#include "demo_system.h"
#include "star_miner.h"

enum { kRanks = 5, kExitUsage = 64, kMaxGames = 64, kLeastWaveMs = 2000 };
static const char kGameId[] = "star-miner-1.0";

/* ------------------------------------------------------------ the clock */

/* Seen by the library: exported from the program (the build hides symbols
 * by default). */
#define CORPUS_EXPORT __attribute__((visibility("default")))

static uint64_t g_nowMs = 3600000; /* the simulated monotonic clock */
static double g_scale = 1.0;

CORPUS_EXPORT int clock_gettime(clockid_t clock, struct timespec* out) {
    if (clock == CLOCK_REALTIME || clock == CLOCK_REALTIME_COARSE)
        return (int)syscall(SYS_clock_gettime, clock, out);
    out->tv_sec = (time_t)(g_nowMs / 1000);
    out->tv_nsec = (long)(g_nowMs % 1000) * 1000000L;
    return 0;
}

CORPUS_EXPORT int nanosleep(const struct timespec* request, struct timespec* left) {
    if (!request || request->tv_nsec < 0 || request->tv_nsec >= 1000000000L) {
        errno = EINVAL;
        return -1;
    }
    g_nowMs += (uint64_t)request->tv_sec * 1000u + (uint64_t)request->tv_nsec / 1000000u;
    if (left) left->tv_sec = 0, left->tv_nsec = 0;
    return 0;
}

/* Lets `ms` of a player's time pass, at the clock's scale. */
static void Pass(double ms) {
    if (ms > 0) g_nowMs += (uint64_t)(ms * g_scale + 0.5);
}

/* ------------------------------------------------------------ the hands */

/* The player's own randomness, apart from the game's. */
static uint64_t g_hands = 88172645463325252ull;
static double Uniform(void) {
    g_hands ^= g_hands << 13;
    g_hands ^= g_hands >> 7;
    g_hands ^= g_hands << 17;
    return (double)(g_hands >> 11) / 9007199254740992.0;
}
static int Between(int low, int high) { return low + (int)(Uniform() * (high - low + 1)); }

typedef enum { kHuman, kNone, kSteady } InputKind;

typedef struct {
    InputKind input;
    int x, y;
    double pace; /* the player's slowness: 0.5 quick to 1.5 slow */
} Hands;

static void Event(Hands* h, bool click) {
    KRHScoreMouseEvent(h->x, h->y, click);
}

/* A wave: the rocks fall for at least 2 s; the player moves, clicks and
 * holds keys meanwhile, and the ore is counted when the wave is over. */
static void Wave(void* context, int level, int wave) {
    Hands* h = context;
    if (h->input == kSteady) {
        /* The same moves at the same times, every wave. */
        for (int step = 0; step < 4; ++step) {
            Pass(kLeastWaveMs / 8);
            h->x = 200 + 30 * step, h->y = 300;
            Event(h, step == 3);
        }
        KRHScoreKeyEvent(true);
        Pass(kLeastWaveMs / 2 + 500);
        return;
    }
    /* A player: waits a moment at the start of a level, then each wave
     * takes the game's 2 s and the player's own time on top. */
    if (wave == 0) Pass(Between(800, 4000) * h->pace);
    double left = kLeastWaveMs + Between(0, 2500) * h->pace + (Uniform() < 0.1 ? Between(1000, 6000) : 0);
    int moves = Between(3, 14);
    for (int move = 0; move < moves; ++move) {
        double piece = left / (moves - move) * (0.5 + Uniform());
        if (piece > left) piece = left;
        Pass(piece);
        left -= piece;
        if (h->input == kNone) continue;
        h->x += Between(-120, 120), h->y += Between(-80, 80) + level - wave;
        if (h->x < 0) h->x = -h->x;
        if (h->y < 0) h->y = -h->y;
        bool click = Uniform() < 0.35;
        Event(h, click);
        if (Uniform() < 0.3) {
            KRHScoreKeyEvent(false);
            for (int held = Between(0, 4); held > 0; --held) KRHScoreKeyEvent(true);
        }
    }
    Pass(left);
}

/* ------------------------------------------------------------ the session */

typedef struct {
    char name[64];
    unsigned mode;
    unsigned dodge;
    bool pause;
} Planned;

static bool ParseGame(const char* text, Planned* out) {
    char pause[16] = "";
    int consumed = 0;
    out->pause = false;
    if (sscanf(text, "%63[^:]:%u:%u%n", out->name, &out->mode, &out->dodge, &consumed) != 3) return false;
    if (text[consumed] == ':' && sscanf(text + consumed + 1, "%15s", pause) == 1 && strcmp(pause, "pause") == 0)
        out->pause = true;
    else if (text[consumed] != '\0')
        return false;
    return out->mode < kStarMinerModes && out->dodge <= 100;
}

static void Start(StarMinerGame* g, const Planned* p) {
    g->player = p->name;
    g->mode = p->mode;
    g->level = 1;
    KRHScoreGameNew3(kGameId, kStarMinerStartLives, p->mode);
}

static bool Finish(const StarMinerGame* g) {
    int rank = KRHScoreGameEndOk();
    return rank < 0 || KRHScoreNameSet((unsigned)rank, g->player, g->mode);
}

/* Loads the saved game, plays it to its end and ranks it. */
static bool Resume(StarMinerGame* paused, Hands* hands, unsigned dodge) {
    Pass(Between(3000, 20000));
    if (!KRHScoreGameLoad(paused->mode, paused->player)) return false;
    StarMinerHands play = {Wave, hands, dodge};
    StarMinerPlay(paused, 0, &play);
    return Finish(paused);
}

static int Usage(void) {
    fprintf(stderr, "usage: corpus_player [--seed N] [--scale X] [--input human|none|steady] [--no-send] "
                    "[NAME:MODE:DODGE[:pause]...]\n");
    return kExitUsage;
}

int main(int argc, char** argv) {
    unsigned seed = 1;
    bool send = true;
    Hands hands = {kHuman, 400, 300, 1.0};
    Planned games[kMaxGames];
    int count = 0;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--seed") == 0 && i + 1 < argc) {
            seed = (unsigned)strtoul(argv[++i], NULL, 10);
        } else if (strcmp(argv[i], "--scale") == 0 && i + 1 < argc) {
            g_scale = strtod(argv[++i], NULL);
            if (!(g_scale > 0)) return Usage();
        } else if (strcmp(argv[i], "--input") == 0 && i + 1 < argc) {
            const char* kind = argv[++i];
            hands.input = strcmp(kind, "none") == 0 ? kNone : strcmp(kind, "steady") == 0 ? kSteady : kHuman;
            if (hands.input == kHuman && strcmp(kind, "human") != 0) return Usage();
        } else if (strcmp(argv[i], "--no-send") == 0) {
            send = false;
        } else if (count < kMaxGames && ParseGame(argv[i], &games[count])) {
            ++count;
        } else {
            return Usage();
        }
    }
    setvbuf(stdout, NULL, _IOLBF, 0);
    StarMinerSeed(seed);
    g_hands ^= (uint64_t)seed * 0x9E3779B97F4A7C15ull;
    hands.pace = 0.5 + Uniform();

    if (!KRHScoreSendLookIsPresent()) {
        fprintf(stderr, "corpus_player: the library found no settings file (HScoreDll.ini)\n");
        return 1;
    }
    KRHScoreInit(kRanks, kStarMinerModes, "Nobody");
    StarMinerGame paused = {0};
    unsigned pausedDodge = 0;
    bool hasPaused = false;
    for (int i = 0; i < count; ++i) {
        StarMinerHands play = {Wave, &hands, games[i].dodge};
        StarMinerGame game;
        Pass(Between(3000, 20000)); /* the menus between games */
        Start(&game, &games[i]);
        if (games[i].pause && !hasPaused) {
            if (!StarMinerPlay(&game, 2, &play)) {
                if (!KRHScoreGameSave(game.player)) return 1;
                paused = game;
                pausedDodge = games[i].dodge;
                hasPaused = true;
                continue;
            }
        } else {
            StarMinerPlay(&game, 0, &play);
        }
        if (!Finish(&game)) return 1;
        /* The paused game goes on after the next one. */
        if (hasPaused && !Resume(&paused, &hands, pausedDodge)) return 1;
        hasPaused = false;
    }
    if (hasPaused && !Resume(&paused, &hands, pausedDodge)) return 1;

    if (send) {
        char page[4096];
        if (!DemoPageFile(page, sizeof page)) return 1;
        remove(page);
        KRHScoreSend();
        FILE* written = fopen(page, "rb");
        if (!written) {
            fprintf(stderr, "corpus_player: KRHScoreSend wrote no page (expected %s)\n", page);
            return 1;
        }
        fclose(written);
        printf("%s\n", page);
    }
    return KRHScoreFInit() ? 0 : 1;
}
