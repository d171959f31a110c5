/*
 * Turns the store's rows into JSON lines and back. Writing puts out a header, then one line a row
 * from the callback that ExportRows calls, then the counts that ExportRows returned. Reading works
 * by pull: ImportRows asks ExportReader::Next for a row at a time, and the header, the order of
 * tables, the columns and their types are checked before a row is handed over. The null that ends
 * the rows comes only after the closing counts match, so damaged input leaves as an exception and
 * not as a normal end. Both directions take their columns from StoreTables(), so a change there
 * changes the format.
 */
#include "server/admin/export_format.h"

#include <boost/json.hpp>

#include <ctime>
#include <limits>

#include "server/storage/score_store.h"
#include "server/storage/store_tables.h"
#include "server/storage/stored_text.h"

namespace hs::server {

namespace {

namespace json = boost::json;

// A longer line is no line of an export (the longest texts of a result are
// bounded by the size of a post).
constexpr std::size_t kMaxLine = 64 << 20;

// The stream is checked after each line, so a failed output stops the export at that row. Bytes
// still in the stream's buffer can fail later, which is why WriteExport flushes and checks once
// more.
void WriteLine(std::ostream& out, const json::object& line) {
    out << json::serialize(line) << '\n';
    if (!out) throw ExportFormatError("cannot write the export");
}

// The whole text must be a number: for "12abc" stoll returns 12 with used = 2, which is not the
// size 5, so it ends in the throw below. An empty or out-of-range text makes stoll throw, and the
// handler leads to the same error.
std::int64_t IntegerOf(const std::string& text, const StoreTable& table, const char* column) {
    try {
        std::size_t used = 0;
        const long long value = std::stoll(text, &used);
        if (used == text.size()) return value;
    } catch (const std::exception&) {
    }
    throw ExportFormatError(std::string("the database holds \"") + text + "\" in the integer column " + table.name +
                            "." + column);
}

// The tables and their columns, in their order: {"games":["id","name"],...}.
json::object TablesOf() {
    json::object tables;
    for (const StoreTable& table : StoreTables()) {
        json::array columns;
        for (const StoreColumn& column : table.columns) columns.emplace_back(column.name);
        tables[table.name] = std::move(columns);
    }
    return tables;
}

// The keys come in the map's order, by name, not in that of StoreTables(). CheckEnd looks each one
// up by name, so the order does not matter to it.
json::object Counts(const std::map<std::string, std::int64_t>& counts) {
    json::object object;
    for (const auto& [table, count] : counts) object[table] = count;
    return object;
}

// Reads forward only, one line a call. It holds the stream and the name by reference, so both must
// outlive it. After Next has returned null it must not be called again: it would find no line and
// report the export as cut short.
class ExportReader {
public:
    ExportReader(std::istream& in, const std::string& name) : in_(in), name_(name) {}

    // The next row, or null after the last line (checked against the rows read).
    const StoreTable* Next(std::vector<SqlValue>& row) {
        // The header waits for the first call, so LinesRead() stays 0 until the store asks for a
        // row. ReadExport uses that to tell a database error that came before any input.
        if (!headerRead_) {
            ReadHeader();
            headerRead_ = true;
        }
        json::object line;
        if (!ReadLine(line)) Fail("the export ends without its last line {\"end\":...}: it was cut short");
        // Looked for before "table", so a line with both keys counts as the end and is refused by
        // CheckEnd for having more than one key.
        if (line.contains("end")) {
            CheckEnd(line);
            return nullptr;
        }
        const json::value* tableName = line.if_contains("table");
        if (!tableName || !tableName->is_string()) Fail("a line that is neither a row (\"table\") nor the end");
        const std::string name(tableName->as_string());
        const StoreTable* table = FindStoreTable(name);
        if (!table) Fail("unknown table \"" + name + "\"");
        // The table's position, found by pointer distance: FindStoreTable must return an element
        // of StoreTables() itself, not a copy.
        const std::size_t index = static_cast<std::size_t>(table - StoreTables().data());
        // The position may stay or grow, and may skip tables that have no rows. Once a players row
        // has set it to 1, a games row (0) is refused.
        if (index < tableIndex_)
            Fail("a row of " + name + " after those of " + StoreTables()[tableIndex_].name +
                 " (the tables come in the order of the export)");
        tableIndex_ = index;
        // One more than the columns, for the "table" key: a row of games has id, name and "table",
        // so 3 keys. With the exact size and each column found below, no unknown key can be
        // present.
        if (line.size() != table->columns.size() + 1)
            Fail("a row of " + name + " must have its " + std::to_string(table->columns.size()) +
                 " columns and no other");
        // The values are appended in the table's column order, whatever the order in the line. The
        // row is not cleared here, so the caller must pass it in empty.
        for (const StoreColumn& column : table->columns) {
            const json::value* value = line.if_contains(column.name);
            if (!value) Fail("a row of " + name + " without its column " + column.name);
            if (column.integer) {
                // The parser yields int64 only for integers that fit it. 1.0 becomes a double and
                // 9223372036854775808 a uint64, and both are refused.
                if (!value->is_int64()) Fail(name + "." + column.name + " must be a whole number");
                row.push_back(SqlValue::Int(value->as_int64()));
            } else {
                if (!value->is_string()) Fail(name + "." + column.name + " must be a text");
                std::string text(value->as_string());
                if (!IsStorableText(text)) Fail(name + "." + column.name + " holds a NUL character");
                row.push_back(SqlValue::Text(std::move(text)));
            }
        }
        // Counted only once the row has passed every check; CheckEnd compares these counts with
        // the last line.
        ++read_[name];
        return table;
    }

    std::int64_t LinesRead() const { return lineNumber_; }

    // The number is that of the last line read. ReadLine counts a line before parsing it, so a
    // syntax error names its own line.
    [[noreturn]] void Fail(const std::string& problem) const {
        throw ExportFormatError(name_ + ": line " + std::to_string(lineNumber_) + ": " + problem);
    }

private:
    bool ReadLine(json::object& object) {
        std::string text;
        // False means a plain end of input, which each caller judges for itself; a read error
        // throws instead. A last line without a newline is still returned, and a blank line fails
        // as no JSON.
        if (!std::getline(in_, text)) {
            if (in_.bad()) Fail("cannot be read");
            return false;
        }
        ++lineNumber_;
        if (text.size() > kMaxLine) Fail("a line longer than " + std::to_string(kMaxLine) + " bytes");
        boost::system::error_code error;
        json::value value = json::parse(text, error);
        if (error) Fail("not a JSON line (" + error.message() + ")");
        if (!value.is_object()) Fail("not a JSON object");
        object = std::move(value.as_object());
        return true;
    }

    void ReadHeader() {
        json::object header;
        if (!ReadLine(header)) Fail("empty: no export of hscore-server");
        // The checks go from general to particular, so that a foreign file is called no export
        // before its version or tables are complained about. "engine" and "exported_utc" are not
        // looked at, so an export of one engine can go into the other.
        const json::value* format = header.if_contains("format");
        if (!format || !format->is_string() || format->as_string() != kExportFormat)
            Fail(std::string("not an export of hscore-server (its first line has no \"format\":\"") + kExportFormat +
                 "\")");
        const json::value* version = header.if_contains("version");
        if (!version || !version->is_int64() || version->as_int64() != kExportVersion)
            Fail("an export of version " + (version ? json::serialize(*version) : std::string("none")) +
                 ": this server reads version " + std::to_string(kExportVersion));
        const json::value* tables = header.if_contains("tables");
        // Boost.JSON compares objects without regard to the order of keys but arrays in order: the
        // tables may be listed in any order, the columns of each may not.
        if (!tables || !tables->is_object() || tables->as_object() != TablesOf())
            Fail("the export's tables and columns (\"tables\") are not this server's: it was written by a server"
                 " of another schema; export and import with the same version");
    }

    void CheckEnd(const json::object& line) {
        const json::value& end = line.at("end");
        if (line.size() != 1 || !end.is_object()) Fail("the last line must be {\"end\":{TABLE: ROWS, ...}}");
        // Each table must be counted, also one without rows, which needs an explicit 0.
        for (const StoreTable& table : StoreTables()) {
            const json::value* count = end.as_object().if_contains(table.name);
            // A table without rows has no entry in read_, and at() would throw for it.
            const std::int64_t read = read_.count(table.name) ? read_.at(table.name) : 0;
            if (!count || !count->is_int64())
                Fail(std::string("the last line does not count the rows of ") + table.name);
            if (count->as_int64() != read)
                Fail("the last line counts " + std::to_string(count->as_int64()) + " rows of " + table.name + ", " +
                     std::to_string(read) + " were read: the export is damaged");
        }
        // Every table of this server was found above, so a larger size can only mean a name it
        // does not know.
        if (end.as_object().size() != StoreTables().size()) Fail("the last line counts a table this server lacks");
        json::object after;
        if (ReadLine(after)) Fail("a line after the last line {\"end\":...}");
    }

    std::istream& in_;
    const std::string& name_;
    std::int64_t lineNumber_ = 0;
    bool headerRead_ = false;
    std::size_t tableIndex_ = 0;
    std::map<std::string, std::int64_t> read_;
};

}  // namespace

std::map<std::string, std::int64_t> WriteExport(ScoreStore& store, std::ostream& out) {
    // The header goes out before the store is asked for rows. If the export fails after that, the
    // output lacks its last line, and an import refuses it.
    WriteLine(out, json::object{{"format", kExportFormat},
                                {"version", kExportVersion},
                                {"engine", store.EngineName()},
                                {"exported_utc", static_cast<std::int64_t>(std::time(nullptr))},
                                {"tables", TablesOf()}});
    const auto counts = store.ExportRows([&](const StoreTable& table, const SqlRow& row) {
        json::object line;
        line["table"] = table.name;
        for (std::size_t i = 0; i < table.columns.size(); ++i) {
            const StoreColumn& column = table.columns[i];
            // The format has no null: the reader takes only whole numbers and texts, so a NULL
            // must stop the export here.
            if (!row.at(i)) throw ExportFormatError(std::string("the database holds NULL in ") + table.name + "." + column.name);
            if (column.integer) {
                line[column.name] = IntegerOf(*row[i], table, column.name);
            } else {
                // The reader applies the same check to each text, so one that would be refused on
                // import is already refused while writing.
                if (!IsStorableText(*row[i]))
                    throw ExportFormatError(std::string("the database holds a text that is not UTF-8 in ") +
                                            table.name + "." + column.name);
                line[column.name] = *row[i];
            }
        }
        WriteLine(out, line);
    });
    WriteLine(out, json::object{{"end", Counts(counts)}});
    // Forces out what is still buffered, so that a late failure is reported here and not lost when
    // the stream is closed.
    out.flush();
    if (!out) throw ExportFormatError("cannot write the export");
    return counts;
}

std::map<std::string, std::int64_t> ReadExport(ScoreStore& store, std::istream& in, const std::string& name) {
    ExportReader reader(in, name);
    // A StoreError before the first line was read has nothing to do with the input and passes
    // unchanged; a later one is reported with the input's name and line.
    try {
        return store.ImportRows([&](std::vector<SqlValue>& row) { return reader.Next(row); });
    } catch (const StoreError& error) {
        // The rows go in by batches: the database's refusal (a reference to
        // a row that is not there, an id twice) is of one of the last lines.
        if (reader.LinesRead() == 0) throw;
        throw ExportFormatError(name + ": the database refused the rows read up to line " +
                                std::to_string(reader.LinesRead()) + " (" + error.what() + "); nothing was imported");
    }
}

}  // namespace hs::server
