// Parsing a score report (the XML document that an upload packet carries)
// into plain values. The report's bytes are windows-1252 (its declaration
// names no encoding); the texts come back as UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hs::reader {

// One Score element. Counters that the library keeps unsigned are printed
// as signed 32-bit numbers and kept so here; the stat texts are raw (see
// stat_lines.h to read them).
struct ReportedScore {
    std::string name;            // UTF-8
    std::int32_t points = 0;
    std::int32_t level = 0;      // the mode, 0..9
    std::int32_t ptime = 0;      // active play in tenths of a second
    std::int32_t mknum = 0;      // mouse clicks
    std::int32_t kknum = 0;      // key presses
    std::int32_t mlen = 0;       // mouse travel
    std::int32_t psp = 0;        // processor clock in MHz
    std::int32_t ran = 0;        // checksum of the game id text
    std::int32_t rin = 0;        // checksum of the settings file
    std::int32_t rdl = 0;        // checksum of the library
    std::int32_t rex = 0;        // checksum of the game's executable
    std::string tstamp;          // "yy:mm:dd:hh:mm:ss" UTC, as written
    std::string pstat, tstat, lstat, sstat, llstat;
};

struct ScoreReport {
    std::string uid;             // 32 uppercase hexadecimal digits
    std::string gameVer;         // UTF-8
    std::string gameId;          // UTF-8
    std::vector<ReportedScore> scores;  // in report order, at least one
};

enum class ReportError {
    None,
    NotXml,        // not well-formed XML
    WrongRoot,     // the document element is not Data
    MissingField,  // a required element is absent (App, UID, a Score field, any Score)
    InvalidField,  // an element holds text of the wrong form (UID, a number, Level)
};

const char* ReportErrorName(ReportError error);

struct ScoreReportResult {
    ReportError error = ReportError::None;
    std::string problem;  // a sentence for people; empty when parsed
    ScoreReport report;

    bool Ok() const { return error == ReportError::None; }
};

ScoreReportResult ParseScoreReport(std::string_view xml);

}  // namespace hs::reader
