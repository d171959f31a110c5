/*
 * Plays levels wave by wave, drawing ore and hits from one file-wide generator; score and lives
 * are kept in HScoreDll, while the game struct carries only the mode and the level reached.
 */
#include "star_miner.h"

#include "HScoreDll.h"

static unsigned g_seed = 1;

void StarMinerSeed(unsigned seed) { g_seed = seed; }

void StarMinerSeedAdd(unsigned more) { g_seed += more; }

static unsigned Random(unsigned below) {
    /* Unsigned wrap-around is intended; the result uses the upper bits because the low bits of
       such a generator repeat quickly. */
    g_seed = g_seed * 1103515245u + 12345u;
    return (g_seed >> 16) % below;
}

bool StarMinerPlay(StarMinerGame* g, int pauseAfter, const StarMinerHands* hands) {
    static const unsigned kHitChance[kStarMinerModes] = {12, 20, 30}; /* percent per wave */
    /* Integer division truncates: mode 1 with dodgePercent 50 gives 20 * 50 / 100 = 10, and mode 0
       with 95 gives 0. */
    const unsigned chance = kHitChance[g->mode % kStarMinerModes] * (100u - hands->dodgePercent % 101u) / 100u;
    for (; g->level <= kStarMinerLastLevel; ++g->level) {
        KRHScoreLvlNew(g->level);
        bool hit = false;
        for (int wave = 0; wave < kStarMinerWaves; ++wave) {
            if (hands->wave) hands->wave(hands->context, g->level, wave);
            const int ore = kStarMinerLeastOre + (int)Random(kStarMinerMostOre - kStarMinerLeastOre + 1);
            KRHScoreGameScoreAdd(ore * (int)(g->mode + 1) * g->level);
            /* After a hit no more hit draws are made in this level, which shifts all later random
               values. */
            if (!hit && Random(100) < chance) {
                hit = true;
                KRHScoreGameLifesAdd(-1);
                if (KRHScoreGameLifesGet() == 0) return true;
            }
        }
        if (g->level % 3 == 0) KRHScoreGameLifesAdd(1); /* a bonus life */
        if (g->level == pauseAfter) {
            /* The return skips the loop's own increment, so step here or a resumed game would
               replay this level. */
            ++g->level;
            return false;
        }
    }
    return true;
}
