/*
 * Reduces a mode's board, one result and an optional median to a BoardCloud, then shows that cloud
 * as a scatter picture and as sentences of plain text. BoardCloudOf comes first: it turns each
 * PStat text into a count of score changes, with -1 for one that does not parse, and the later
 * steps read the count alone. The picture takes its axes from CloudScalesOf, which leaves out the
 * same unplaceable points that the drawing does. The result itself is kept apart from the board's
 * plays, so it is marked on top of them and never compared with itself.
 */
#include "server/evidence/board_cloud.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include "report/reader/stat_lines.h"
#include "server/evidence/chart_scale.h"
#include "server/evidence/svg_picture.h"
#include "server/evidence/svg_text.h"

namespace hs::server {

namespace {

// The legend in BoardCloudSvg calls these grey and orange, and EvidenceSection's captions call the
// result red and the median blue: a new colour here needs new words there.
const char* const kRules = "#8c96a3";
const char* const kModerated = "#d9822b";
const char* const kThis = "#c0392b";
const char* const kMedian = "#1f5fa8";

// Adds up the counts, not the pairs: a change of 100 made 3 times and one of 500 made twice are 5
// changes.
std::int64_t ChangesOf(const std::vector<reader::HistogramPair>& pairs) {
    std::int64_t total = 0;
    for (const reader::HistogramPair& pair : pairs) total += pair.count;
    return total;
}

// The -1 keeps a text that does not parse apart from a true count of 0; Placed and PlayText both
// test for it.
std::int64_t ChangesOf(const std::string& pstat) {
    const auto pairs = reader::ParseHistogram(pstat, nullptr);
    return pairs ? ChangesOf(*pairs) : -1;
}

// Callers ask Placed first: without that, an unparsed PStat would be drawn at -1, left of the
// axis.
double XOf(const CloudPoint& p, CloudAxis axis) {
    return static_cast<double>(axis == CloudAxis::PlayTime ? p.playTenths : p.changes);
}

// Active play is there for every point; only the count of changes can be missing.
bool Placed(const CloudPoint& p, CloudAxis axis) { return axis == CloudAxis::PlayTime || p.changes >= 0; }

// A ratio for people: two decimals, whatever the locale.
std::string RatioText(double ratio) {
    // Rounding to whole hundredths before splitting lets a carry reach the whole part: 1.999
    // becomes 200 and reads 2.00. Hundredths below ten need the added zero: 107 would otherwise
    // read 1.7. The split expects a ratio that is not negative, and the one caller passes ratios
    // above 1.
    const long long hundredths = std::llround(ratio * 100);
    const long long cents = hundredths % 100;
    return std::to_string(hundredths / 100) + "." + (cents < 10 ? "0" : "") + std::to_string(cents);
}

// Points a second of active play, one decimal.
std::string RateText(std::int64_t points, std::int64_t tenths) {
    // 4,184 points in 1,490 tenths are 41,840 / 1,490, about 28.1 a second. The caller must have
    // checked that the tenths are above 0.
    return SvgNumber(static_cast<double>(points) * 10 / static_cast<double>(tenths));
}

// Without a parsed PStat the text ends after the play time, so that no reader sees a count of -1.
std::string PlayText(const CloudPoint& p) {
    return DurationText(p.playTenths) + " of play" +
           (p.changes >= 0 ? ", " + GroupedNumber(p.changes) + " score changes" : std::string());
}

std::string AxisName(CloudAxis axis) {
    return axis == CloudAxis::PlayTime ? "active play (m:ss)" : "score changes (PStat)";
}

}  // namespace

// The board's plays and the median come with PStat as text and are parsed here; the held result's
// pairs were already parsed into its PlayEvidence.
BoardCloud BoardCloudOf(const BoardPlays& board, ResultId heldId, const PlayEvidence& held,
                        const std::optional<ResultRecord>& median) {
    BoardCloud cloud;
    cloud.results = board.results;
    for (const BoardPlay& play : board.plays) {
        // The held result gets a mark of its own, so it must not also be a dot or count as a rival
        // in the figures. heldAmong remembers that it was left out, and BoardCloudFigures adds it
        // back when it compares the plays drawn with the results shown.
        if (play.id == heldId) {
            cloud.heldAmong = true;
            continue;
        }
        cloud.plays.push_back({play.id, play.points, play.ptime, ChangesOf(play.pstat), play.moderated});
    }
    // The parsed pairs alone do not say whether parsing failed, so the list of problems decides.
    // The test looks for PStat at the very start of a problem, so the wording of those problems
    // matters here.
    bool heldReadable = true;
    for (const std::string& problem : held.unreadable)
        if (problem.rfind("PStat", 0) == 0) heldReadable = false;
    // The moderated flag stays false for this point and for the median: their marks look the same
    // either way, and the counts of moderated results run over the plays only.
    cloud.held = {heldId, held.points, held.playTenths, heldReadable ? ChangesOf(held.changes) : -1, false};
    if (median)
        cloud.median = CloudPoint{median->id, median->fields.points, median->fields.ptime,
                                  ChangesOf(median->fields.pstat), false};
    return cloud;
}

// Takes in the held result and the median as well as the plays, so that their marks fall inside
// the plot even when they lie beyond the whole board.
CloudScales CloudScalesOf(const BoardCloud& cloud, CloudAxis axis) {
    double xHigh = 0, low = 0, high = 0;
    auto take = [&](const CloudPoint& p) {
        if (!Placed(p, axis)) return;
        xHigh = std::max(xHigh, XOf(p, axis));
        // Both bounds start at 0, so the points axis always holds zero and goes below it only for
        // a negative score.
        low = std::min(low, static_cast<double>(p.points));
        high = std::max(high, static_cast<double>(p.points));
    };
    for (const CloudPoint& p : cloud.plays) take(p);
    take(cloud.held);
    if (cloud.median) take(*cloud.median);
    // A little room beyond the farthest, so that no dot sits on the frame.
    CloudScales scales;
    // The least widths, one second of play or one change, keep an empty board or one of zeros from
    // giving an axis of no width. A longest play of 1,490 tenths gives an axis of 1,564.5.
    scales.xHigh = std::max(axis == CloudAxis::PlayTime ? 10.0 : 1.0, xHigh * 1.05);
    // Multiplying a negative low moves it further down, as wanted: -200 becomes -210.
    scales.pointsLow = low < 0 ? low * 1.05 : 0;
    scales.pointsHigh = std::max(1.0, high * 1.05);
    return scales;
}

// The order of the calls is the order of painting: grid and axes first, then the limit, the dots,
// the median and last the result, so that the marks that matter most are not covered.
std::string BoardCloudSvg(const BoardCloud& cloud, CloudAxis axis, const WeighingLimits& limits,
                          const std::string& id) {
    const PlotArea area;
    const CloudScales scales = CloudScalesOf(cloud, axis);
    const LinearScale x(0, scales.xHigh, area.left, area.right);
    // The lowest points go to the bottom of the area because an SVG's y grows downwards.
    const LinearScale y(scales.pointsLow, scales.pointsHigh, area.bottom, area.top);
    std::int64_t moderated = 0;
    for (const CloudPoint& p : cloud.plays) moderated += p.moderated ? 1 : 0;
    std::string description = GroupedNumber(static_cast<std::int64_t>(cloud.plays.size())) + " of the " +
                              GroupedNumber(cloud.results) + " shown results of the mode as dots, " +
                              GroupedNumber(moderated) + " of them rings for those a moderator accepted, by points "
                              "against " + AxisName(axis) + "; this result at " + GroupedNumber(cloud.held.points) +
                              " points, " + PlayText(cloud.held) + ".";
    if (cloud.median)
        description += " The median at " + GroupedNumber(cloud.median->points) + " points, " +
                       PlayText(*cloud.median) + ".";
    SvgPicture svg(id, std::string("The mode's board: points against ") +
                           (axis == CloudAxis::PlayTime ? "active play" : "score changes"),
                   description);

    for (const double tick : RoundTicks(y.Low(), y.High(), 5)) {
        svg.Line(area.left, y(tick), area.right, y(tick), "#e4e4e4");
        svg.Text(area.left - 6, y(tick) + 4, ShortNumber(tick), "end");
    }
    if (axis == CloudAxis::PlayTime) {
        // The cast drops the fraction, so no tick falls beyond the axis: 1,564.5 tenths become
        // 1,564, and at most six steps give a tick each 30 s up to 2:30.
        for (const std::int64_t tick : DurationTicks(static_cast<std::int64_t>(scales.xHigh), 6)) {
            svg.Line(x(static_cast<double>(tick)), area.bottom, x(static_cast<double>(tick)), area.bottom + 4, "#444");
            svg.Text(x(static_cast<double>(tick)), area.bottom + 18, DurationText(tick), "middle");
        }
    } else {
        for (const double tick : RoundTicks(0, scales.xHigh, 6)) {
            svg.Line(x(tick), area.bottom, x(tick), area.bottom + 4, "#444");
            svg.Text(x(tick), area.bottom + 18, ShortNumber(tick), "middle");
        }
    }
    svg.Axes(area, AxisName(axis), "points");

    // The game's most points a second: no play lies above this slope.
    if (axis == CloudAxis::PlayTime && limits.maxPointsPerSecond > 0) {
        // The axis counts tenths of a second, so a limit of 50 points a second rises by 5 for each
        // unit of x.
        const double perTenth = static_cast<double>(limits.maxPointsPerSecond) / 10;
        // Stops the line where it first leaves the plot, at the right edge or at the top: at 5
        // points a tenth and a top of 1,000 points it ends at 200 tenths, if the axis reaches that
        // far.
        const double until = std::min(scales.xHigh, scales.pointsHigh / perTenth);
        svg.Line(x(0), y(0), x(until), y(until * perTenth), "#999",
                 " stroke-dasharray=\"2 4\" class=\"points-limit\"");
        svg.Text(x(until) - 4, std::max(y(until * perTenth) + 14, area.top + 14),
                 "at most " + GroupedNumber(limits.maxPointsPerSecond) + " points a second", "end",
                 " font-size=\"12\" fill=\"#666\"");
    }

    // The board's results, by the rules alone below a moderator's, each
    // kind in a group that gives its dots their look (a thousand dots
    // stay small); of dots that would cover each other, one.
    for (const bool moderated : {false, true}) {
        // A fresh set for each kind, so that a ring is never dropped because a grey dot lies at
        // its place. The rings come in the second pass and so lie over the grey dots.
        std::set<std::pair<long long, long long>> drawn;
        std::string dots;
        for (const CloudPoint& p : cloud.plays) {
            if (p.moderated != moderated || !Placed(p, axis)) continue;
            const double px = x(XOf(p, axis)), py = y(static_cast<double>(p.points));
            // Two dots count as one when they round to the same half unit of the picture: x of
            // 100.1 and 100.2 both become 200. The first in the order of the plays is drawn and
            // keeps its data-id.
            if (!drawn.insert({std::llround(px * 2), std::llround(py * 2)}).second) continue;
            dots += std::string("<circle class=\"") + (moderated ? "board-moderated" : "board-play") +
                    "\" data-id=\"" + std::to_string(p.id) + "\" cx=\"" + SvgNumber(px) + "\" cy=\"" + SvgNumber(py) +
                    (moderated ? "\" r=\"3.5\"/>\n" : "\" r=\"2.2\"/>\n");
        }
        // The circles carry only a place and a radius; fill and stroke are inherited from the
        // group, which is what makes the moderated ones hollow.
        svg.Add((moderated ? std::string("<g fill=\"none\" stroke=\"") + kModerated + "\" stroke-width=\"1.5\">\n"
                           : std::string("<g fill=\"") + kRules + "\" fill-opacity=\"0.7\">\n") +
                dots + "</g>\n");
    }
    // The median and the result above them, each named; a name that would
    // leave the plot goes to the other side of its mark.
    auto mark = [&](const CloudPoint& p, const char* cls, const char* colour, const std::string& name, bool filled) {
        if (!Placed(p, axis)) return;
        const double px = x(XOf(p, axis)), py = y(static_cast<double>(p.points));
        svg.Add(std::string("<circle class=\"") + cls + "\" cx=\"" + SvgNumber(px) + "\" cy=\"" + SvgNumber(py) +
                "\" r=\"6\" fill=\"" + (filled ? colour : "none") + "\" stroke=\"" + colour +
                "\" stroke-width=\"2.5\"/>\n");
        // Right of the middle the name ends 10 units left of the mark, otherwise it starts 10
        // units right of it. The height is held below the top of the plot for a mark near the
        // upper edge.
        const bool left = px > (area.left + area.right) / 2;
        svg.Text(px + (left ? -10 : 10), std::max(py + 4, area.top + 10), name, left ? "end" : "start",
                 (std::string(" font-size=\"13\" font-weight=\"bold\" fill=\"") + colour + "\"").c_str());
    };
    // The median goes first, so that the filled result lies above it where the two meet.
    if (cloud.median) mark(*cloud.median, "board-median", kMedian, "median", false);
    mark(cloud.held, "board-this", kThis, "this result", true);
    // Without this line a picture by score changes would lack its red mark and give no reason.
    if (!Placed(cloud.held, axis))
        svg.Text(area.right, area.bottom - 8, "this result's PStat does not parse: not drawn", "end",
                 " font-size=\"12\" fill=\"#a00\"");
    svg.Text(area.right, area.top - 12, "grey: by the rules alone; orange rings: a moderator accepted", "end",
             " font-size=\"12\" fill=\"#555\"");
    return svg.Finish();
}

// One pass over the plays finds the record holders, then each sentence is added only when there is
// something to compare with. The rankings cover the plays in the cloud, not results of the mode
// that were left undrawn.
std::vector<std::string> BoardCloudFigures(const BoardCloud& cloud) {
    // The highest of all shown and of those by the rules alone, of all
    // and of those with about as many changes, and the most points a
    // second of each.
    struct Highest {
        // Null until a play qualifies. The pointers lead into cloud.plays, which does not change
        // here, so two of them are equal exactly when they mean the same play.
        const CloudPoint* points = nullptr;
        const CloudPoint* near = nullptr;
        const CloudPoint* rate = nullptr;
    } shown, rules;
    const CloudPoint& held = cloud.held;
    auto near = [&held](const CloudPoint& p) {
        // Whole numbers keep the tenth exact: beside 40 changes, 36 is near (4 * 10 <= 40) and 35
        // is not. Below 10 changes only the same count is near, and a held count of 0 or -1 has no
        // neighbours.
        return held.changes > 0 && p.changes >= 0 && std::llabs(p.changes - held.changes) * 10 <= held.changes;
    };
    auto rate = [](const CloudPoint& p) { return static_cast<double>(p.points) / static_cast<double>(p.playTenths); };
    auto take = [&](Highest& h, const CloudPoint& p) {
        // The strict comparison keeps the earlier play when two are equal.
        if (!h.points || p.points > h.points->points) h.points = &p;
        if (near(p) && (!h.near || p.points > h.near->points)) h.near = &p;
        // The test of the play time comes first so that rate never divides by zero, for this play
        // or for the one already kept.
        if (p.playTenths > 0 && (!h.rate || rate(p) > rate(*h.rate))) h.rate = &p;
    };
    std::int64_t moderated = 0;
    for (const CloudPoint& p : cloud.plays) {
        // Every play competes in shown, and those by the rules alone in rules too. When the best
        // of all is by the rules alone, both hold the same pointer, and the sentences below then
        // leave out the second half.
        take(shown, p);
        if (p.moderated) ++moderated;
        else take(rules, p);
    }
    auto against = [&held](const CloudPoint* p) {
        // A ratio is given only when the result is higher and the other's points are positive:
        // 4,477 against 4,184 is 1.07 times. Otherwise, as against a score of 0, a plain word
        // stands in.
        if (held.points > p->points && p->points > 0)
            return RatioText(static_cast<double>(held.points) / static_cast<double>(p->points)) + " times";
        return std::string(held.points > p->points ? "above" : "not above");
    };
    // "1.07 times the highest shown (4,184 points, 2:29 of play, 36 score
    // changes, a moderator accepted it)"
    auto highest = [&](const CloudPoint* p, const char* what, bool play) {
        return against(p) + " " + what + " (" + GroupedNumber(p->points) + " points" +
               (play ? ", " + PlayText(*p) : std::string()) + (p->moderated ? ", a moderator accepted it" : "") + ")";
    };

    std::vector<std::string> lines;
    const std::int64_t drawn = static_cast<std::int64_t>(cloud.plays.size());
    // With 1,000 plays and the held result among them, 1,001 results are all drawn and the remark
    // is left out; with 1,200 results it appears.
    lines.push_back("The board of the mode shows " + GroupedNumber(cloud.results) + " results" +
                    (drawn + (cloud.heldAmong ? 1 : 0) < cloud.results ? " (" + GroupedNumber(drawn) +
                                                 " drawn: the highest and an even share of the rest)"
                                           : std::string()) +
                    "; a moderator accepted " + GroupedNumber(moderated) + " of those drawn (orange rings).");
    // Nothing but the held result, or nothing at all, is on the board: the sentences below would
    // have no play to name.
    if (!shown.points) return lines;
    std::string line = "This result's " + GroupedNumber(held.points) + " points are " +
                       highest(shown.points, "the highest shown", true);
    if (rules.points && rules.points != shown.points)
        line += ", and " + highest(rules.points, "the highest that the rules alone put on the board", true);
    else if (!rules.points)
        line += "; none is on the board by the rules alone";
    lines.push_back(line + ".");
    // With a count of 0 or -1 no play can be near, so the line is left out rather than claiming
    // that none was found.
    if (held.changes > 0) {
        if (!shown.near) {
            lines.push_back("None of them has about as many score changes as its " + GroupedNumber(held.changes) +
                            " (within a tenth).");
        } else {
            line = "Of those with about as many score changes as its " + GroupedNumber(held.changes) +
                   " (within a tenth), it is " + highest(shown.near, "the highest", false);
            if (rules.near && rules.near != shown.near)
                line += " and " + highest(rules.near, "the highest by the rules alone", false);
            lines.push_back(line + ".");
        }
    }
    // Both sides must have active play, as RateText divides by it.
    if (held.playTenths > 0 && shown.rate) {
        line = "Its points a second of active play: " + RateText(held.points, held.playTenths) +
               "; the most of those shown: " + RateText(shown.rate->points, shown.rate->playTenths);
        if (rules.rate && rules.rate != shown.rate)
            line += ", by the rules alone: " + RateText(rules.rate->points, rules.rate->playTenths);
        lines.push_back(line + ".");
    }
    return lines;
}

}  // namespace hs::server
