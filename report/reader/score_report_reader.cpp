/*
 * Turns the XML text of a score report into plain values, or into one error kind with a sentence
 * that says where it went wrong. The bytes are converted to UTF-8 and parsed, then the App element
 * and each Score element are read through a FieldReader of their own. A reader remembers its first
 * failure and ignores later reads, so fields are read in a row and checked once at the end. The
 * first failing element ends the parse, and a failed result carries no partial report.
 */
#include "report/reader/score_report_reader.h"

#include <pugixml.hpp>

#include <algorithm>
#include <optional>

#include "report/reader/decimal_field.h"
#include "report/reader/utf8_text.h"
#include "report/reader/windows_1252.h"

namespace hs::reader {

namespace {

// The longest texts the library writes: names and game ids fill at most 32
// characters, the game version at most 7.
constexpr std::size_t kMaxNameCharacters = 32;
constexpr std::size_t kMaxGameVerCharacters = 7;

// Counts the bytes that do not continue a character (continuation bytes have the form 10xxxxxx),
// so "é", stored as C3 A9, counts as one. The limits are in characters, and a byte count would
// refuse accented names that fit.
std::size_t CodePoints(const std::string& utf8) {
    return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

bool IsUpperHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

// A failure while walking the document: the kind and the sentence.
struct Failure {
    ReportError error;
    std::string problem;
};

// Reads the child elements of one parent. Once a read has failed, later ones return an empty text
// or 0 without looking, so the values mean something only while Failed() is empty.
class FieldReader {
public:
    FieldReader(pugi::xml_node parent, std::string where) : parent_(parent), where_(std::move(where)) {}

    // A maxCharacters of 0 means no limit. An element that is present but empty gives an empty
    // text and is no failure; only an absent one is.
    std::string Text(const char* name, std::size_t maxCharacters = 0) {
        if (failure_) return {};
        const pugi::xml_node node = parent_.child(name);
        if (!node) {
            Fail(ReportError::MissingField, std::string("no ") + name + " element");
            return {};
        }
        std::string text = node.child_value();
        // Checked after parsing because the parser expands references: one such as &#xD800; can
        // put bytes into the text that the conversion to UTF-8 never produced.
        if (!IsValidUtf8(text))
            Fail(ReportError::InvalidField,
                 std::string(name) + " holds a character reference to no character");
        else if (maxCharacters != 0 && CodePoints(text) > maxCharacters)
            Fail(ReportError::InvalidField, std::string(name) + " holds more than " +
                                                std::to_string(maxCharacters) + " characters");
        return text;
    }

    // Goes through Text, so an absent element is reported as missing, while an empty one fails
    // here as not being a number.
    std::int32_t Number(const char* name) {
        const std::string text = Text(name);
        if (failure_) return 0;
        const std::optional<std::int32_t> value = ParseDecimal(text);
        if (!value) {
            Fail(ReportError::InvalidField,
                 std::string(name) + " \"" + Shown(text) + "\" is not a 32-bit decimal number");
            return 0;
        }
        return *value;
    }

    // Keeps the first failure only. With where_ set to "Score 2", a missing name reads "Score 2:
    // no Name element".
    void Fail(ReportError error, const std::string& what) {
        if (!failure_) failure_ = Failure{error, where_ + ": " + what};
    }

    const std::optional<Failure>& Failed() const { return failure_; }

    static std::string Shown(const std::string& text) { return ShownText(text); }

private:
    // A light handle into the parsed document, not a copy, so the document must outlive the
    // reader.
    pugi::xml_node parent_;
    std::string where_;
    std::optional<Failure> failure_;
};

// Starts from a fresh result, so nothing parsed before the failure reaches the caller.
ScoreReportResult Fail(ReportError error, std::string problem) {
    ScoreReportResult result;
    result.error = error;
    result.problem = std::move(problem);
    return result;
}

ScoreReportResult Fail(const Failure& failure) { return Fail(failure.error, failure.problem); }

}  // namespace

const char* ReportErrorName(ReportError error) {
    switch (error) {
    case ReportError::None: return "none";
    case ReportError::NotXml: return "not_xml";
    case ReportError::WrongRoot: return "wrong_root";
    case ReportError::MissingField: return "missing_field";
    case ReportError::InvalidField: return "invalid_field";
    }
    return "unknown";
}

ScoreReportResult ParseScoreReport(std::string_view xml) {
    // The library writes windows-1252 under a declaration that names no
    // encoding; the parser is given the same text in UTF-8.
    std::string utf8 = Windows1252ToUtf8(xml);
    // The document is parsed in place and points into utf8, which must stay alive and unchanged
    // while nodes are read. Declared after utf8, it is destroyed first.
    pugi::xml_document document;
    // parse_default also turns "\r\n" into "\n", the line end that the stat line readers look for.
    const pugi::xml_parse_result parsed = document.load_buffer_inplace(
        utf8.data(), utf8.size(), pugi::parse_default, pugi::encoding_utf8);
    // The offset counts bytes of the UTF-8 text, where a non-ASCII character takes more than the
    // single byte it has in windows-1252.
    if (!parsed)
        return Fail(ReportError::NotXml, std::string("the report is not well-formed XML: ") +
                                             parsed.description() + " at byte " +
                                             std::to_string(parsed.offset));
    const pugi::xml_node data = document.document_element();
    if (std::string_view(data.name()) != "Data")
        return Fail(ReportError::WrongRoot, std::string("the report's root element is <") +
                                                data.name() + ">, not <Data>");

    ScoreReportResult result;
    ScoreReport& report = result.report;
    const pugi::xml_node app = data.child("App");
    if (!app) return Fail(ReportError::MissingField, "the report has no App element");
    FieldReader appFields(app, "App");
    report.uid = appFields.Text("UID");
    report.gameVer = appFields.Text("GAMEVER", kMaxGameVerCharacters);
    report.gameId = appFields.Text("GAMEID", kMaxNameCharacters);
    if (!appFields.Failed() &&
        (report.uid.size() != 32 || !std::all_of(report.uid.begin(), report.uid.end(), IsUpperHex)))
        appFields.Fail(ReportError::InvalidField,
                       "UID \"" + FieldReader::Shown(report.uid) +
                           "\" is not 32 uppercase hexadecimal digits");
    if (appFields.Failed()) return Fail(*appFields.Failed());

    std::size_t index = 0;
    // Visits only the direct Score children, in document order; other elements under Data are
    // passed over. The index starts at 1 and serves the messages.
    for (const pugi::xml_node node : data.children("Score")) {
        ++index;
        FieldReader fields(node, "Score " + std::to_string(index));
        ReportedScore score;
        score.name = fields.Text("Name", kMaxNameCharacters);
        score.points = fields.Number("Points");
        score.level = fields.Number("Level");
        score.ptime = fields.Number("PTime");
        score.mknum = fields.Number("MKNum");
        score.kknum = fields.Number("KKNum");
        score.mlen = fields.Number("MLen");
        score.psp = fields.Number("PSp");
        score.pstat = fields.Text("PStat");
        score.tstat = fields.Text("TStat");
        score.lstat = fields.Text("LStat");
        score.sstat = fields.Text("SStat");
        score.llstat = fields.Text("LLStat");
        score.ran = fields.Number("RAn");
        score.rin = fields.Number("RIn");
        score.rdl = fields.Number("RDl");
        score.rex = fields.Number("REx");
        score.tstamp = fields.Text("TStamp");
        if (!fields.Failed() && (score.level < 0 || score.level > 9))
            fields.Fail(ReportError::InvalidField,
                        "Level " + std::to_string(score.level) + " is not a mode from 0 to 9");
        // One bad Score refuses the whole report, including the scores already collected.
        if (fields.Failed()) return Fail(*fields.Failed());
        report.scores.push_back(std::move(score));
    }
    if (report.scores.empty()) return Fail(ReportError::MissingField, "the report has no Score element");
    return result;
}

}  // namespace hs::reader
