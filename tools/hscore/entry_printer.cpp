/*
 * Turns one decoded HScoreEntry into labelled text lines. PrintEntry drives the work: it writes
 * the fixed block first, then passes the two logs and the four histograms to helpers that share
 * its stream and indent. Score and lives are read through ReadScore and ReadLives, with the masked
 * word and key shown beside the result. Checksums, the time stamp and the active time appear a
 * second time in the form the report uses. The entry is only read and has to be decoded before it
 * comes here.
 */
#include "tools/hscore/entry_printer.h"

#include <cinttypes>

namespace hs::tool {

namespace {

// A stamp counts as unset only when all eight fields are zero. One that is partly zero is still
// printed with its numbers as stored.
bool TimeStampSet(const SystemTimeUtc& t) {
    return t.year || t.month || t.dayOfWeek || t.day || t.hour || t.minute || t.second ||
           t.milliseconds;
}

void PrintTimeStamp(std::FILE* out, const char* indent, const SystemTimeUtc& t) {
    if (!TimeStampSet(t)) {
        std::fprintf(out, "%stime stamp       not set\n", indent);
        return;
    }
    // The report form has a two-digit year and drops the milliseconds and the day of week:
    // 2009-03-05 14:07:30 becomes 09:03:05:14:07:30. No field is checked for its range.
    std::fprintf(out,
                 "%stime stamp       %04u-%02u-%02u %02u:%02u:%02u.%03u UTC, day of week %u"
                 " (report %02u:%02u:%02u:%02u:%02u:%02u)\n",
                 indent, t.year, t.month, t.day, t.hour, t.minute, t.second, t.milliseconds,
                 t.dayOfWeek, t.year % 100u, t.month, t.day, t.hour, t.minute, t.second);
}

// Shows the same 32 bits twice, in hexadecimal and as the signed decimal of the report: 0xFFFFFFFE
// reads as -2.
void PrintChecksum(std::FILE* out, const char* indent, const char* what, std::uint32_t value) {
    std::fprintf(out, "%s%-17s0x%08" PRIX32 " (report %" PRId32 ")\n", indent, what, value,
                 static_cast<std::int32_t>(value));
}

// The two word arguments say what key and value mean in the given map. A pair 100, 3 in the score
// steps prints as "change 100: times 3".
void PrintMap(std::FILE* out, const char* indent, const char* title, const char* keyWords,
              const char* valueWords, const StatMap& map) {
    std::fprintf(out, "%s%s: %zu %s\n", indent, title, map.size(),
                 map.size() == 1 ? "pair" : "pairs");
    for (const auto& pair : map)
        std::fprintf(out, "%s  %s %" PRId32 ": %s %" PRId32 "\n", indent, keyWords, pair.first,
                     valueWords, pair.second);
}

// Tenths of a second since the first record of a log, as the report has them.
std::uint32_t Tenths(std::uint32_t time, std::uint32_t first) { return (time - first) / 100u; }

void PrintLivesLog(std::FILE* out, const char* indent, const HScoreEntry& entry) {
    const std::uint32_t count = entry.Fixed.LivesLogCount;
    std::fprintf(out, "%slives log: %" PRIu32 " %s (lives and score decoded with the code masks)\n",
                 indent, count, count == 1 ? "record" : "records");
    // The count comes from the fixed block and can exceed the records held, so the index is
    // bounded by both. The heading still shows the stored count. Record 0 exists whenever the body
    // runs, which the offset below depends on: a first time of 5000 and a time of 6250 give 12
    // tenths, the rest being cut off.
    for (std::uint32_t i = 0; i < count && i < entry.LivesLog.size(); ++i) {
        const LivesRecord& r = entry.LivesLog[i];
        std::fprintf(out,
                     "%s  #%" PRIu32 " time %" PRIu32 " (+%" PRIu32 " tenths of a second): lives %" PRId32
                     ", score %" PRId32 " (codes 0x%08" PRIX32 " 0x%08" PRIX32 ")\n",
                     indent, i, r.Time, Tenths(r.Time, entry.LivesLog[0].Time), DecodeLives(r),
                     DecodeScore(r), r.LivesCode, r.ScoreCode);
    }
}

// Unlike the lives log, these records hold lives and score as plain numbers, so they are printed
// without decoding.
void PrintLevelLog(std::FILE* out, const char* indent, const HScoreEntry& entry) {
    const std::uint32_t count = entry.Fixed.LevelLogCount;
    std::fprintf(out, "%slevel log: %" PRIu32 " %s\n", indent, count,
                 count == 1 ? "record" : "records");
    // Bounded like the lives log. The offsets count from this log's own first record, so equal
    // tenths in the two logs need not mean the same moment.
    for (std::uint32_t i = 0; i < count && i < entry.LevelLog.size(); ++i) {
        const LevelRecord& r = entry.LevelLog[i];
        std::fprintf(out,
                     "%s  #%" PRIu32 " level %" PRId32 ", time %" PRIu32 " (+%" PRIu32
                     " tenths of a second): lives %" PRId32 ", score %" PRId32 "\n",
                     indent, i, r.Level, r.Time, Tenths(r.Time, entry.LevelLog[0].Time), r.Lives,
                     r.Score);
    }
}

}  // namespace

std::string QuotedField(const char* field, std::size_t size) {
    std::string text = "\"";
    // The size is tested before the byte is read, so a field filled to its last byte without a
    // terminator is not read past its end.
    for (std::size_t i = 0; i < size && field[i] != '\0'; ++i) {
        // Where char is signed, bytes from 0x80 up would be negative and would print as a long
        // sign-extended number in the escape below.
        const auto c = static_cast<unsigned char>(field[i]);
        // Escaping both characters keeps the text unambiguous: a bare quote cannot be taken for
        // the closing one, nor a stored backslash for the start of an escape.
        if (c == '"' || c == '\\') {
            text += '\\';
            text += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7F) {
            text += static_cast<char>(c);
        } else {
            // Holds the backslash, the x, two digits and the terminator, which is enough for every
            // byte value: 0xE9 becomes \xE9.
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02X", c);
            text += escape;
        }
    }
    return text + "\"";
}

// Goes through ReadScore because the stored word is masked and does not show by itself whether the
// score is zero. A negative score counts as a result too.
bool EntryHasScore(const HScoreEntry& entry) { return ReadScore(entry) != 0; }

void PrintEntry(std::FILE* out, const HScoreEntry& entry, const char* indent) {
    const FixedBlock& f = entry.Fixed;
    std::fprintf(out, "%sname             %s\n", indent,
                 QuotedField(f.Name, sizeof f.Name).c_str());
    std::fprintf(out, "%sscore            %" PRId32 " (masked 0x%08" PRIX32 ", key 0x%08" PRIX32 ")\n",
                 indent, ReadScore(entry), f.Score.Stored, f.Score.Key);
    std::fprintf(out, "%slives            %" PRId32 " (masked 0x%08" PRIX32 ", key 0x%08" PRIX32 ")\n",
                 indent, ReadLives(entry), f.Lives.Stored, f.Lives.Key);
    std::fprintf(out, "%smode             %" PRIu32 "\n", indent, f.Mode);
    PrintTimeStamp(out, indent, f.TimeStamp);
    // Whole division drops the remainder: 12345 ms is shown as 123 tenths.
    std::fprintf(out, "%sactive time      %" PRIu32 " ms (report %" PRIu32 " tenths of a second)\n",
                 indent, f.ActiveTimeMs, f.ActiveTimeMs / 100u);
    std::fprintf(out, "%smouse travel     %" PRIu32 "\n", indent, f.MouseTravel);
    std::fprintf(out, "%smouse clicks     %" PRIu32 "\n", indent, f.MouseClicks);
    std::fprintf(out, "%skey count        %" PRIu32 "\n", indent, f.KeyCount);
    std::fprintf(out, "%sprocessor        %" PRIu32 " MHz\n", indent, f.ProcessorMhz);
    PrintChecksum(out, indent, "ini checksum", f.IniChecksum);
    PrintChecksum(out, indent, "exe checksum", f.ExeChecksum);
    PrintChecksum(out, indent, "dll checksum", f.LibraryChecksum);
    PrintChecksum(out, indent, "game id checksum", f.GameIdChecksum);
    std::fprintf(out, "%sgame id          %s\n", indent,
                 QuotedField(f.GameId, sizeof f.GameId).c_str());
    PrintLivesLog(out, indent, entry);
    PrintLevelLog(out, indent, entry);
    PrintMap(out, indent, "score steps", "change", "times", entry.ScoreSteps);
    PrintMap(out, indent, "step intervals", "interval/100ms", "times", entry.StepIntervals);
    PrintMap(out, indent, "step rates", "rate", "times", entry.StepRates);
    PrintMap(out, indent, "rate durations", "rate", "total ms", entry.RateDurations);
}

}  // namespace hs::tool
