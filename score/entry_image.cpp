#include "score/entry_image.h"

#include <cstring>
#include <utility>
#include <vector>

namespace hs {

namespace {

std::uint32_t PairCount(const StatMap& map) { return static_cast<std::uint32_t>(map.size()); }

// The first `count` records of a log, byte for byte in one piece. The logs
// hold at least their counts of records; a shortfall would be written as
// empty records so that the image stays consistent.
template <typename Record>
void AppendLog(const std::vector<Record>& log, std::uint32_t count, ImageWriter& out) {
    const std::size_t held = count < log.size() ? count : log.size();
    if (held) out.Append(log.data(), held * sizeof(Record));
    out.AppendZeros((count - held) * sizeof(Record));
}

// Pairs are stored little-endian, byte for byte as they lie in memory here
// (as the fixed block and the records): one copy for each list.
void AppendPairs(const StatMap& map, ImageWriter& out) {
    if (!map.empty()) out.Append(&*map.begin(), map.size() * sizeof(StatPair));
}

bool ReadPairs(ImageReader& in, std::uint32_t count, StatMap& map) {
    map.clear();
    if (!in.Holds(count, 8)) return false;
    std::vector<StatPair> pairs(count);
    if (count) std::memcpy(pairs.data(), in.Take(count * 8), std::size_t{count} * 8);
    // Stored pairs ascend; a repeated key keeps its first value.
    map.AssignStored(std::move(pairs));
    return true;
}

}  // namespace

void AppendEntryImage(HScoreEntry& entry, ImageWriter& out) {
    FixedBlock& fixed = entry.Fixed;
    fixed.ScoreStepsCount = PairCount(entry.ScoreSteps);
    fixed.StepIntervalsCount = PairCount(entry.StepIntervals);
    fixed.StepRatesCount = PairCount(entry.StepRates);
    fixed.RateDurationsCount = PairCount(entry.RateDurations);

    out.Append(&fixed, sizeof fixed);
    AppendLog(entry.LivesLog, fixed.LivesLogCount, out);
    AppendPairs(entry.StepIntervals, out);
    AppendPairs(entry.ScoreSteps, out);
    AppendPairs(entry.StepRates, out);
    AppendPairs(entry.RateDurations, out);
    AppendLog(entry.LevelLog, fixed.LevelLogCount, out);
}

std::uint64_t AppendedImageSize(const HScoreEntry& entry) {
    const std::uint64_t pairs = std::uint64_t{entry.ScoreSteps.size()} +
                                entry.StepIntervals.size() + entry.StepRates.size() +
                                entry.RateDurations.size();
    return sizeof(FixedBlock) + std::uint64_t{entry.Fixed.LivesLogCount} * sizeof(LivesRecord) +
           pairs * 8 + std::uint64_t{entry.Fixed.LevelLogCount} * sizeof(LevelRecord);
}

std::uint64_t EntryImageSize(const FixedBlock& fixed) {
    const std::uint64_t pairs = std::uint64_t{fixed.StepIntervalsCount} + fixed.ScoreStepsCount +
                                fixed.StepRatesCount + fixed.RateDurationsCount;
    return sizeof(FixedBlock) + std::uint64_t{fixed.LivesLogCount} * sizeof(LivesRecord) +
           pairs * 8 + std::uint64_t{fixed.LevelLogCount} * sizeof(LevelRecord);
}

bool DecodeEntryImage(ImageReader& in, HScoreEntry& decoded) {
    FixedBlock& fixed = decoded.Fixed;
    if (!in.Read(&fixed, sizeof fixed)) return false;

    // The records are stored byte for byte: one copy for each log.
    if (!in.Holds(fixed.LivesLogCount, sizeof(LivesRecord))) return false;
    ReserveLivesLog(decoded, fixed.LivesLogCount);
    in.Read(decoded.LivesLog.data(), fixed.LivesLogCount * sizeof(LivesRecord));

    if (!ReadPairs(in, fixed.StepIntervalsCount, decoded.StepIntervals) ||
        !ReadPairs(in, fixed.ScoreStepsCount, decoded.ScoreSteps) ||
        !ReadPairs(in, fixed.StepRatesCount, decoded.StepRates) ||
        !ReadPairs(in, fixed.RateDurationsCount, decoded.RateDurations))
        return false;

    if (!in.Holds(fixed.LevelLogCount, sizeof(LevelRecord))) return false;
    ReserveLevelLog(decoded, fixed.LevelLogCount);
    in.Read(decoded.LevelLog.data(), fixed.LevelLogCount * sizeof(LevelRecord));
    return true;
}

void InstallReadEntry(HScoreEntry& destination, HScoreEntry&& decoded) {
    const std::uint32_t lastScoreTick = destination.LastScoreTick;
    destination = std::move(decoded);
    destination.LastScoreTick = lastScoreTick;
    SetTimeBasesAfterRead(destination);
}

}  // namespace hs
