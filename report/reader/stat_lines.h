// The histogram and log texts of a score report: one record a line, each
// line ending in ";\n". Histograms (PStat, TStat, SStat) are "key:count",
// the lives log (LStat) "time:lives:score", the level log (LLStat)
// "level:time:lives:score"; every number a signed 32-bit decimal.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hs::reader {

struct HistogramPair {
    std::int32_t key = 0;
    std::int32_t count = 0;
};

struct LivesLine {
    std::int32_t time = 0;   // tenths of a second since the log's first record
    std::int32_t lives = 0;
    std::int32_t score = 0;
};

struct LevelLine {
    std::int32_t level = 0;
    std::int32_t time = 0;   // tenths of a second since the log's first record
    std::int32_t lives = 0;
    std::int32_t score = 0;
};

// Each reader gives the lines in text order, or nothing with `problem` set
// (naming the line) when a line is not of the form. An empty text is an
// empty list.
std::optional<std::vector<HistogramPair>> ParseHistogram(std::string_view text,
                                                         std::string* problem);
std::optional<std::vector<LivesLine>> ParseLivesLog(std::string_view text, std::string* problem);
std::optional<std::vector<LevelLine>> ParseLevelLog(std::string_view text, std::string* problem);

}  // namespace hs::reader
