/*
 * The play of "Star Miner": the waves of a level, the ore they give, the
 * rocks that cost a life. The demo game (demo_game.c) plays it in no time;
 * the cheat corpus of the score server (tests/server/corpus) plays it at a
 * player's pace, with the hands of players of several skills.
 *
 * What its play can produce, which the score server's configuration of
 * the game declares (tools/demo_road.py):
 *   a level has 6 waves; a wave gives (10 to 49) x (mode + 1) x level
 *   points, never a loss; levels 1 to 6; 3 lives at the start, at most one
 *   lost in a level, one more after levels 3 and 6 (5 at most).
 */
#ifndef HSCORE_STAR_MINER_H
#define HSCORE_STAR_MINER_H

#include <stdbool.h>

enum {
    kStarMinerModes = 3,
    kStarMinerLastLevel = 6,
    kStarMinerWaves = 6, /* per level */
    kStarMinerStartLives = 3,
    kStarMinerLeastOre = 10, /* ore of a wave, times (mode + 1) x level */
    kStarMinerMostOre = 49
};

typedef struct {
    const char* player;
    unsigned mode;
    int level; /* the level to play next */
} StarMinerGame;

/* What the player's hands do during a wave, before the wave's ore is
 * counted: `wave` (may be null) is called with `context`. Of the rocks that
 * would hit, the player dodges dodgePercent percent. */
typedef struct {
    void (*wave)(void* context, int level, int wave);
    void* context;
    unsigned dodgePercent;
} StarMinerHands;

/* The game's random generator: every run with the same seed plays the same
 * games. */
void StarMinerSeed(unsigned seed);
void StarMinerSeedAdd(unsigned more);

/* Plays from g->level on until the lives run out or the last level is
 * done, or until the end of level `pauseAfter` (0: no pause). A level costs
 * at most one life, so every game lasts at least 3 levels. Returns true
 * when the game is over. */
bool StarMinerPlay(StarMinerGame* g, int pauseAfter, const StarMinerHands* hands);

#endif /* HSCORE_STAR_MINER_H */
