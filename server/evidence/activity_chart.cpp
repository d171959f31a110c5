/*
 * Draws a play's activity as an SVG of five horizontal bars: three rates of input, then the active
 * play and the span of the logs. ActivitySvg works out the values and Bar places each against the
 * most that `scales` gives for its measure. The totals and the caution below the bars repeat the
 * picture's description as visible text.
 */
#include "server/evidence/activity_chart.h"

#include <algorithm>

#include "server/evidence/chart_scale.h"
#include "server/evidence/svg_picture.h"
#include "server/evidence/svg_text.h"

namespace hs::server {

namespace {

constexpr double kBarsLeft = 190, kBarsRight = kPictureWidth - 90, kRow = 44, kFirstRow = 16;

// Rows start 44 units apart from 16, so row 4 is at 192. The floor of 1e-9 keeps the scale from
// having an empty range when `most` is zero, and a value above zero gets a width of at least 1, so
// that it can be told from none.
void Bar(SvgPicture& svg, int row, const char* measure, const std::string& label, double value, double most,
         const std::string& shown, const char* fill) {
    const double y = kFirstRow + kRow * row;
    const LinearScale scale(0, std::max(most, 1e-9), kBarsLeft, kBarsRight);
    const double width = std::max(value > 0 ? 1.0 : 0.0, scale(value) - kBarsLeft);
    svg.Text(kBarsLeft - 8, y + 15, label, "end");
    svg.Add("<rect class=\"activity\" data-measure=\"" + std::string(measure) + "\" data-value=\"" + SvgNumber(value) +
            "\" x=\"" + SvgNumber(kBarsLeft) + "\" y=\"" + SvgNumber(y) + "\" width=\"" + SvgNumber(width) +
            "\" height=\"20\" fill=\"" + fill + "\"/>\n");
    svg.Text(kBarsLeft + width + 6, y + 15, shown);
}

}  // namespace

std::string ActivitySvg(const PlayEvidence& e, const EvidenceScales& scales, const std::string& id,
                        const std::string& whose) {
    const bool played = e.playTenths > 0;
    const std::string totals = GroupedNumber(e.clicks) + " clicks, " + GroupedNumber(e.keys) + " keys, " +
                               GroupedNumber(e.mouseTravel) + " of mouse travel";
    const std::string over = "in " + DurationText(e.playTenths) + " of active play, counted over the whole game:";
    SvgPicture svg(id, "Activity of " + whose + ": " + e.name,
                   totals + " " + over + " the report does not say when they happened.");
    // Play time is in tenths of a second, so 600 makes a rate per minute and 10 one per second.
    const double clicks = RateOf(e.clicks, e.playTenths, 600), keys = RateOf(e.keys, e.playTenths, 600),
                 travel = RateOf(e.mouseTravel, e.playTenths, 10);
    // Without active play a rate has no meaning, so words replace the number.
    const auto rate = [&](double value) { return played ? SvgNumber(value) : std::string("no active play"); };
    Bar(svg, 0, "clicks", "clicks a minute", clicks, scales.clicksPerMinute, rate(clicks), "#4a7bb7");
    Bar(svg, 1, "keys", "keys a minute", keys, scales.keysPerMinute, rate(keys), "#4a7bb7");
    Bar(svg, 2, "travel", "mouse travel a second", travel, scales.travelPerSecond, rate(travel), "#4a7bb7");
    Bar(svg, 3, "play", "active play", static_cast<double>(e.playTenths), static_cast<double>(scales.gameTenths),
        DurationText(e.playTenths), "#2e8b57");
    // Shares its scale with the bar above, so the two lengths can be compared directly.
    Bar(svg, 4, "game", "logs span at least", static_cast<double>(e.LoggedTenths()),
        static_cast<double>(scales.gameTenths), DurationText(e.LoggedTenths()), "#a8c8a8");
    svg.Text(12, kPictureHeight - 42, totals);
    svg.Text(12, kPictureHeight - 24, over, "start", " font-size=\"12\" fill=\"#555\"");
    svg.Text(12, kPictureHeight - 8, "the report does not say when they happened.", "start",
             " font-size=\"12\" fill=\"#555\"");
    return svg.Finish();
}

}  // namespace hs::server
