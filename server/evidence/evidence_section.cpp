/*
 * Builds the evidence part of a result's page as one fragment of HTML. The held result and, if
 * there is one, the median are read into PlayEvidence, and common scales are taken over both
 * before any picture is drawn. Four rows of figures are then filled, one row for each kind of
 * picture. The page itself starts with what could not be read, goes on to the board with its
 * sentences and two clouds, and ends with the rows.
 */
#include "server/evidence/evidence_section.h"

#include <algorithm>
#include <vector>

#include "server/evidence/activity_chart.h"
#include "server/evidence/board_cloud.h"
#include "server/evidence/evidence_scales.h"
#include "server/evidence/histogram_chart.h"
#include "server/evidence/play_evidence.h"
#include "server/evidence/score_chart.h"
#include "server/evidence/svg_text.h"
#include "server/weighing/legal_change.h"

namespace hs::server {

namespace {

// The game's legal changes in words, a long list by its ends.
std::string LegalChangesText(const WeighingLimits& limits) {
    std::string text;
    const std::vector<ChangeRange>& ranges = limits.scoreChanges;
    // Up to six ranges are listed one by one; beyond that only their number and the outermost ends
    // are given, found by a search since the order of the list is not relied on.
    if (ranges.size() > 6) {
        std::int64_t low = ranges.front().low, high = ranges.front().high;
        for (const ChangeRange& range : ranges) low = std::min(low, range.low), high = std::max(high, range.high);
        text = std::to_string(ranges.size()) + " legal changes from " + GroupedNumber(low) + " to " + GroupedNumber(high);
    } else {
        for (const ChangeRange& range : ranges) {
            text += text.empty() ? "legal changes: " : ", ";
            text += range.low == range.high ? GroupedNumber(range.low)
                                            : GroupedNumber(range.low) + " to " + GroupedNumber(range.high);
        }
    }
    // The cap on the size of a change stands beside the ranges or alone; 0 or less means that
    // there is none to tell.
    if (limits.maxScoreChange > 0)
        text += (text.empty() ? "" : "; ") + std::string("at most ") + GroupedNumber(limits.maxScoreChange) +
                " up or down";
    return text.empty() ? "the game declares no legal changes: any is allowed" : text;
}

// Owns the evidence that the scales and the pictures refer to, so it has to outlive them.
struct Shown {
    std::string key;      // of the ids: "held", "median"
    std::string whose;    // in the titles
    std::string caption;  // above each picture
    PlayEvidence evidence;
};

// Side by side where the page is wide enough for two, one above the
// other on a phone. Inline styles: the fragment needs no style sheet.
const char* const kPairStyle = "display:flex;flex-wrap:wrap;gap:16px;margin:0 0 20px";
// Each figure asks for 340 px and moves to the next line when two do not fit; min-width:0 lets it
// become narrower than its content.
const char* const kFigureStyle = "flex:1 1 340px;min-width:0;max-width:720px;margin:0";

// The caption and the second line are plain text and pass through SvgText here, while the picture
// goes in as finished markup. Callers must not pass the texts through SvgText beforehand.
std::string Figure(const std::string& caption, const std::string& picture, const std::string& more = "") {
    return "<figure style=\"" + std::string(kFigureStyle) + "\"><figcaption style=\"font-weight:bold\">" +
           SvgText(caption) + (more.empty() ? "" : "<br/>" + SvgText(more)) + "</figcaption>\n" + picture +
           "</figure>\n";
}

// What PStat's changes add up to, beside the points when they differ (a
// score set by hand, or a score file edited).
std::string ChangesSum(const PlayEvidence& e) {
    std::int64_t sum = 0;
    // The key is widened before multiplying, so that a large change made many times does not
    // overflow a narrower type. Three changes of 100 and two of -50 add up to 200.
    for (const reader::HistogramPair& pair : e.changes) sum += std::int64_t{pair.key} * pair.count;
    return "its changes add up to " + GroupedNumber(sum) +
           (sum == e.points ? " points" : " points, not to its " + GroupedNumber(e.points));
}

// Holds the player's name as it is stored; Figure and the list of unreadable parts pass it through
// SvgText.
std::string Caption(const char* what, const ResultRecord& r) {
    return std::string(what) + " #" + std::to_string(r.id) + ": " + r.fields.name + ", " +
           GroupedNumber(r.fields.points) + " points";
}

}  // namespace

std::string EvidenceSection(const ResultRecord& held, const std::optional<ResultRecord>& median,
                            const WeighingLimits& limits, const BoardPlays& board) {
    std::vector<Shown> shown;
    // The held result must come first: the board cloud below takes shown.front() as its evidence,
    // and in each row its figure stands before the median's.
    shown.push_back({"held", "this result", Caption("This result", held), ReadPlayEvidence(held.fields)});
    if (median)
        shown.push_back({"median", "the median shown result",
                         Caption("Median shown result of the mode", *median), ReadPlayEvidence(median->fields)});
    // The addresses are taken only now that shown is complete, as a later push_back could move its
    // elements.
    std::vector<const PlayEvidence*> all;
    for (const Shown& s : shown) all.push_back(&s.evidence);
    const EvidenceScales scales = ScalesOf(all);
    // The result's id in the prefix, with the key of each Shown and the kind of picture, keeps the
    // ids of the fragment apart from each other.
    const std::string prefix = "evidence-" + std::to_string(held.id) + "-";

    HistogramChart changes;
    changes.keyLabel = "score change (points)";
    changes.note = LegalChangesText(limits);
    // Refers to limits rather than copying it, which holds because the chart does not outlast this
    // call.
    changes.marked = [&limits](std::int64_t key) { return !LegalChange(key, limits); };
    changes.markedMeaning = "a change the game cannot make";
    HistogramChart intervals;
    intervals.keyLabel = "time since the change before (s)";
    intervals.note = "a player's changes spread; a program's come at one time";
    // The keys are tenths of a second and the axis is in seconds: 15 is shown as 1.5.
    intervals.keyText = [](std::int64_t tenths) {
        return SvgNumber(static_cast<double>(tenths) / 10);
    };

    // The loop goes result by result but the page goes kind by kind, so each kind gathers its
    // figures in a string of its own. Without a median each row holds one figure.
    std::string rows[4];
    for (const Shown& s : shown) {
        const PlayEvidence& e = s.evidence;
        rows[0] += Figure(s.caption, ScoreChartSvg(e, scales, limits, prefix + s.key + "-score", s.whose));
        // One chart object serves both results: id, title and description are set anew before each
        // drawing, while the label, the note and the marking stay.
        changes.id = prefix + s.key + "-changes";
        changes.title = "Score changes of " + s.whose + ": " + e.name;
        changes.description = "How many changes of each size PStat holds, against the game's rules (" +
                              LegalChangesText(limits) + ").";
        // Both results are drawn with the same bars and the same highest count, so the heights can
        // be compared across the pair.
        rows[1] += Figure(s.caption, HistogramSvg(e.changes, scales.changes, changes), ChangesSum(e));
        intervals.id = prefix + s.key + "-intervals";
        intervals.title = "Time between score changes of " + s.whose + ": " + e.name;
        intervals.description = "How many changes came how long after the change before (TStat, tenths of a second).";
        rows[2] += Figure(s.caption, HistogramSvg(e.intervals, scales.intervals, intervals));
        rows[3] += Figure(s.caption, ActivitySvg(e, scales, prefix + s.key + "-activity", s.whose));
    }

    std::string html = "<section class=\"evidence\" aria-labelledby=\"" + prefix + "heading\">\n<h2 id=\"" + prefix +
                       "heading\">Evidence</h2>\n";
    // Tells a picture that is empty because its data could not be read from one of a play that had
    // nothing to show.
    for (const Shown& s : shown)
        for (const std::string& problem : s.evidence.unreadable)
            html += "<p class=\"evidence-unreadable\" style=\"color:#a00\">" + SvgText(s.caption + ": not readable, drawn empty: " + problem) +
                    "</p>\n";

    // The board first: where the result lies among the mode's results.
    const BoardCloud cloud = BoardCloudOf(board, held.id, shown.front().evidence, median);
    html += "<h3>The mode's board</h3>\n<ul class=\"board-figures\">";
    for (const std::string& line : BoardCloudFigures(cloud)) html += "<li>" + SvgText(line) + "</li>";
    html += "</ul>\n<div class=\"evidence-pair\" style=\"" + std::string(kPairStyle) + "\">\n";
    // These words name the colours that board_cloud.cpp gives the two marks.
    const std::string marks = median ? ": this result red, the median blue" : ": this result red";
    html += Figure("Points against active play" + marks,
                   BoardCloudSvg(cloud, CloudAxis::PlayTime, limits, prefix + "board-time"));
    html += Figure("Points against score changes" + marks,
                   BoardCloudSvg(cloud, CloudAxis::ScoreChanges, limits, prefix + "board-changes"));
    html += "</div>\n<h3>This result beside the median</h3>\n<p>";
    // The median is of what the rules alone put on the board: an accepted
    // forgery is never the yardstick (ScoreStore::MedianShownResult).
    html += median ? "This result beside the median of its mode's results that the rules alone put on the board "
                     "(none that a moderator accepted), on the same scales."
                   : "The mode shows no result yet that the rules alone put on the board, to set beside it.";
    html += "</p>\n";
    // The rows follow in the order of their index: score, changes, intervals, activity.
    for (const std::string& row : rows)
        html += "<div class=\"evidence-pair\" style=\"" + std::string(kPairStyle) + "\">\n" + row + "</div>\n";
    return html + "</section>\n";
}

}  // namespace hs::server
