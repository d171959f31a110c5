/*
 * Turns one real form body into a template packet and stamps numbered copies from it. PacketOfBody
 * runs the body through form decoding, packet reading, parsing and weighing, and leaves playerId
 * unset; BenchPacket fills that in with the rest of a copy's identity. A copy depends only on its
 * arguments, so the same base, series and number give the same packet again, and threads may make
 * copies of one base at once.
 */
#include "bench/server/bench_packets.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "report/reader/score_report_reader.h"
#include "report/reader/upload_packet_reader.h"
#include "server/config/server_config.h"
#include "server/http/form_fields.h"
#include "server/weighing/weigh_score.h"
#include "server/weighing/weighed_result.h"

namespace hs::bench {

namespace {

// The text is digits + 2 characters long and must fit the 40 bytes: series C, second F, value 5
// and 30 digits give "CF", 29 zeros and "5".
std::string Hex(char series, char second, std::uint64_t value, int digits) {
    char text[40];
    std::snprintf(text, sizeof text, "%c%c%0*llX", series, second, digits, static_cast<unsigned long long>(value));
    return text;
}

// The points added to a copy's result: spread over a million, so that the
// copies land all over their boards.
std::int32_t Raise(std::int64_t n, std::size_t position) {
    // Lies in 0 to 1000002 for n from 0 up, so it fits 32 bits. Copy 200 at position 0 gets
    // 1583800 - 1000003 = 583797.
    return static_cast<std::int32_t>((n * 7919 + static_cast<std::int64_t>(position) * 104729) % 1000003);
}

// "yy:mm:dd:hh:mm:ss" of 2025-01-01 00:00:00 UTC and `seconds` more.
std::string Stamp(std::int64_t seconds) {
    const std::time_t at = static_cast<std::time_t>(1735689600 + seconds);
    std::tm utc{};
    // gmtime_r fills a local struct, where gmtime would share one between the threads that make
    // packets.
    gmtime_r(&at, &utc);
    char text[24];
    std::strftime(text, sizeof text, "%y:%m:%d:%H:%M:%S", &utc);
    return text;
}

}  // namespace

std::optional<server::PacketRecord> PacketOfBody(const std::string& configPath, const std::string& game,
                                                 const std::string& body, std::string* error) {
    const server::ServerConfig config = server::LoadServerConfig(configPath, std::getenv("HSCORE_SERVER_SALT"));
    const server::GameConfig* rules = nullptr;
    // Points into config, so it is good only until this function returns.
    for (const auto& candidate : config.games)
        if (candidate.name == game) rules = &candidate;
    reader::UploadSalt salt;
    if (!rules || !reader::SaltFromText(config.salt, "the salt", &salt)) {
        *error = "no game " + game + " or no salt in " + configPath;
        return std::nullopt;
    }
    const auto form = server::FormFields::Parse(body);
    const auto data = form ? form->First("Data2") : std::nullopt;
    const auto packet =
        reader::ReadUploadPacket(data.value_or(""), salt, static_cast<std::size_t>(config.limits.inflatedBytes));
    const auto parsed = packet.Ok() ? reader::ParseScoreReport(packet.report) : reader::ScoreReportResult{};
    if (!packet.Ok() || !parsed.Ok()) {
        *error = "the body is no valid post of the game";
        return std::nullopt;
    }
    server::PacketRecord record;
    record.digest = packet.digest;
    record.game = game;
    record.receivedUtc = static_cast<std::int64_t>(std::time(nullptr));
    record.clientAddress = "127.0.0.1";
    record.uid = parsed.report.uid;
    record.gameVer = parsed.report.gameVer;
    record.gameId = parsed.report.gameId;
    record.sizeBytes = static_cast<std::int64_t>(data->size());
    for (const auto& score : parsed.report.scores)
        record.results.push_back(server::WeighedResultOf(score, server::WeighScore(score, rules->rules, record.receivedUtc)));
    return record;
}

server::PacketRecord BenchPacket(const server::PacketRecord& base, char series, std::int64_t n,
                                 std::int64_t machines, std::int64_t receivedUtc) {
    server::PacketRecord packet = base;
    // The remainder spreads the copies over the machines, which must not be 0: of 5000 machines,
    // copy 5003 is from machine 3, as copy 3 is.
    const auto machine = static_cast<std::uint64_t>(n % machines);
    // The second character, F here and 0 for the machine, keeps digests and UIDs apart even where
    // their numbers are equal.
    packet.digest = Hex(series, 'F', static_cast<std::uint64_t>(n), 30);
    packet.uid = Hex(series, '0', machine, 30);
    packet.playerId = Hex(series, '0', machine, 22);
    packet.receivedUtc = receivedUtc;
    for (std::size_t i = 0; i < packet.results.size(); ++i) {
        server::WeighedResult& result = packet.results[i];
        server::ResultFields& f = result.fields;
        f.name = std::string("P") + series + std::to_string(n) + "-" + std::to_string(i);
        const std::int32_t raise = Raise(n, i);
        // The last change of the histogram ("key:count;"), of count 1 in
        // the load's report, makes the points raised.
        const std::size_t end = f.pstat.rfind(":1;");
        // Finds where the entry's key begins, after the separator before it or at the start of the
        // text. In "10:2;50:1;" with a raise of 7919 the key 50 becomes 7969, and the points grow
        // by 7919 as well.
        const std::size_t start = end == std::string::npos ? end : f.pstat.find_last_of("\n;", end);
        // Without an entry of count 1 both the histogram and the points stay as they are, so the
        // two never drift apart.
        if (end != std::string::npos) {
            const std::size_t from = start == std::string::npos ? 0 : start + 1;
            const long key = std::stol(f.pstat.substr(from, end - from));
            f.pstat.replace(from, end - from, std::to_string(key + raise));
            f.points += raise;
        }
        // Four seconds a copy: copy 2 at position 1 is stamped 9 seconds after the start.
        f.tstamp = Stamp(n * 4 + static_cast<std::int64_t>(i));
        result.verdict = server::StoredVerdict::Accepted;
        result.reasons.clear();
    }
    return packet;
}

}  // namespace hs::bench
