#include "score/entry_image.h"

#include <utility>

namespace hs {

namespace {

std::uint32_t PairCount(const StatMap& map) { return static_cast<std::uint32_t>(map.size()); }

void AppendPairs(const StatMap& map, ImageWriter& out) {
    for (const auto& pair : map) {
        out.AppendI32(pair.first);
        out.AppendI32(pair.second);
    }
}

bool ReadPairs(ImageReader& in, std::uint32_t count, StatMap& map) {
    map.clear();
    if (!in.Holds(count, 8)) return false;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::int32_t key = 0;
        std::int32_t value = 0;
        in.ReadI32(&key);
        in.ReadI32(&value);
        // Stored pairs ascend, so the end is the place to insert; a repeated
        // key keeps its first value.
        map.emplace_hint(map.end(), key, value);
    }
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
    // The logs hold at least their counts of records; a shortfall would be
    // written as empty records so that the image stays consistent.
    for (std::uint32_t i = 0; i < fixed.LivesLogCount; ++i) {
        const LivesRecord record = i < entry.LivesLog.size() ? entry.LivesLog[i] : LivesRecord{};
        out.Append(&record, sizeof record);
    }
    AppendPairs(entry.StepIntervals, out);
    AppendPairs(entry.ScoreSteps, out);
    AppendPairs(entry.StepRates, out);
    AppendPairs(entry.RateDurations, out);
    for (std::uint32_t i = 0; i < fixed.LevelLogCount; ++i) {
        const LevelRecord record = i < entry.LevelLog.size() ? entry.LevelLog[i] : LevelRecord{};
        out.Append(&record, sizeof record);
    }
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

    if (!in.Holds(fixed.LivesLogCount, sizeof(LivesRecord))) return false;
    ReserveLivesLog(decoded, fixed.LivesLogCount);
    for (std::uint32_t i = 0; i < fixed.LivesLogCount; ++i)
        in.Read(&decoded.LivesLog[i], sizeof(LivesRecord));

    if (!ReadPairs(in, fixed.StepIntervalsCount, decoded.StepIntervals) ||
        !ReadPairs(in, fixed.ScoreStepsCount, decoded.ScoreSteps) ||
        !ReadPairs(in, fixed.StepRatesCount, decoded.StepRates) ||
        !ReadPairs(in, fixed.RateDurationsCount, decoded.RateDurations))
        return false;

    if (!in.Holds(fixed.LevelLogCount, sizeof(LevelRecord))) return false;
    ReserveLevelLog(decoded, fixed.LevelLogCount);
    for (std::uint32_t i = 0; i < fixed.LevelLogCount; ++i)
        in.Read(&decoded.LevelLog[i], sizeof(LevelRecord));
    return true;
}

void InstallReadEntry(HScoreEntry& destination, HScoreEntry&& decoded) {
    const std::uint32_t lastScoreTick = destination.LastScoreTick;
    destination = std::move(decoded);
    destination.LastScoreTick = lastScoreTick;
    SetTimeBasesAfterRead(destination);
}

}  // namespace hs
