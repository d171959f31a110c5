// The record of one game result: a slot of the high-score table and the game
// in progress alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "platform/platform.h"
#include "score/masked_counter.h"
#include "score/stat_map.h"

namespace hs {

// Size of the two text fields of the fixed block. A text of this many
// characters fills its field with no terminator inside it.
constexpr std::size_t kEntryTextSize = 32;

// One change of lives, stored masked.
struct LivesRecord {
    std::uint32_t LivesCode;  // Time XOR lives XOR kLivesCodeMask
    std::uint32_t ScoreCode;  // Time XOR score XOR kScoreCodeMask
    std::uint32_t Time;       // tick + LivesTimeBase at the moment of the change
};

// One level start, all values plain.
struct LevelRecord {
    std::int32_t Level;  // the number the host passed
    std::int32_t Lives;  // lives at that moment
    std::uint32_t Time;  // tick + LevelTimeBase
    std::int32_t Score;  // score at that moment
};

// The fixed part of an entry: copied and stored byte for byte, so its layout
// is part of the score and saved-game file formats. Every member is a
// fixed-width integer aligned to its own size, so there is no padding on
// either target (32-bit mingw, 64-bit Linux); both are little-endian.
struct FixedBlock {
    MaskedCounter Score;
    MaskedCounter Lives;
    std::uint32_t Mode;        // table row the result is ranked into
    SystemTimeUtc TimeStamp;   // UTC, set when the result enters the table
    char Name[kEntryTextSize]; // player name, zero-padded, maybe unterminated
    std::uint32_t ActiveTimeMs;
    std::uint32_t MouseTravel;
    std::uint32_t MouseClicks;
    std::uint32_t KeyCount;
    std::uint32_t LivesLogCount;
    std::uint32_t LevelLogCount;
    // The four pair counts are meaningful only in a stored entry: they are
    // filled just before the entry is written.
    std::uint32_t ScoreStepsCount;
    std::uint32_t StepIntervalsCount;
    std::uint32_t StepRatesCount;
    std::uint32_t RateDurationsCount;
    std::uint32_t ProcessorMhz;
    std::uint32_t IniChecksum;
    std::uint32_t ExeChecksum;
    std::uint32_t LibraryChecksum;
    std::uint32_t GameIdChecksum;
    char GameId[kEntryTextSize];  // game-id text, zero-padded, maybe unterminated
};

static_assert(sizeof(LivesRecord) == 12, "LivesRecord is stored as 12 bytes");
static_assert(offsetof(LivesRecord, LivesCode) == 0 && offsetof(LivesRecord, ScoreCode) == 4 &&
                  offsetof(LivesRecord, Time) == 8,
              "LivesRecord layout");
static_assert(sizeof(LevelRecord) == 16, "LevelRecord is stored as 16 bytes");
static_assert(offsetof(LevelRecord, Level) == 0 && offsetof(LevelRecord, Lives) == 4 &&
                  offsetof(LevelRecord, Time) == 8 && offsetof(LevelRecord, Score) == 12,
              "LevelRecord layout");

static_assert(sizeof(FixedBlock) == 160, "FixedBlock is stored as 160 bytes");
static_assert(offsetof(FixedBlock, Score) == 0, "FixedBlock layout");
static_assert(offsetof(FixedBlock, Lives) == 8, "FixedBlock layout");
static_assert(offsetof(FixedBlock, Mode) == 16, "FixedBlock layout");
static_assert(offsetof(FixedBlock, TimeStamp) == 20, "FixedBlock layout");
static_assert(offsetof(FixedBlock, Name) == 36, "FixedBlock layout");
static_assert(offsetof(FixedBlock, ActiveTimeMs) == 68, "FixedBlock layout");
static_assert(offsetof(FixedBlock, MouseTravel) == 72, "FixedBlock layout");
static_assert(offsetof(FixedBlock, MouseClicks) == 76, "FixedBlock layout");
static_assert(offsetof(FixedBlock, KeyCount) == 80, "FixedBlock layout");
static_assert(offsetof(FixedBlock, LivesLogCount) == 84, "FixedBlock layout");
static_assert(offsetof(FixedBlock, LevelLogCount) == 88, "FixedBlock layout");
static_assert(offsetof(FixedBlock, ScoreStepsCount) == 92, "FixedBlock layout");
static_assert(offsetof(FixedBlock, StepIntervalsCount) == 96, "FixedBlock layout");
static_assert(offsetof(FixedBlock, StepRatesCount) == 100, "FixedBlock layout");
static_assert(offsetof(FixedBlock, RateDurationsCount) == 104, "FixedBlock layout");
static_assert(offsetof(FixedBlock, ProcessorMhz) == 108, "FixedBlock layout");
static_assert(offsetof(FixedBlock, IniChecksum) == 112, "FixedBlock layout");
static_assert(offsetof(FixedBlock, ExeChecksum) == 116, "FixedBlock layout");
static_assert(offsetof(FixedBlock, LibraryChecksum) == 120, "FixedBlock layout");
static_assert(offsetof(FixedBlock, GameIdChecksum) == 124, "FixedBlock layout");
static_assert(offsetof(FixedBlock, GameId) == 128, "FixedBlock layout");
static_assert(std::is_trivially_copyable<FixedBlock>::value &&
                  std::is_standard_layout<FixedBlock>::value,
              "FixedBlock is copied and stored byte for byte");

// The whole entry. The two logs keep their records in a vector whose size is
// the allocated capacity; the number of records in use is the count in the
// fixed block (LivesLogCount, LevelLogCount). Copying an entry with the
// copy constructor or assignment is a deep copy; CopyEntry is the operation
// the other modules use.
struct HScoreEntry {
    std::vector<LevelRecord> LevelLog;  // capacity; LevelLogCount in use
    std::int32_t LevelTimeBase = 0;     // added to the tick to time a LevelRecord
    std::vector<LivesRecord> LivesLog;  // capacity; LivesLogCount in use
    FixedBlock Fixed{};
    std::int32_t LivesTimeBase = 0;     // added to the tick to time a LivesRecord
    StatMap ScoreSteps;                 // change amount -> number of changes
    StatMap StepIntervals;              // interval / 100 ms -> number of changes
    std::uint32_t LastScoreTick = 0;    // tick of the last score change or reset
    StatMap StepRates;                  // change rate -> number of changes
    StatMap RateDurations;              // change rate -> sum of intervals in ms
};

// Clears the entry and stamps its identity. Text arguments may be null.
void ResetEntry(HScoreEntry& entry, const char* gameId, std::uint32_t libraryChecksum,
                std::uint32_t iniChecksum, std::uint32_t exeChecksum,
                std::uint32_t gameIdChecksum, std::uint32_t mode, const char* name);

// Makes `destination` a deep copy of `source` (fixed block, the records in
// use of both logs, time bases, LastScoreTick, the four maps).
void CopyEntry(HScoreEntry& destination, const HScoreEntry& source);

// Updates the four histograms for one change of the score by `change`.
// A change of 0 does nothing.
void RecordScoreChange(HScoreEntry& entry, std::int32_t change);

// --- score and lives -------------------------------------------------------
std::int32_t ReadScore(const HScoreEntry& entry);
// Writes the score without touching the histograms.
void WriteScore(HScoreEntry& entry, std::int32_t score);
// Records the change from the current score, then writes the new one.
void WriteScoreRecorded(HScoreEntry& entry, std::int32_t score);
// score := max(score + delta, 0) in wrapping 32-bit arithmetic, recorded.
void AddScore(HScoreEntry& entry, std::int32_t delta);

std::int32_t ReadLives(const HScoreEntry& entry);
// Writes the lives without logging.
void WriteLives(HScoreEntry& entry, std::int32_t lives);
// Writes the lives and appends a lives record for them.
void SetLives(HScoreEntry& entry, std::int32_t lives);
// lives := max(lives + delta, 0), then a lives record is appended.
void AddLives(HScoreEntry& entry, std::int32_t delta);

// --- logs --------------------------------------------------------------------
// Appends a lives record for `lives` with the entry's current score.
void AppendLivesRecord(HScoreEntry& entry, std::int32_t lives);
// Appends a level record for `level` with the current lives and score.
void AppendLevelRecord(HScoreEntry& entry, std::int32_t level);
// Decodes a lives record.
std::int32_t DecodeLives(const LivesRecord& record);
std::int32_t DecodeScore(const LivesRecord& record);

// Makes room for at least `count` records (the growth rule of the logs:
// the larger of count, 1.5 x the old capacity and 10). Existing records
// are kept.
void ReserveLivesLog(HScoreEntry& entry, std::uint32_t count);
void ReserveLevelLog(HScoreEntry& entry, std::uint32_t count);

// After an entry has been read from a file: both time bases continue the
// stored logs from the current tick. LastScoreTick is left alone.
void SetTimeBasesAfterRead(HScoreEntry& entry);

}  // namespace hs
