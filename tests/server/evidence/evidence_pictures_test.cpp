// The evidence pictures of a result, read back from their SVG: the score
// line's points against the report's logs, the bars against its
// histograms and the game's legal changes, the activity's rates, and the
// players' texts shown as text.
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "server/evidence/activity_chart.h"
#include "server/evidence/board_cloud.h"
#include "server/evidence/evidence_scales.h"
#include "server/evidence/evidence_section.h"
#include "server/evidence/histogram_chart.h"
#include "server/evidence/play_evidence.h"
#include "server/evidence/score_chart.h"
#include "server/evidence/svg_picture.h"
#include "server/weighing/legal_change.h"

namespace hs::server {
namespace {

// A minute of play: three lives records, two level starts, changes of
// -50 (which the game below cannot make), 10 and 100.
ResultFields Fixture() {
    ResultFields f;
    f.name = "Ann";
    // Equals the sum of the changes in pstat: -50 x 2 + 10 x 60 + 100 x 12 = 1,700. Tests rely on
    // this match, so change the two together.
    f.points = 1700;
    f.mode = 1;
    // In tenths of a second, like the times in the logs below.
    f.ptime = 600;
    f.mknum = 30;
    f.kknum = 120;
    f.mlen = 5000;
    // Each record is time:lives:score. The last one, at 300, is also the latest time in either
    // log, which the activity test expects as the length of the game.
    f.lstat = "0:3:0;\n150:2:400;\n300:3:800;\n";
    // Each record is level:time:lives:score, so level 2 starts at 200 with 500 points.
    f.llstat = "1:0:3:0;\n2:200:2:500;\n";
    // Each entry is value:count, which makes 2 + 60 + 12 = 74 changes; the board test counts on
    // that number.
    f.pstat = "-50:2;\n10:60;\n100:12;\n";
    f.tstat = "3:20;\n5:30;\n12:24;\n";
    f.sstat = "";
    return f;
}

// A result of these points, play and score changes, else as Fixture().
ResultFields SampleOf(std::int32_t points, std::int32_t ptime, const char* pstat) {
    ResultFields f = Fixture();
    // The logs and the input counts stay those of Fixture(), so they need not fit the new points
    // and play time.
    f.points = points;
    f.ptime = ptime;
    f.pstat = pstat;
    return f;
}

WeighingLimits Rules() {
    WeighingLimits limits;
    // Each pair is a lowest and a highest change, so here only exactly 10 and exactly 100 are
    // possible.
    limits.scoreChanges = {{10, 10}, {100, 100}};
    return limits;
}

pugi::xml_document Parse(const std::string& markup) {
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed = doc.load_string(markup.c_str());
    // Only an EXPECT: the test goes on after a parse error, and the message carries the whole
    // markup to find the place.
    EXPECT_TRUE(parsed) << parsed.description() << " at " << parsed.offset << " of\n" << markup;
    return doc;
}

struct Point {
    double x, y;
};

std::vector<Point> PolylinePoints(const pugi::xml_node& root, const char* cls) {
    // The leading dot keeps the search below the given node, so one picture of a page that holds
    // several can be read alone.
    const pugi::xpath_node line = root.select_node((".//polyline[@class='" + std::string(cls) + "']").c_str());
    EXPECT_TRUE(line) << "no polyline " << cls;
    std::vector<Point> points;
    std::istringstream in(line.node().attribute("points").value());
    std::string pair;
    // The points are written as x,y pairs with white space between them, so the stream yields one
    // pair at a time.
    while (in >> pair) {
        const std::size_t comma = pair.find(',');
        points.push_back({std::stod(pair.substr(0, comma)), std::stod(pair.substr(comma + 1))});
    }
    return points;
}

// The point of a record, read back in tenths and points: within the
// rounding of a coordinate (a twentieth of a unit of the picture).
void ExpectAt(const Point& drawn, const ScoreChartScales& scale, double tenths, double points) {
    // The difference over one unit of the picture is how much time that unit covers. Times 0.051
    // it allows for the rounding of 0.05 and a little floating point error: if a unit covers 2
    // tenths of a second, the tolerance is 0.102. The absolute value matters for the points, whose
    // scale runs against the picture's downward y.
    const double perX = std::abs(scale.time.Invert(1) - scale.time.Invert(0)) * 0.051;
    const double perY = std::abs(scale.points.Invert(1) - scale.points.Invert(0)) * 0.051;
    EXPECT_NEAR(scale.time.Invert(drawn.x), tenths, perX);
    EXPECT_NEAR(scale.points.Invert(drawn.y), points, perY);
}

// The lives dots: the centre of each circle of class "lives".
std::vector<Point> Dots(const pugi::xml_node& root) {
    std::vector<Point> dots;
    // The dots are later compared with the lives records index by index, so their order in the
    // picture counts.
    for (const pugi::xpath_node& dot : root.select_nodes(".//circle[@class='lives']"))
        dots.push_back({dot.node().attribute("cx").as_double(), dot.node().attribute("cy").as_double()});
    return dots;
}

TEST(EvidencePictures, TheScoreLineGoesThroughTheLogsRecordsToTheFinalPoints) {
    struct Record {
        double tenths, points;
    };
    struct Case {
        const char* what;
        const char* lstat;
        const char* llstat;
        std::int32_t points, ptime;
        std::vector<Record> line;
        std::size_t unreadable;
        bool jump = false;  // a level starts at the time of the one before
    };
    // An expected line is the records of one log followed by the final points. The level log is
    // used if it has records, otherwise the lives log. The end lies at the later of the play time
    // and the last record's time: 900 against a play of 600 puts it at 900. One bad record drops
    // its whole log, so with "rubbish" in the level log the line goes through the lives changes
    // instead.
    const Case cases[] = {
        {"through the level starts; the end at the active play", "0:3:0;\n150:2:400;\n300:3:800;\n",
         "1:0:3:0;\n2:200:2:500;\n", 1700, 600, {{0, 0}, {200, 500}, {600, 1700}}, 0},
        {"through the lives changes where no level started; the end at the last record when the logs span longer "
         "than the play", "0:3:0;\n900:2:400;\n", "", 650, 600, {{0, 0}, {900, 400}, {900, 650}}, 0},
        {"no logs: the final points alone", "", "", 90, 50, {{50, 90}}, 0},
        {"a log whose time goes back is drawn going back", "0:3:0;\n400:2:300;\n100:1:350;\n", "", 500, 600,
         {{0, 0}, {400, 300}, {100, 350}, {600, 500}}, 0},
        {"a log that does not parse is left out and named", "0:3:0;\n100:2:50;\n", "1:0:3:0;\nrubbish", 800, 600,
         {{0, 0}, {100, 50}, {600, 800}}, 1},
        {"a score below zero", "0:3:0;\n100:3:-40;\n", "", 20, 300, {{0, 0}, {100, -40}, {300, 20}}, 0},
        {"a game saved in level 2 and loaded again: level 3 starts when level 2 did", "0:3:0;\n500:2:900;\n",
         "1:0:3:0;\n2:200:3:400;\n3:200:3:1000;\n", 1500, 700, {{0, 0}, {200, 400}, {200, 1000}, {700, 1500}}, 0,
         true},
        {"a time before the start, of a log made by hand", "-200:3:0;\n100:3:40;\n", "", 50, 300,
         {{-200, 0}, {100, 40}, {300, 50}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResultFields f = Fixture();
        f.lstat = c.lstat;
        f.llstat = c.llstat;
        f.points = c.points;
        f.ptime = c.ptime;
        const PlayEvidence e = ReadPlayEvidence(f);
        EXPECT_EQ(e.unreadable.size(), c.unreadable);
        // The scales come from the play itself, so a case with negative points or times must
        // stretch them to keep its records inside.
        const EvidenceScales scales = ScalesOf({&e});
        const pugi::xml_document doc = Parse(ScoreChartSvg(e, scales, Rules(), "score", "the held result"));
        const std::vector<Point> drawn = PolylinePoints(doc, "score-line");
        // Must stop the case on a mismatch, because the loop below indexes both lists with the
        // same i.
        ASSERT_EQ(drawn.size(), c.line.size());
        const ScoreChartScales scale = ScoreChartScalesOf(scales);
        for (std::size_t i = 0; i < drawn.size(); ++i) {
            SCOPED_TRACE(i);
            ExpectAt(drawn[i], scale, c.line[i].tenths, c.line[i].points);
        }
        // Every lives change a dot at its own time, on the line or not.
        const std::vector<Point> dots = Dots(doc);
        ASSERT_EQ(dots.size(), e.lives.size());
        for (std::size_t i = 0; i < dots.size(); ++i) ExpectAt(dots[i], scale, e.lives[i].time, e.lives[i].score);
        std::set<std::int32_t> levelTimes;  // one mark where two levels start at once
        for (const reader::LevelLine& level : e.levels) levelTimes.insert(level.time);
        // Counts distinct times, not records: in the case of the loaded game, levels 2 and 3 both
        // start at 200 and share one mark.
        EXPECT_EQ(doc.select_nodes("//line[@class='level-start']").size(), levelTimes.size());
        EXPECT_EQ(static_cast<bool>(doc.select_node("//text[@class='level-jump']")), c.jump);
    }

    // A log made by hand of thousands of records at one moment: each on the
    // line, one dot and one level mark.
    ResultFields f = Fixture();
    f.lstat.clear();
    f.llstat.clear();
    // The comma joins both appends into the one statement of the loop, so both logs grow by a
    // record each time.
    for (int i = 0; i < 5000; ++i) f.lstat += "100:2:300;\n", f.llstat += "3:100:2:300;\n";
    const PlayEvidence e = ReadPlayEvidence(f);
    const pugi::xml_document doc = Parse(ScoreChartSvg(e, ScalesOf({&e}), Rules(), "score", "the held result"));
    // The 5,000 records and the final 1,700 points at 600; the line merges nothing, while the dots
    // and level marks at one place do merge.
    EXPECT_EQ(PolylinePoints(doc, "score-line").size(), 5001u);
    EXPECT_EQ(doc.select_nodes("//circle[@class='lives']").size(), 1u);
    EXPECT_EQ(doc.select_nodes("//line[@class='level-start']").size(), 1u);
}

TEST(EvidencePictures, AHeldResultAndTheMedianShareTheScalesOfTheirPictures) {
    ResultRecord held;
    held.id = 7;
    held.fields = Fixture();
    ResultRecord median;
    median.id = 3;
    median.fields = Fixture();
    median.fields.name = "Bob";
    median.fields.points = 320;  // 20 more than its changes make
    median.fields.ptime = 2400;  // four minutes for a fifth of the points
    // The only level record below is the one at the start, so this lives change at 2000 gets a dot
    // but is no point of the line.
    median.fields.lstat = "0:3:0;\n2000:2:250;\n";
    median.fields.llstat = "1:0:3:0;\n";
    median.fields.pstat = "10:30;\n";
    const pugi::xml_document doc = Parse(EvidenceSection(held, median, Rules(), {}));

    const PlayEvidence a = ReadPlayEvidence(held.fields), b = ReadPlayEvidence(median.fields);
    const EvidenceScales scales = ScalesOf({&a, &b});
    // The longer play sets the end of the time axis (2,400 against 600), and the higher score sets
    // the points (1,700 against 320), though they belong to different results.
    EXPECT_EQ(scales.endTenths, 2400);
    EXPECT_EQ(scales.highScore, 1700);
    const ScoreChartScales scale = ScoreChartScalesOf(scales);
    // The ids of both pictures carry the held result's number 7; the median's own id 3 does not
    // appear in them.
    const std::vector<Point> heldLine = PolylinePoints(doc.select_node("//svg[@id='evidence-7-held-score']").node(),
                                                       "score-line");
    const std::vector<Point> medianLine =
        PolylinePoints(doc.select_node("//svg[@id='evidence-7-median-score']").node(), "score-line");
    ASSERT_EQ(heldLine.size(), 3u);
    ASSERT_EQ(medianLine.size(), 2u);
    // Both lines are read back with the one scale made from both plays. Pictures scaled to their
    // own play alone would put these ends elsewhere.
    ExpectAt(heldLine.back(), scale, 600, 1700);
    ExpectAt(medianLine.back(), scale, 2400, 320);
    const std::vector<Point> medianDots = Dots(doc.select_node("//svg[@id='evidence-7-median-score']").node());
    ASSERT_EQ(medianDots.size(), 2u);
    ExpectAt(medianDots[1], scale, 2000, 250);
    std::vector<std::string> sums;
    // The sum is the text after the last element of the caption, so only the last child is read.
    for (const pugi::xpath_node& caption : doc.select_nodes("//figure[.//svg[contains(@id, 'held-changes') or contains(@id, 'median-changes')]]/figcaption"))
        sums.push_back(caption.node().last_child().value());
    // The second caption names the difference because 30 changes of 10 make 300, while the result
    // claims 320. The first one adds up exactly and says nothing more.
    EXPECT_EQ(sums, (std::vector<std::string>{"its changes add up to 1,700 points",
                                              "its changes add up to 300 points, not to its 320"}));

    // Both histograms on the bars of both: -50, 10, 100; the median's 10
    // of 30 changes is half the height of the held one's 60.
    for (const char* id : {"evidence-7-held-changes", "evidence-7-median-changes"}) {
        SCOPED_TRACE(id);
        const pugi::xml_node svg = doc.select_node(("//svg[@id='" + std::string(id) + "']").c_str()).node();
        ASSERT_TRUE(svg);
        std::set<std::string> keys;
        for (const pugi::xpath_node& bar : svg.select_nodes(".//rect[starts-with(@class, 'bar')]"))
            keys.insert(bar.node().attribute("data-low").value());
        // The median made no change of -50 or 100, so 10 is the one value that both results share
        // and both pictures can be compared on.
        EXPECT_TRUE(keys.count("10"));
    }
    const double heldTen = doc.select_node("//svg[@id='evidence-7-held-changes']//rect[@data-low='10']")
                               .node().attribute("height").as_double();
    const double medianTen = doc.select_node("//svg[@id='evidence-7-median-changes']//rect[@data-low='10']")
                                 .node().attribute("height").as_double();
    // Doubling the median's height doubles its rounding error of 0.05, and the held height adds
    // its own: 0.15 in all, which 0.2 covers.
    EXPECT_NEAR(medianTen * 2, heldTen, 0.2);
}

// The bars of a histogram picture: "low-high:count" each, in order, and
// whether each is marked, with its height checked against the count.
std::vector<std::string> Bars(const std::string& svg, const HistogramScale& scale, std::vector<bool>* marked) {
    // The nodes are handles into this local document, so the function copies out strings and flags
    // instead of returning nodes.
    const pugi::xml_document doc = Parse(svg);
    const LinearScale count = HistogramCountScale(scale);
    std::vector<std::string> bars;
    // The prefix finds plain and marked bars alike; their exact class then tells them apart.
    for (const pugi::xpath_node& found : doc.select_nodes("//rect[starts-with(@class, 'bar')]")) {
        const pugi::xml_node bar = found.node();
        const double height = bar.attribute("height").as_double();
        const double n = bar.attribute("data-count").as_double();
        // The y of a picture grows downward, so the height is the place of zero minus the place of
        // n. A rare count beside a large one would round to nothing, hence the least height of 2.
        EXPECT_NEAR(height, std::max(2.0, count(0) - count(n)), 0.051) << bar.attribute("data-low").value();
        bars.push_back(std::string(bar.attribute("data-low").value()) + "-" + bar.attribute("data-high").value() + ":" +
                       bar.attribute("data-count").value());
        // Flags are appended, never cleared, so a caller that uses the same vector again must
        // empty it first. A null pointer skips them.
        if (marked) marked->push_back(std::string(bar.attribute("class").value()) == "bar marked");
    }
    return bars;
}

// The mode's board beside the held result of Fixture() (1,700 points in
// 1:00 of play, 74 changes): shown results by the rules alone and by a
// moderator, one whose PStat does not parse, one at the place of another,
// and the held result itself among them.
BoardPlays Board() {
    BoardPlays board;
    // The number of plays listed below; the first sentence of the figures repeats it, including
    // those that get no dot.
    board.results = 7;
    auto play = [](ResultId id, std::int32_t points, std::int32_t ptime, std::string pstat, bool moderated) {
        return BoardPlay{id, points, ptime, std::move(pstat), moderated};
    };
    // The held result is known by its id 12, not by its numbers: its PStat here has 11 changes of
    // 100 where Fixture() has 12.
    board.plays = {play(1, 2000, 1200, "10:100;\n100:10;\n", true),   // 110 changes
                   play(2, 1000, 300, "10:50;\n100:5;\n", false),     // 55
                   play(12, 1700, 600, "10:60;\n100:11;\n", false),   // the held one: left out
                   play(3, 850, 900, "10:35;\n100:5;\n", false),      // 40
                   play(4, 800, 600, "10:70;\n100:1;\n", false),      // 71: about as many as 74
                   play(5, 700, 700, "rubbish", false),                // placed by its play only
                   play(6, 1000, 300, "10:50;\n100:5;\n", false)};    // where 2 is: one dot
    return board;
}

TEST(EvidencePictures, TheBoardsCloudIsItsShownResultsWithTheResultAndTheMedianMarked) {
    ResultRecord median;
    median.id = 3;
    // Has the numbers of play 3 on the board, so the median's mark falls on that play's dot, and
    // both must be drawn.
    median.fields = SampleOf(850, 900, "10:35;\n100:5;\n");
    const PlayEvidence held = ReadPlayEvidence(Fixture());
    const BoardCloud cloud = BoardCloudOf(Board(), 12, held, median);
    struct Case {
        CloudAxis axis;
        const char* id;
        std::map<std::string, double> x;  // of each dot by its data-id
    };
    // Play 5 is missing on the second axis because its PStat gives no number of changes. Play 6
    // has the points, time and changes of play 2, so it gets no dot on either axis.
    const Case cases[] = {
        {CloudAxis::PlayTime, "time", {{"1", 1200}, {"2", 300}, {"3", 900}, {"4", 600}, {"5", 700}}},
        {CloudAxis::ScoreChanges, "changes", {{"1", 110}, {"2", 55}, {"3", 40}, {"4", 71}}},
    };
    const std::map<std::string, double> points{{"1", 2000}, {"2", 1000}, {"3", 850}, {"4", 800}, {"5", 700}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        WeighingLimits none = Rules();
        // Zero means that the game sets no such limit, so the picture must have no line for it.
        none.maxPointsPerSecond = 0;
        const pugi::xml_document doc = Parse(BoardCloudSvg(cloud, c.axis, none, c.id));
        const CloudScales scales = CloudScalesOf(cloud, c.axis);
        const PlotArea area;
        // Rebuilds the scales from the same limits and plot area as the picture, to turn
        // coordinates back into values. The points run from the bottom to the top, against the
        // picture's y.
        const LinearScale x(0, scales.xHigh, area.left, area.right);
        const LinearScale y(scales.pointsLow, scales.pointsHigh, area.bottom, area.top);
        auto expectAt = [&](const pugi::xml_node& dot, double wantX, double wantPoints) {
            EXPECT_NEAR(x.Invert(dot.attribute("cx").as_double()), wantX, std::abs(x.Invert(1) - x.Invert(0)) * 0.051);
            EXPECT_NEAR(y.Invert(dot.attribute("cy").as_double()), wantPoints,
                        std::abs(y.Invert(1) - y.Invert(0)) * 0.051);
        };
        std::map<std::string, double> drawn;
        for (const pugi::xpath_node& found : doc.select_nodes("//circle[@data-id]")) {
            const pugi::xml_node dot = found.node();
            const std::string id = dot.attribute("data-id").value();
            // Inserting an id a second time fails, which catches a play drawn twice.
            EXPECT_TRUE(drawn.emplace(id, x.Invert(dot.attribute("cx").as_double())).second) << id;
            EXPECT_STREQ(dot.attribute("class").value(), id == "1" ? "board-moderated" : "board-play") << id;
            // The lookup would throw for an id nobody expects, so such a dot is passed over here
            // and reported by the comparison of the ids below.
            if (c.x.count(id)) expectAt(dot, c.x.at(id), points.at(id));
        }
        std::set<std::string> ids, wanted;
        for (const auto& [id, at] : drawn) ids.insert(id);
        for (const auto& [id, at] : c.x) wanted.insert(id);
        EXPECT_EQ(ids, wanted) << "every play once, the held one and the one on another's place left out";
        const pugi::xml_node self = doc.select_node("//circle[@class='board-this']").node();
        const pugi::xml_node middle = doc.select_node("//circle[@class='board-median']").node();
        ASSERT_TRUE(self && middle);
        // On the axis of changes the result stands at 2 + 60 + 12 = 74, the counts of its PStat.
        expectAt(self, c.axis == CloudAxis::PlayTime ? 600 : 74, 1700);
        expectAt(middle, c.axis == CloudAxis::PlayTime ? 900 : 40, 850);
        EXPECT_EQ(static_cast<bool>(doc.select_node("//line[@class='points-limit']")), false) << "the rules set none";
    }
    // The game's most points a second: a slope from the start.
    WeighingLimits limits = Rules();
    limits.maxPointsPerSecond = 5;
    const pugi::xml_document sloped = Parse(BoardCloudSvg(cloud, CloudAxis::PlayTime, limits, "time"));
    const pugi::xml_node slope = sloped.select_node("//line[@class='points-limit']").node();
    ASSERT_TRUE(slope);
    // The line has to start in the lower left corner of the plot, at no time and no points.
    EXPECT_DOUBLE_EQ(slope.attribute("x1").as_double(), PlotArea().left);
    EXPECT_DOUBLE_EQ(slope.attribute("y1").as_double(), PlotArea().bottom);

    // The numbers by hand: 1,700 / 1,000 = 1.70. A tenth around 74 is 66.6 to 81.4, where only
    // play 4 lies with 71 changes, and 1,700 / 800 = 2.125, shown as 2.13. The rates are 1,700 /
    // 60 s = 28.3 and, for play 2, 1,000 / 30 s = 33.3. Play 12 also has 71 changes, and 1,700
    // points, so it would spoil these figures if it were not left out.
    EXPECT_EQ(BoardCloudFigures(cloud),
              (std::vector<std::string>{
                  "The board of the mode shows 7 results; a moderator accepted 1 of those drawn (orange rings).",
                  "This result's 1,700 points are not above the highest shown (2,000 points, 2:00 of play, 110 "
                  "score changes, a moderator accepted it), and 1.70 times the highest that the rules alone put on "
                  "the board (1,000 points, 0:30 of play, 55 score changes).",
                  "Of those with about as many score changes as its 74 (within a tenth), it is 2.13 times the "
                  "highest (800 points).",
                  "Its points a second of active play: 28.3; the most of those shown: 33.3."}));
    // A board of none but a moderator's: nothing by the rules alone to set
    // it against; and an empty one.
    BoardPlays accepted;
    accepted.results = 1;
    // The only play was accepted by a moderator, so the sentence must compare with it and say that
    // the rules alone put none there.
    accepted.plays = {BoardPlay{1, 1000, 600, "10:100;\n", true}};
    const std::vector<std::string> figures = BoardCloudFigures(BoardCloudOf(accepted, 12, held, std::nullopt));
    ASSERT_EQ(figures.size(), 4u);
    EXPECT_EQ(figures[1], "This result's 1,700 points are 1.70 times the highest shown (1,000 points, 1:00 of play, "
                          "100 score changes, a moderator accepted it); none is on the board by the rules alone.");
    // With nothing to compare against, only the count remains; there is no highest score to divide
    // by.
    EXPECT_EQ(BoardCloudFigures(BoardCloudOf({}, 12, held, std::nullopt)),
              std::vector<std::string>{"The board of the mode shows 0 results; a moderator accepted 0 of those drawn "
                                       "(orange rings)."});
    // The result is still drawn on an empty board, so the scales have to hold with it as the only
    // point.
    const pugi::xml_document empty = Parse(BoardCloudSvg(BoardCloudOf({}, 12, held, std::nullopt),
                                                         CloudAxis::ScoreChanges, Rules(), "empty"));
    EXPECT_TRUE(empty.select_node("//circle[@class='board-this']"));
    EXPECT_FALSE(empty.select_node("//circle[@class='board-median']"));
}

TEST(EvidencePictures, TheBarsAreTheReportsHistogramMarkedWhereTheGameCannotMakeTheChange) {
    const PlayEvidence e = ReadPlayEvidence(Fixture());
    const EvidenceScales scales = ScalesOf({&e});
    HistogramChart chart;
    chart.id = "changes";
    const WeighingLimits limits = Rules();
    // The function keeps a reference to the limits, so they must live as long as the chart is
    // drawn from.
    chart.marked = [&limits](std::int64_t key) { return !LegalChange(key, limits); };
    chart.markedMeaning = "a change the game cannot make";
    std::vector<bool> marked;
    EXPECT_EQ(Bars(HistogramSvg(e.changes, scales.changes, chart), scales.changes, &marked),
              (std::vector<std::string>{"-50--50:2", "10-10:60", "100-100:12"}));
    EXPECT_EQ(marked, (std::vector<bool>{true, false, false}));

    // The intervals (TStat) unmarked.
    marked.clear();
    // A chart without a marking function must leave the bars plain instead of calling an empty
    // one.
    EXPECT_EQ(Bars(HistogramSvg(e.intervals, scales.intervals, {}), scales.intervals, &marked),
              (std::vector<std::string>{"3-3:20", "5-5:30", "12-12:24"}));
    EXPECT_EQ(marked, (std::vector<bool>(3, false)));

    // More keys than bars: neighbours share a bar, every change counted
    // once, a marked key marks its bar.
    ResultFields many = Fixture();
    many.pstat.clear();
    std::int64_t total = 0;
    // Gives 150 keys from 5 to 750 with counts from 1 to 7, which add up to 597. The counts differ
    // between neighbours, so a lost or doubled key is likely to change the sum.
    for (int key = 1; key <= 150; ++key) {
        many.pstat += std::to_string(key * 5) + ":" + std::to_string(key % 7 + 1) + ";\n";
        total += key % 7 + 1;
    }
    const PlayEvidence wide = ReadPlayEvidence(many);
    const EvidenceScales wideScales = ScalesOf({&wide});
    ASSERT_EQ(wideScales.changes.bars.size(), kMostBars);
    // 365 is the 73rd key, in the middle of the range, so its bar has neighbours on both sides
    // that must stay unmarked.
    chart.marked = [](std::int64_t key) { return key == 365; };
    marked.clear();
    const std::vector<std::string> bars = Bars(HistogramSvg(wide.changes, wideScales.changes, chart),
                                               wideScales.changes, &marked);
    ASSERT_EQ(bars.size(), kMostBars);
    std::int64_t counted = 0, previousHigh = 0;
    for (std::size_t i = 0; i < bars.size(); ++i) {
        const KeyRange& range = wideScales.changes.bars[i];
        // Each bar must begin above the end of the one before. With zero as the first end, below
        // the lowest key 5, the same check serves for the first bar.
        EXPECT_GT(range.low, previousHigh);
        previousHigh = range.high;
        counted += std::atoll(bars[i].substr(bars[i].rfind(':') + 1).c_str());
        EXPECT_EQ(marked[i], range.low <= 365 && 365 <= range.high) << bars[i];
    }
    // Together with the ranges that do not overlap, this shows that grouping neither drops nor
    // repeats a change.
    EXPECT_EQ(counted, total);
}

TEST(EvidencePictures, TheActivityIsItsRatesOverTheActivePlay) {
    struct Case {
        const char* what;
        std::int32_t ptime;
        std::map<std::string, double> values;
        bool noPlay;
    };
    // 600 tenths are one minute, so the 30 clicks and 120 keys stay as they are, while the travel
    // is per second: 5,000 / 60 = 83.3. The game's 300 is the time of the last log record, not the
    // play time, so it remains when the play time is zero.
    const Case cases[] = {
        {"a minute of play", 600,
         {{"clicks", 30}, {"keys", 120}, {"travel", 83.3}, {"play", 600}, {"game", 300}}, false},
        {"no active play: no rates, no division", 0,
         {{"clicks", 0}, {"keys", 0}, {"travel", 0}, {"play", 0}, {"game", 300}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResultFields f = Fixture();
        f.ptime = c.ptime;
        const PlayEvidence e = ReadPlayEvidence(f);
        const std::string svg = ActivitySvg(e, ScalesOf({&e}), "activity", "the held result");
        const pugi::xml_document doc = Parse(svg);
        std::map<std::string, double> values;
        for (const pugi::xpath_node& bar : doc.select_nodes("//rect[@class='activity']"))
            values[bar.node().attribute("data-measure").value()] = bar.node().attribute("data-value").as_double();
        // Compares whole maps, so an extra or missing measure fails too. The values match exactly
        // because the picture writes them already rounded.
        EXPECT_EQ(values, c.values);
        EXPECT_EQ(svg.find("no active play") != std::string::npos, c.noPlay);
    }
}

TEST(EvidencePictures, WhatAPlayerSentIsShownAsTextAndEveryPictureIsNamedAndFitsItsColumn) {
    // Mixes a tag, quotes, an entity typed as text, an escape character and the invisible mark
    // U+202E that reverses the direction of text.
    const std::string hostile = "<script>alert(\"x\")</script>&amp; O'Neil \x1b[2J\xe2\x80\xae";
    ResultRecord held;
    held.id = 12;
    held.fields = Fixture();
    held.fields.name = hostile;
    held.fields.tstat = "<img src=x onerror=alert(1)>;\n";  // drawn empty, named escaped
    // Copies the bad TStat as well, so both results have a histogram that cannot be read and still
    // must be drawn. The name below tries to close an attribute and its tag.
    ResultRecord median = held;
    median.id = 5;
    median.fields.name = "\"><svg onload=alert(2)>";
    const std::string html = EvidenceSection(held, median, Rules(), {});
    // These look at the raw markup, before parsing turns the escaped characters back into the ones
    // they stand for.
    EXPECT_EQ(html.find("<script"), std::string::npos);
    EXPECT_EQ(html.find("<img"), std::string::npos);
    EXPECT_EQ(html.find("<svg onload"), std::string::npos);
    EXPECT_EQ(html.find('\x1b'), std::string::npos);
    EXPECT_EQ(html.find("\xe2\x80\xae"), std::string::npos);

    const pugi::xml_document doc = Parse(html);
    EXPECT_FALSE(doc.select_node("//script"));
    EXPECT_FALSE(doc.select_node("//*[@onload or @onerror]"));
    // The name as its visible text, control characters escaped.
    const std::string shown = "<script>alert(\"x\")</script>&amp; O'Neil \\x1B[2J\\u202E";
    const std::string title = doc.select_node("//svg[@id='evidence-12-held-score']/title").node().text().get();
    EXPECT_NE(title.find(shown), std::string::npos) << title;
    EXPECT_TRUE(doc.select_node("//p[@class='evidence-unreadable']"));

    std::set<std::string> ids;
    const pugi::xpath_node_set pictures = doc.select_nodes("//svg");
    EXPECT_EQ(pictures.size(), 10u);  // the board's two, four pictures each twice
    for (const pugi::xpath_node& found : pictures) {
        const pugi::xml_node svg = found.node();
        const std::string id = svg.attribute("id").value();
        SCOPED_TRACE(id);
        // The labels below refer to elements by id, so a repeated id could name the wrong picture.
        EXPECT_TRUE(ids.insert(id).second) << "ids unique in the page";
        EXPECT_STREQ(svg.attribute("role").value(), "img");
        EXPECT_STREQ(svg.attribute("width").value(), "100%");
        EXPECT_STREQ(svg.attribute("viewBox").value(), "0 0 520 300");
        // With a width of 100% and a viewBox but no height, the picture takes its height from the
        // shape of its box and fits its column.
        EXPECT_FALSE(svg.attribute("height"));
        // The attribute is a list of ids with spaces between them; both must lead to an element of
        // the page, or a screen reader would have no name to read.
        std::istringstream labels(svg.attribute("aria-labelledby").value());
        std::string label;
        int named = 0;
        while (labels >> label) {
            EXPECT_TRUE(doc.select_node(("//*[@id='" + label + "']").c_str())) << label;
            ++named;
        }
        EXPECT_EQ(named, 2);
        EXPECT_FALSE(std::string(svg.child("title").text().get()).empty());
    }

    // Without a median the held result's pictures stand alone.
    const pugi::xml_document alone = Parse(EvidenceSection(held, std::nullopt, Rules(), {}));
    // The board's two pictures remain, and four of the held result: 2 + 4 = 6.
    EXPECT_EQ(alone.select_nodes("//svg").size(), 6u);
}

}  // namespace
}  // namespace hs::server
