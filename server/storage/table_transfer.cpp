/*
 * Copies the store's tables out as rows, or takes such rows into a database that holds none.
 * Reading pages through each table by its key and hands each row to the visitor; writing pulls
 * rows from the caller until it gets a null table, and gathers them into batches. Each direction
 * runs in a single InTransaction call and returns the number of rows by table name. A row has no
 * column names: its values stand in the order of StoreTable's columns.
 */
#include "server/storage/table_transfer.h"

#include "server/storage/migrations.h"
#include "server/storage/score_store.h"
#include "server/storage/sql_dialect.h"
#include "server/storage/sql_transaction.h"

namespace hs::server {

namespace {

// Rows read per query, and written per INSERT.
constexpr std::int64_t kPageRows = 500;
// A batch binds rows times columns parameters: for results, 64 * 31 = 1984. Engines cap the
// parameters of one statement, so reckon with the widest table before raising this.
constexpr std::size_t kInsertRows = 64;

std::string Joined(const std::vector<const char*>& names, const char* separator = ", ") {
    std::string text;
    for (const char* name : names) text += (text.empty() ? "" : separator) + std::string(name);
    return text;
}

std::vector<const char*> ColumnNames(const StoreTable& table) {
    std::vector<const char*> names;
    for (const StoreColumn& column : table.columns) names.push_back(column.name);
    return names;
}

std::string Replaced(std::string text, const std::string& token, const std::string& by) {
    // The search goes on after the inserted text, so a `by` that contains the token is not
    // replaced again without end.
    for (std::size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + by.size()))
        text.replace(at, token.size(), by);
    return text;
}

// "($1, $2), ($3, $4)": `rows` groups of one placeholder a column.
std::string Placeholders(std::size_t columns, std::size_t rows) {
    std::string text;
    std::size_t n = 0;
    for (std::size_t r = 0; r < rows; ++r) {
        text += r ? ", (" : "(";
        for (std::size_t c = 0; c < columns; ++c) text += (c ? ", $" : "$") + std::to_string(++n);
        text += ")";
    }
    return text;
}

std::size_t ColumnIndex(const StoreTable& table, const char* name) {
    for (std::size_t i = 0; i < table.columns.size(); ++i)
        if (std::string(table.columns[i].name) == name) return i;
    throw StoreError(std::string("the key column ") + name + " is not a column of " + table.name);
}

// Pages by key: each query after the first asks for the keys greater than the last one read. A
// table of 1200 rows takes pages of 500, 500 and 200; one of 1000 takes a third query, which finds
// nothing.
std::int64_t ReadTable(SqlConnection& db, const StoreTable& table, const StoreRowVisitor& each) {
    const std::string select = "SELECT " + Joined(ColumnNames(table)) + " FROM " + table.name;
    const std::string order = " ORDER BY " + Joined(table.key) + " LIMIT " + std::to_string(kPageRows);
    std::vector<std::size_t> keyAt;
    std::vector<std::string> keyPlaces;
    for (const char* key : table.key) {
        keyAt.push_back(ColumnIndex(table, key));
        keyPlaces.push_back("$" + std::to_string(keyPlaces.size() + 1));
    }
    // For player_names: WHERE (player_id, name) > ($1, $2), compared as a pair, as ORDER BY sorts.
    // Comparing each column on its own would lose (8, 'a') after (7, 'b').
    std::string after = " WHERE (" + Joined(table.key) + ") > (";
    for (std::size_t i = 0; i < keyPlaces.size(); ++i) after += (i ? ", " : "") + keyPlaces[i];
    after += ")";

    std::int64_t count = 0;
    std::vector<SqlValue> last;
    for (;;) {
        const std::vector<SqlRow> rows = last.empty() ? db.Query(select + order) : db.Query(select + after + order, last);
        for (const SqlRow& row : rows) each(table, row);
        count += static_cast<std::int64_t>(rows.size());
        // A short page is the last. Leaving here also keeps rows.back() below from an empty page.
        if (static_cast<std::int64_t>(rows.size()) < kPageRows) return count;
        last.clear();
        for (std::size_t i : keyAt) {
            const auto& value = rows.back().at(i);
            if (!value) throw StoreError(std::string("a key of ") + table.name + " is NULL");
            last.push_back(table.columns[i].integer ? SqlValue::Int(std::stoll(*value)) : SqlValue::Text(*value));
        }
    }
}

}  // namespace

std::map<std::string, std::int64_t> ReadTables(SqlConnection& db, const SqlDialect& dialect,
                                               const StoreRowVisitor& each) {
    // One transaction for all the tables: with one for each, a player and a result committed
    // between two reads could leave the result exported without its player.
    return InTransaction(db, dialect.beginSnapshot, [&] {
        std::map<std::string, std::int64_t> counts;
        for (const StoreTable& table : StoreTables()) counts[table.name] = ReadTable(db, table, each);
        return counts;
    });
}

std::map<std::string, std::int64_t> WriteTables(SqlConnection& db, const SqlDialect& dialect,
                                                const StoreRowSource& next) {
    std::vector<const char*> names;
    for (const StoreTable& table : StoreTables()) names.push_back(table.name);
    return InTransaction(db, dialect.beginWrite, [&] {
        // Before the counts below, so that rows cannot slip in between the check and the inserts.
        // A dialect without this statement skips it.
        if (dialect.lockTables) db.Execute(Replaced(dialect.lockTables, "{TABLES}", Joined(names)));
        // Counts every table before it throws, so that the message names all that hold rows, as in
        // "3 games, 12 players".
        std::string held;
        for (const StoreTable& table : StoreTables()) {
            const auto rows = db.Query("SELECT COUNT(*) FROM " + std::string(table.name));
            const std::string count = rows.empty() || !rows[0][0] ? "0" : *rows[0][0];
            if (count != "0") held += (held.empty() ? "" : ", ") + count + " " + table.name;
        }
        if (!held.empty()) {
            throw StoreError("the database holds records already (" + held +
                             "): an import goes into a new, empty database");
        }

        std::map<std::string, std::int64_t> counts;
        // The waiting rows, all of pendingTable, with their values laid end to end in `pending`.
        const StoreTable* pendingTable = nullptr;
        std::vector<SqlValue> pending;
        std::size_t pendingRows = 0;
        auto insert = [&](const StoreTable& table, std::size_t rows, const std::vector<SqlValue>& values) {
            db.Query("INSERT INTO " + std::string(table.name) + " (" + Joined(ColumnNames(table)) + ") VALUES " +
                         Placeholders(table.columns.size(), rows),
                     values);
        };
        // A full batch in one INSERT; what is left of a table, row by row
        // (the same few statements every time, each prepared once).
        auto flush = [&] {
            // The first row differs from the null pendingTable, so flush is called once with
            // nothing to write.
            if (!pendingTable) return;
            if (pendingRows == kInsertRows) {
                insert(*pendingTable, pendingRows, pending);
            } else {
                // In games, two columns wide, r = 3 takes the values 6 and 7.
                const std::size_t width = pendingTable->columns.size();
                for (std::size_t r = 0; r < pendingRows; ++r)
                    insert(*pendingTable, 1,
                           std::vector<SqlValue>(pending.begin() + static_cast<std::ptrdiff_t>(r * width),
                                                 pending.begin() + static_cast<std::ptrdiff_t>((r + 1) * width)));
            }
            pending.clear();
            pendingRows = 0;
        };
        std::vector<SqlValue> row;
        for (;;) {
            row.clear();
            const StoreTable* table = next(row);
            // Flushes before the new row is added; the null at the end differs from pendingTable
            // as well, so the last rows go out here. 130 rows of one table make two INSERTs of 64
            // and two of a single row.
            if (table != pendingTable || pendingRows == kInsertRows) flush();
            if (!table) break;
            // A short row would shift the values of those behind it in the batch to the wrong
            // placeholders.
            if (row.size() != table->columns.size())
                throw StoreError(std::string("a row of ") + table->name + " has the wrong number of values");
            pendingTable = table;
            pending.insert(pending.end(), row.begin(), row.end());
            ++pendingRows;
            ++counts[table->name];
        }
        // An export of a server before migration 9 may hold repeats of a
        // play that are not linked to its first result yet.
        LinkRepeatedPlays(db);
        // The rows brought their own ids, which in PostgreSQL does not advance an identity
        // column's generator, so this comes after the last insert.
        if (dialect.resetIdentity) {
            for (const StoreTable& table : StoreTables())
                if (table.identity) db.Query(Replaced(dialect.resetIdentity, "{TABLE}", table.name));
        }
        // emplace leaves the counts already there alone and adds a 0 for each table that got no
        // row.
        for (const StoreTable& table : StoreTables()) counts.emplace(table.name, 0);
        return counts;
    });
}

}  // namespace hs::server
