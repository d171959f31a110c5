/*
 * Draws how often each key occurred as bars in one SVG picture. HistogramSvg takes the bars and
 * the height from the scale it is given, not from its own pairs, so that pictures drawn with one
 * scale can be compared bar by bar. Grid and axes are added before the bars, because SVG paints
 * later elements over earlier ones.
 */
#include "server/evidence/histogram_chart.h"

#include <algorithm>
#include <cmath>

#include "server/evidence/svg_picture.h"
#include "server/evidence/svg_text.h"

namespace hs::server {

namespace {

// Whether a bar holds a marked key of this histogram.
bool HoldsMarked(const std::vector<reader::HistogramPair>& pairs, const KeyRange& bar, const HistogramChart& chart) {
    if (!chart.marked) return false;
    // One marked key with a count is enough for the whole bar: in a bar of 10 to 19 a marked 13
    // that was recorded marks it, a marked 15 of count 0 does not.
    for (const reader::HistogramPair& pair : pairs)
        if (pair.key >= bar.low && pair.key <= bar.high && pair.count != 0 && chart.marked(pair.key)) return true;
    return false;
}

std::string KeysOf(const KeyRange& bar, const HistogramChart& chart) {
    // Calling an empty std::function throws, so without a keyText the key is shown as a plain
    // grouped number.
    const auto text = [&](std::int64_t key) { return chart.keyText ? chart.keyText(key) : GroupedNumber(key); };
    return bar.low == bar.high ? text(bar.low) : text(bar.low) + " to " + text(bar.high);
}

}  // namespace

LinearScale HistogramCountScale(const HistogramScale& scale) {
    const PlotArea area;
    // SVG's y grows downwards: count 0 lies at 250 and the highest count at 44, which leaves room
    // above for a marked bar's cross. A highest count of 0 is taken as 1, so that the scale keeps
    // a span.
    return LinearScale(0, static_cast<double>(std::max<std::int64_t>(scale.mostCount, 1)), area.bottom, area.top + 14);
}

std::string HistogramSvg(const std::vector<reader::HistogramPair>& pairs, const HistogramScale& scale,
                         const HistogramChart& chart) {
    const PlotArea area;
    SvgPicture svg(chart.id, chart.title, chart.description);
    const LinearScale count = HistogramCountScale(scale);
    for (const double tick : RoundTicks(0, count.High(), 4)) {
        if (tick != std::floor(tick)) continue;  // counts are whole
        const double y = count(tick);
        svg.Line(area.left, y, area.right, y, "#e4e4e4");
        svg.Text(area.left - 6, y + 4, ShortNumber(tick), "end");
    }
    svg.Axes(area, chart.keyLabel, "changes");
    if (!chart.note.empty()) svg.Text(area.right, area.top - 12, chart.note, "end", " font-size=\"12\" fill=\"#555\"");

    const std::vector<std::int64_t> counts = BarCounts(pairs, scale.bars);
    // The plot is 442 wide, so 20 bars get slots of 22.1 and are 17.68 wide, centred in them. With
    // no bars the divisor is 1, not 0.
    const double slot = (area.right - area.left) / static_cast<double>(std::max<std::size_t>(scale.bars.size(), 1));
    const double width = std::max(1.0, slot * 0.8);
    bool anyMarked = false;
    for (std::size_t i = 0; i < scale.bars.size(); ++i) {
        if (counts[i] <= 0) continue;
        const KeyRange& bar = scale.bars[i];
        const bool marked = HoldsMarked(pairs, bar, chart);
        anyMarked = anyMarked || marked;
        const double x = area.left + slot * static_cast<double>(i) + (slot - width) / 2;
        // At least 2 high: one change among thousands stays in sight.
        const double top = std::min(count(static_cast<double>(counts[i])), area.bottom - 2);
        svg.Add("<rect class=\"" + std::string(marked ? "bar marked" : "bar") + "\" data-low=\"" +
                std::to_string(bar.low) + "\" data-high=\"" + std::to_string(bar.high) + "\" data-count=\"" +
                std::to_string(counts[i]) + "\" x=\"" + SvgNumber(x) + "\" y=\"" + SvgNumber(top) + "\" width=\"" +
                SvgNumber(width) + "\" height=\"" + SvgNumber(area.bottom - top) + "\" fill=\"" +
                (marked ? "#c0392b" : "#4a7bb7") + "\"><title>" +
                SvgText(KeysOf(bar, chart) + ": " + GroupedNumber(counts[i]) + (marked ? " (" + chart.markedMeaning + ")" : "")) +
                "</title></rect>\n");
        if (marked) svg.Text(x + width / 2, top - 3, "\u2715", "middle", " fill=\"#c0392b\" font-size=\"12\"");
    }
    // The keys of the first bar and of others, spaced apart.
    double lastLabel = -1e9;
    // A label needs 56 units from the one before: with slots of 22.1, bars 0, 3, 6 and so on get
    // one.
    for (std::size_t i = 0; i < scale.bars.size(); ++i) {
        const double x = area.left + slot * (static_cast<double>(i) + 0.5);
        if (x - lastLabel < 56) continue;
        svg.Line(x, area.bottom, x, area.bottom + 4, "#444");
        // The low key given twice makes a range of one key, so the label stays short where a bar
        // covers a run.
        svg.Text(x, area.bottom + 18, KeysOf({scale.bars[i].low, scale.bars[i].low}, chart), "middle",
                 " font-size=\"12\"");
        lastLabel = x;
    }
    if (scale.bars.empty()) svg.Text((area.left + area.right) / 2, (area.top + area.bottom) / 2, "none recorded", "middle");
    if (anyMarked)
        svg.Text(area.left + 4, area.top + 2, "\u2715 " + chart.markedMeaning, "start", " fill=\"#c0392b\" font-size=\"12\"");
    return svg.Finish();
}

}  // namespace hs::server
