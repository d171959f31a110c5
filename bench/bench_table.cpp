/*
 * Builds the played-out high-score table once, by driving the entry functions on a hand-set clock,
 * and lends cut copies of it to the benchmarks. PlayGame fills one slot from a seed made of the
 * slot's index, and BenchTable does so for each mode and rank. PreparedTable copies the first
 * ranks into a table kept per rank count, and ScopedBenchTable swaps that one with the module-wide
 * table and back.
 */
#include "bench/bench_table.h"

#include <cstdio>
#include <map>
#include <utility>

#include "bench/bench_setup.h"
#include "frame/text_copy.h"
#include "score/hscore_entry.h"

namespace hs::bench {

namespace {

// A small deterministic generator (xorshift32), so every run plays the same
// games.
struct Random {
    // Must not start at zero, which the shifts and XORs would keep at zero for ever.
    std::uint32_t state;
    std::uint32_t Next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
};

void PlayGame(HScoreEntry& slot, test::MemoryPlatform& platform, std::uint32_t mode, std::uint32_t index) {
    // The multiplier spreads neighbouring indices over distinct seeds: index 0 starts at
    // 0x9E3779B9, index 1 at 8.
    Random random{0x9E3779B9u ^ (index * 2654435761u)};
    char name[kEntryTextSize];
    std::snprintf(name, sizeof name, "Player %u & Co", index);
    ResetEntry(slot, "bench-game-id", 0x1111u, 0x2222u, 0x3333u, 0x4444u, mode, name);
    SetLives(slot, 3);
    for (std::uint32_t i = 1; i <= kGameEvents; ++i) {
        // A distinct interval class (i x 100 ms) and amount (i x i plus the
        // slot's offset) for every change, so the rate is distinct too.
        platform.tick += 100 * i + random.Next() % 100;
        // The amounts of one game add up to at most 333,839,500 (333,833,500 for the squares, 6 x
        // 1,000 for the offsets), well within 32 signed bits.
        AddScore(slot, static_cast<std::int32_t>(i * i + index % 7));
        // Gives -1, 0 or 1.
        AddLives(slot, static_cast<std::int32_t>(random.Next() % 3) - 1);
        AppendLevelRecord(slot, static_cast<std::int32_t>(i));
    }
    slot.Fixed.ActiveTimeMs = 3'600'000 + random.Next() % 1'000'000;
    slot.Fixed.MouseTravel = random.Next() % 10'000'000;
    slot.Fixed.MouseClicks = random.Next() % 100'000;
    slot.Fixed.KeyCount = random.Next() % 100'000;
    slot.Fixed.ProcessorMhz = 2450;
    slot.Fixed.TimeStamp = SystemTimeUtc{2024, 5, 3, 17, 12, 30, 45, 0};
}

}  // namespace

const HScoreTable& BenchTable() {
    static const HScoreTable table = [] {
        test::MemoryPlatform& platform = UseBenchPlatform();
        // The system's clock would make the intervals vary; with it off, PlayGame's steps of
        // `tick` set them. The clock goes back on once the table is built.
        platform.realClock = false;
        platform.tick = 1000;
        HScoreTable built;
        built.Build(kBenchRanks, kBenchModes, "nobody");
        built.SetLastName("Player 0");
        for (std::uint32_t m = 0; m < kBenchModes; ++m)
            for (std::uint32_t r = 0; r < kBenchRanks; ++r)
                PlayGame(*built.Slot(m, r), platform, m, m * kBenchRanks + r);
        built.SyncNameTexts();
        platform.realClock = true;
        return built;
    }();
    return table;
}

namespace {

// `ranks` must not exceed kBenchRanks, since the slots are read from the full table. The
// references returned stay valid as further counts are added, because a std::map does not move its
// elements.
HScoreTable& PreparedTable(std::uint32_t ranks) {
    static std::map<std::uint32_t, HScoreTable> prepared;
    auto it = prepared.find(ranks);
    if (it != prepared.end()) return it->second;
    const HScoreTable& full = BenchTable();
    HScoreTable& cut = prepared[ranks];
    cut.Build(ranks, kBenchModes, "nobody");
    cut.SetLastName(full.LastName);
    for (std::uint32_t m = 0; m < kBenchModes; ++m)
        for (std::uint32_t r = 0; r < ranks; ++r) CopyEntry(*cut.Slot(m, r), *full.Slot(m, r));
    cut.SyncNameTexts();
    return cut;
}

}  // namespace

ScopedBenchTable::ScopedBenchTable(std::uint32_t ranks) : prepared_(PreparedTable(ranks)) {
    // While the object lives, the kept table's place holds the former module-wide one. Objects
    // must therefore end in reverse order, and two for the same rank count must not overlap: the
    // second would swap the first one's table out again.
    std::swap(Table(), prepared_);
}

ScopedBenchTable::~ScopedBenchTable() { std::swap(Table(), prepared_); }

}  // namespace hs::bench
