// The export of a whole score database (hscore-server admin export/import),
// the same for both engines: JSON lines, UTF-8, one JSON object a line.
//
//   {"format":"hscore-server export","version":1,"engine":"sqlite","exported_utc":1798632000,
//    "tables":{"games":["id","name"],"players":["id","uid",...],...}}
//   {"table":"games","id":1,"name":"Star Miner"}
//   {"table":"players","id":1,"uid":"0A1B...","first_seen_utc":...,"last_seen_utc":...}
//   ...
//   {"end":{"bans":1,"games":1,"moderation_actions":3,"packets":12,...}}
//
// The first line says what the file is and lists the tables with their
// columns (an import refuses other tables or columns); then one line a row of the tables
// of server/storage/store_tables.h, table by table in that order (games,
// players, player_names, packets, results, rejections, bans,
// moderation_actions), with the table's name under "table" and every column
// of it, no other: integers as JSON numbers, texts as JSON strings. The last
// line counts the rows of every table: a file without it, or whose counts
// differ from its rows, was cut short and is refused. Ids are kept, so that
// a moderation action's target and the admin commands' ids stay the same.
// The format is described for operators in the manual page hscore-server(8).
#pragma once

#include <cstdint>
#include <istream>
#include <map>
#include <ostream>
#include <stdexcept>
#include <string>

namespace hs::server {

class ScoreStore;

inline constexpr const char* kExportFormat = "hscore-server export";
inline constexpr std::int64_t kExportVersion = 1;

// An export that cannot be read: the input's name, the line and what is wrong.
class ExportFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writes the store's database to `out`, a row at a time, from one snapshot.
// The rows per table. Throws StoreError (the database) and
// ExportFormatError (a record that JSON cannot carry, or `out` failed).
std::map<std::string, std::int64_t> WriteExport(ScoreStore& store, std::ostream& out);

// Reads an export from `in`, a line at a time, into the store's empty
// database: every row or, on any error, none. `name` names the input in the
// errors. The rows per table.
std::map<std::string, std::int64_t> ReadExport(ScoreStore& store, std::istream& in, const std::string& name);

}  // namespace hs::server
