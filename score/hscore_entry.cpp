/*
 * Keeps the score, the lives, two logs and four histograms of a game entry consistent with one
 * another. Score changes pass through the histograms before the counter is written, while lives
 * changes write the counter first and then append a masked record. Log vectors are sized to their
 * capacity, and the counts in the fixed block tell how many records are in use. Times in the logs
 * are ticks plus a base, which lets a game read from a file continue its old timeline. Arithmetic
 * on scores, lives and ticks wraps in 32 bits.
 */
#include "score/hscore_entry.h"

#include <algorithm>
#include <cstring>

#include "frame/text_copy.h"
#include "platform/platform.h"
#include "score/entry_masks.h"

namespace hs {

namespace {

// Grows a log to at least `count` records: the larger of count, one and a
// half times the old capacity and 10. Existing records are kept.
template <typename Record>
void Reserve(std::vector<Record>& log, std::uint32_t count) {
    const std::size_t capacity = log.size();
    if (count <= capacity) return;
    const std::size_t grown = capacity + capacity / 2;
    // Appending one record at a time takes the size from 0 to 10, 15, 22, 33. Growth may move the
    // records, so callers take references into the log only afterwards.
    log.resize(std::max({static_cast<std::size_t>(count), grown, std::size_t{10}}));
}

// Adds to a histogram cell in wrapping 32-bit arithmetic.
void AddTo(StatMap& map, std::int32_t key, std::uint32_t amount) {
    std::int32_t& cell = map[key];
    cell = static_cast<std::int32_t>(static_cast<std::uint32_t>(cell) + amount);
}

// a + b and a - b in wrapping 32-bit arithmetic.
std::int32_t WrappingAdd(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
std::int32_t WrappingSub(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

// The time base that makes the next record continue from `lastTime` now.
std::int32_t BaseContinuing(std::uint32_t lastTime) {
    return static_cast<std::int32_t>(lastTime - Sys().TickCount());
}

}  // namespace

void ResetEntry(HScoreEntry& entry, const char* gameId, std::uint32_t libraryChecksum,
                std::uint32_t iniChecksum, std::uint32_t exeChecksum,
                std::uint32_t gameIdChecksum, std::uint32_t mode, const char* name) {
    FixedBlock& fixed = entry.Fixed;
    std::memset(&fixed, 0, sizeof fixed);
    if (name && *name) CopyField(fixed.Name, sizeof fixed.Name, name);

    const std::uint32_t now = Sys().TickCount();
    // The clearing above also wiped both keys, so they are seeded ahead of the first writes. Both
    // come from the same tick, and the mask makes them differ.
    fixed.Score.Key = now;
    fixed.Lives.Key = now ^ kLivesKeySeedMask;
    fixed.Lives.Write(0);
    fixed.Score.Write(0);

    fixed.Mode = mode;
    fixed.GameIdChecksum = gameIdChecksum;
    fixed.LibraryChecksum = libraryChecksum;
    fixed.ExeChecksum = exeChecksum;
    fixed.IniChecksum = iniChecksum;
    if (gameId && *gameId) CopyField(fixed.GameId, sizeof fixed.GameId, gameId);

    // The log storage stays allocated; LevelTimeBase is kept.
    entry.LivesTimeBase = 0;
    // The first score change of the new game measures its interval from this moment.
    entry.LastScoreTick = now;
    fixed.LivesLogCount = 0;
    fixed.LevelLogCount = 0;
    entry.ScoreSteps.clear();
    entry.StepIntervals.clear();
    entry.StepRates.clear();
    entry.RateDurations.clear();
}

void CopyEntry(HScoreEntry& destination, const HScoreEntry& source) {
    // Copying an entry onto itself would hand std::copy_n overlapping ranges.
    if (&destination == &source) return;
    destination.Fixed = source.Fixed;

    const std::uint32_t lives = source.Fixed.LivesLogCount;
    // A destination log that is already large enough keeps its size; records beyond the copied
    // count may be left from earlier use and are not counted.
    Reserve(destination.LivesLog, lives);
    std::copy_n(source.LivesLog.begin(), std::min<std::size_t>(lives, source.LivesLog.size()),
                destination.LivesLog.begin());

    const std::uint32_t levels = source.Fixed.LevelLogCount;
    Reserve(destination.LevelLog, levels);
    std::copy_n(source.LevelLog.begin(), std::min<std::size_t>(levels, source.LevelLog.size()),
                destination.LevelLog.begin());

    destination.LivesTimeBase = source.LivesTimeBase;
    destination.LevelTimeBase = source.LevelTimeBase;
    destination.LastScoreTick = source.LastScoreTick;
    destination.ScoreSteps = source.ScoreSteps;
    destination.StepIntervals = source.StepIntervals;
    destination.StepRates = source.StepRates;
    destination.RateDurations = source.RateDurations;
}

// A change of 50 after 250 ms adds 1 to interval cell 2 (250 / 100) and gives the rate 5000 / 250
// = 20; rate cell 20 then grows by 1 and its duration by 250. A loss of 50 gives -20, as the
// division truncates towards zero. A zero change returns before LastScoreTick moves, so the next
// interval still starts at the last real change.
void RecordScoreChange(HScoreEntry& entry, std::int32_t change) {
    if (change == 0) return;
    AddTo(entry.ScoreSteps, change, 1);

    const std::uint32_t now = Sys().TickCount();
    // Unsigned subtraction gives the right interval even when the tick count has wrapped past zero
    // in between.
    const std::uint32_t interval = now - entry.LastScoreTick;
    entry.LastScoreTick = now;
    AddTo(entry.StepIntervals, static_cast<std::int32_t>(interval / 100u), 1);

    // Per 100 ms: change x 100 (32-bit, wrapping) over the interval, with an
    // interval of 0 (or one too long to be a positive 32-bit number) taken
    // as 1. The divisor is never below 1, so the division cannot overflow.
    const auto signedInterval = static_cast<std::int32_t>(interval);
    const std::int32_t divisor = signedInterval >= 1 ? signedInterval : 1;
    const auto scaled = static_cast<std::int32_t>(static_cast<std::uint32_t>(change) * 100u);
    const std::int32_t rate = scaled / divisor;
    AddTo(entry.StepRates, rate, 1);
    // Adds the true interval, not the divisor: two changes within the same tick add 0 ms here.
    AddTo(entry.RateDurations, rate, interval);
}

std::int32_t ReadScore(const HScoreEntry& entry) { return entry.Fixed.Score.Read(); }

void WriteScore(HScoreEntry& entry, std::int32_t score) { entry.Fixed.Score.Write(score); }

void WriteScoreRecorded(HScoreEntry& entry, std::int32_t score) {
    // The change is taken against the old score, so this has to precede the write.
    RecordScoreChange(entry, WrappingSub(score, ReadScore(entry)));
    WriteScore(entry, score);
}

void AddScore(HScoreEntry& entry, std::int32_t delta) {
    std::int32_t score = WrappingAdd(ReadScore(entry), delta);
    // Clamping comes before recording, so the histograms see the change that really took place: 30
    // with a delta of -50 becomes 0 and counts as -30. A sum beyond 2147483647 wraps to a negative
    // number and also ends at 0.
    if (score < 0) score = 0;
    WriteScoreRecorded(entry, score);
}

std::int32_t ReadLives(const HScoreEntry& entry) { return entry.Fixed.Lives.Read(); }

void WriteLives(HScoreEntry& entry, std::int32_t lives) { entry.Fixed.Lives.Write(lives); }

void SetLives(HScoreEntry& entry, std::int32_t lives) {
    WriteLives(entry, lives);
    AppendLivesRecord(entry, lives);
}

// A record is appended even when the number stays the same, for example with a delta of 0 or a
// loss at 0 lives; score changes of 0, in contrast, leave no trace.
void AddLives(HScoreEntry& entry, std::int32_t delta) {
    std::int32_t lives = WrappingAdd(ReadLives(entry), delta);
    if (lives < 0) lives = 0;
    SetLives(entry, lives);
}

// Logs the number it is given and does not touch the Lives counter; SetLives does both.
void AppendLivesRecord(HScoreEntry& entry, std::int32_t lives) {
    FixedBlock& fixed = entry.Fixed;
    const std::uint32_t count = fixed.LivesLogCount + 1;
    Reserve(entry.LivesLog, count);
    // The count rises only after the storage has grown, so an allocation that throws leaves the
    // count matching the records.
    fixed.LivesLogCount = count;
    LivesRecord& record = entry.LivesLog[count - 1];
    record.Time = Sys().TickCount() + static_cast<std::uint32_t>(entry.LivesTimeBase);
    // XOR with the record's own time makes equal lives look different from record to record. Time
    // 0x10 and 3 lives give 0x13 XOR 0x2F81D4B7 = 0x2F81D4A4.
    record.LivesCode = record.Time ^ static_cast<std::uint32_t>(lives) ^ kLivesCodeMask;
    record.ScoreCode =
        record.Time ^ static_cast<std::uint32_t>(ReadScore(entry)) ^ kScoreCodeMask;
}

void AppendLevelRecord(HScoreEntry& entry, std::int32_t level) {
    FixedBlock& fixed = entry.Fixed;
    const std::uint32_t count = fixed.LevelLogCount + 1;
    Reserve(entry.LevelLog, count);
    fixed.LevelLogCount = count;
    LevelRecord& record = entry.LevelLog[count - 1];
    record.Lives = ReadLives(entry);
    record.Score = ReadScore(entry);
    // Level times run on their own base, apart from the one used for lives records.
    record.Time = Sys().TickCount() + static_cast<std::uint32_t>(entry.LevelTimeBase);
    record.Level = level;
}

// XOR undoes itself: applying the same time and mask again leaves the lives, so 0x2F81D4A4 with
// time 0x10 gives 3. The time must be the one the record was made with.
std::int32_t DecodeLives(const LivesRecord& record) {
    return static_cast<std::int32_t>(record.LivesCode ^ record.Time ^ kLivesCodeMask);
}

std::int32_t DecodeScore(const LivesRecord& record) {
    return static_cast<std::int32_t>(record.ScoreCode ^ record.Time ^ kScoreCodeMask);
}

// Sizes the vector without changing the count in use, so a decoder can copy that many records
// straight into the storage.
void ReserveLivesLog(HScoreEntry& entry, std::uint32_t count) { Reserve(entry.LivesLog, count); }

void ReserveLevelLog(HScoreEntry& entry, std::uint32_t count) { Reserve(entry.LevelLog, count); }

// Needs the counts and the log records in place, since each base is derived from the last record
// in use. An empty log, or a count larger than its vector, gets base 0, which also keeps the index
// within the vector.
void SetTimeBasesAfterRead(HScoreEntry& entry) {
    const std::uint32_t lives = entry.Fixed.LivesLogCount;
    entry.LivesTimeBase = lives > 0 && lives <= entry.LivesLog.size()
                              ? BaseContinuing(entry.LivesLog[lives - 1].Time)
                              : 0;
    const std::uint32_t levels = entry.Fixed.LevelLogCount;
    entry.LevelTimeBase = levels > 0 && levels <= entry.LevelLog.size()
                              ? BaseContinuing(entry.LevelLog[levels - 1].Time)
                              : 0;
}

}  // namespace hs
