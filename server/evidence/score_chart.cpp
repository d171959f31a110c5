#include "server/evidence/score_chart.h"

#include <algorithm>
#include <cmath>

#include "server/evidence/svg_picture.h"
#include "server/evidence/svg_text.h"

namespace hs::server {

namespace {

const char* kLineColour = "#1f5fa8";
const char* kLost = "#c0392b";
const char* kGained = "#2e8b57";

std::string Describe(const PlayEvidence& e) {
    std::string text = std::to_string(e.lives.size()) + " lives records and " + std::to_string(e.levels.size()) +
                       " level starts; " + GroupedNumber(e.points) + " points after " + DurationText(e.playTenths) +
                       " of active play";
    if (e.LoggedTenths() > 0) text += ", the logs spanning " + DurationText(e.LoggedTenths());
    return text +
           ". The line joins the score at each level start (at each lives change when no level started) to the "
           "final points; the dots are the lives changes at their own times. What came between is not in the "
           "report.";
}

}  // namespace

ScoreChartScales ScoreChartScalesOf(const EvidenceScales& scales) {
    const PlotArea area;
    return {LinearScale(static_cast<double>(scales.startTenths), static_cast<double>(scales.endTenths), area.left,
                        area.right),
            LinearScale(static_cast<double>(scales.lowScore), static_cast<double>(scales.highScore), area.bottom,
                        area.top)};
}

std::string ScoreChartSvg(const PlayEvidence& e, const EvidenceScales& scales, const WeighingLimits& limits,
                          const std::string& id, const std::string& whose) {
    const PlotArea area;
    const ScoreChartScales scale = ScoreChartScalesOf(scales);
    SvgPicture svg(id, "Score over time of " + whose + ": " + e.name + ", " + GroupedNumber(e.points) + " points",
                   Describe(e));

    for (const double tick : RoundTicks(scale.points.Low(), scale.points.High(), 5)) {
        const double y = scale.points(tick);
        svg.Line(area.left, y, area.right, y, "#e4e4e4");
        svg.Text(area.left - 6, y + 4, ShortNumber(tick), "end");
    }
    for (const std::int64_t tick : DurationTicks(scales.endTenths, 6)) {
        const double x = scale.time(static_cast<double>(tick));
        svg.Line(x, area.bottom, x, area.bottom + 4, "#444");
        svg.Text(x, area.bottom + 18, DurationText(tick), "middle");
    }
    svg.Axes(area, "time since the game started (m:ss)", "points");

    // The game's most points a second of active play: the score can never
    // lie above this slope from the start, active play being no longer than
    // the time since the start.
    if (limits.maxPointsPerSecond > 0) {
        const double perTenth = static_cast<double>(limits.maxPointsPerSecond) / 10;
        const double until = std::min(static_cast<double>(scales.endTenths),
                                      static_cast<double>(scales.highScore) / perTenth);
        const double x0 = scale.time(0), y0 = scale.points(0);
        const double x = scale.time(until), y = scale.points(until * perTenth);
        svg.Line(x0, y0, x, y, "#999", " stroke-dasharray=\"2 4\" class=\"points-limit\"");
        // Its name beside its middle, below the level marks' numbers and
        // above the note of a level jump.
        svg.Text((x0 + x) / 2 + 6, std::min(std::max((y0 + y) / 2 + 4, area.top + 30), area.bottom - 26),
                 "at most " + GroupedNumber(limits.maxPointsPerSecond) + " points a second", "start",
                 " font-size=\"12\" fill=\"#666\"");
    }

    // Level starts; of those that fall on one line of the picture, the
    // first (a log made by hand may hold thousands).
    double lastLabel = -1e9, lastMark = -1e9;
    for (const reader::LevelLine& level : e.levels) {
        const double x = scale.time(level.time);
        if (std::abs(x - lastMark) < 0.5) continue;
        lastMark = x;
        svg.Line(x, area.top, x, area.bottom, "#8a8a8a", " stroke-dasharray=\"4 3\" class=\"level-start\"");
        if (x - lastLabel >= 22) {
            svg.Text(x + 2, area.top + 12, "L" + std::to_string(level.level), "start", " font-size=\"12\" fill=\"#555\"");
            lastLabel = x;
        }
    }

    // A level that starts at the time of the one before with more points: a
    // game saved and loaded again there (the level log goes on from its last
    // record, leaving out the rest of that level), or a log made by hand.
    for (std::size_t i = 1; i < e.levels.size(); ++i) {
        const reader::LevelLine &before = e.levels[i - 1], &level = e.levels[i];
        if (level.time != before.time || level.score == before.score) continue;
        svg.Text(area.right - 4, area.bottom - 8,
                 "L" + std::to_string(level.level) + " starts when L" + std::to_string(before.level) +
                     " did: a game saved and loaded, or a log made by hand",
                 "end", " font-size=\"12\" fill=\"#555\" class=\"level-jump\"");
        break;
    }

    const std::vector<ScorePoint> line = e.ScoreLine();
    std::string points;
    for (const ScorePoint& point : line) {
        if (!points.empty()) points += ' ';
        points += SvgNumber(scale.time(static_cast<double>(point.tenths))) + "," +
                  SvgNumber(scale.points(static_cast<double>(point.score)));
    }
    svg.Add("<polyline class=\"score-line\" fill=\"none\" stroke=\"" + std::string(kLineColour) +
            "\" stroke-width=\"2\" stroke-linejoin=\"round\" points=\"" + points + "\"/>\n");

    // Lives changes: red where one was lost, green where one was gained,
    // hollow at the start and where nothing changed; the lives above.
    // Of dots that would cover each other, the first.
    lastLabel = -1e9;
    double lastX = -1e9, lastY = -1e9;
    const char* lastFill = "";
    std::int64_t before = -1;
    for (const reader::LivesLine& lives : e.lives) {
        const double x = scale.time(lives.time), y = scale.points(lives.score);
        const char* fill = before < 0 || lives.lives == before ? "#fff" : lives.lives < before ? kLost : kGained;
        before = lives.lives;
        if (std::abs(x - lastX) < 0.5 && std::abs(y - lastY) < 0.5 && fill == lastFill) continue;
        lastX = x, lastY = y, lastFill = fill;
        svg.Add("<circle class=\"lives\" cx=\"" + SvgNumber(x) + "\" cy=\"" + SvgNumber(y) + "\" r=\"3.5\" fill=\"" +
                fill + "\" stroke=\"#333\"/>\n");
        if (x - lastLabel >= 14) {
            svg.Text(x, y - 7, std::to_string(lives.lives), "middle", " font-size=\"12\"");
            lastLabel = x;
        }
    }
    const ScorePoint& end = line.back();
    const double x = scale.time(static_cast<double>(end.tenths)), y = scale.points(static_cast<double>(end.score));
    svg.Add("<rect class=\"final\" x=\"" + SvgNumber(x - 4) + "\" y=\"" + SvgNumber(y - 4) +
            "\" width=\"8\" height=\"8\" fill=\"" + kLineColour + "\"/>\n");
    svg.Text(area.right, area.top - 12, "dots: lives (red lost, green gained); dashes: levels", "end",
             " font-size=\"12\" fill=\"#555\"");
    return svg.Finish();
}

}  // namespace hs::server
