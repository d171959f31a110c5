// The high-score table the Send and score-file benchmarks work on: every
// slot holds a played game with 1,000-record logs and full histograms.
#pragma once

#include <cstdint>

#include "score/hscore_table.h"

namespace hs::bench {

constexpr std::uint32_t kBenchModes = 10;
constexpr std::uint32_t kBenchRanks = 100;
constexpr std::uint32_t kGameEvents = 1000;

// The 10 x 100 table, made once and kept. Each slot is a game of
// kGameEvents score changes, lives changes and level starts, 100 ms to
// 100 s apart: its lives and level logs hold 1,000 records each (1,001
// lives records with the one of the start) and each of its four histograms
// holds about one key per score change (every change has its own amount,
// interval and rate). The slots differ from one another, as real games do.
const HScoreTable& BenchTable();

// Puts a table in the place of the module-wide one for as long as the
// object lives: BenchTable() cut to its first `ranks` ranks of every mode
// (made once per rank count and kept). The module-wide table comes back
// afterwards. Moving the tables in and out costs nothing.
class ScopedBenchTable {
public:
    explicit ScopedBenchTable(std::uint32_t ranks = kBenchRanks);
    ~ScopedBenchTable();
    ScopedBenchTable(const ScopedBenchTable&) = delete;
    ScopedBenchTable& operator=(const ScopedBenchTable&) = delete;

private:
    HScoreTable& prepared_;
};

}  // namespace hs::bench
