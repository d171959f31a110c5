// The picture of a histogram of a report (PStat: the score changes, TStat:
// the time between them): a bar per key, or per run of neighbouring keys
// when they are many, on the bars and the height of every result beside
// it. Bars of keys that `marked` picks (a change the game cannot make) are
// red and crossed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "report/reader/stat_lines.h"
#include "server/evidence/chart_scale.h"
#include "server/evidence/evidence_scales.h"

namespace hs::server {

struct HistogramChart {
    std::string id;
    std::string title;         // plain text
    std::string description;   // plain text
    std::string keyLabel;      // below the bars: what a key is
    std::string note;          // a line under the picture's title, or empty
    // A key to show apart; may be empty.
    std::function<bool(std::int64_t key)> marked;
    std::string markedMeaning;  // what a marked bar means, for the legend
    // How a key is shown below its bar.
    std::function<std::string(std::int64_t key)> keyText;
};

// The height of the bars: counts -> y.
LinearScale HistogramCountScale(const HistogramScale& scale);

// Each bar is a rect of class "bar" (class "bar marked" when marked) with
// data-low, data-high and data-count, in the order of `scale.bars`; a bar
// of no count is left out.
std::string HistogramSvg(const std::vector<reader::HistogramPair>& pairs, const HistogramScale& scale,
                         const HistogramChart& chart);

}  // namespace hs::server
