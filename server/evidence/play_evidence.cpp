/*
 * Turns a result's stored fields into the records its pictures draw, and derives the score line
 * from them. Each log or histogram is parsed on its own, so one that cannot be read leaves a note
 * and an empty list while the others are still used.
 */
#include "server/evidence/play_evidence.h"

#include <algorithm>

namespace hs::server {

namespace {

// `problem` has to stay a reference: the parser fills that string while the call's arguments are
// evaluated, and it is read here afterwards, only when there are no lines.
template <typename Line>
std::vector<Line> ReadOrNote(std::optional<std::vector<Line>> lines, const char* element, const std::string& problem,
                             std::vector<std::string>& unreadable) {
    if (lines) return std::move(*lines);
    unreadable.push_back(std::string(element) + ": " + problem);
    return {};
}

}  // namespace

PlayEvidence ReadPlayEvidence(const ResultFields& fields) {
    PlayEvidence e;
    e.name = fields.name;
    e.points = fields.points;
    e.mode = fields.mode;
    e.playTenths = fields.ptime;
    e.clicks = fields.mknum;
    e.keys = fields.kknum;
    e.mouseTravel = fields.mlen;
    std::string problem;
    e.lives = ReadOrNote(reader::ParseLivesLog(fields.lstat, &problem), "LStat", problem, e.unreadable);
    e.levels = ReadOrNote(reader::ParseLevelLog(fields.llstat, &problem), "LLStat", problem, e.unreadable);
    e.changes = ReadOrNote(reader::ParseHistogram(fields.pstat, &problem), "PStat", problem, e.unreadable);
    e.intervals = ReadOrNote(reader::ParseHistogram(fields.tstat, &problem), "TStat", problem, e.unreadable);
    return e;
}

std::int64_t PlayEvidence::LoggedTenths() const {
    // Takes the maximum, not the last element, because a log's time may go back.
    std::int64_t last = 0;
    for (const reader::LivesLine& line : lives) last = std::max<std::int64_t>(last, line.time);
    for (const reader::LevelLine& line : levels) last = std::max<std::int64_t>(last, line.time);
    return last;
}

std::int64_t PlayEvidence::EndTenths() const { return std::max(LoggedTenths(), playTenths); }

std::vector<ScorePoint> PlayEvidence::ScoreLine() const {
    std::vector<ScorePoint> line;
    if (!levels.empty()) {
        for (const reader::LevelLine& l : levels)
            line.push_back({l.time, l.score, ScorePoint::Source::Level, l.lives, l.level});
    } else {
        for (const reader::LivesLine& l : lives) line.push_back({l.time, l.score, ScorePoint::Source::Lives, l.lives, 0});
    }
    // Added even when both logs are empty, so the line has at least one point and a caller may use
    // back(). No record's time lies after it.
    line.push_back({EndTenths(), points, ScorePoint::Source::Final, 0, 0});
    return line;
}

}  // namespace hs::server
