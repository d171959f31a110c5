// A whole database's records moved row by row, table by table
// (store_tables.h), on one connection: out of one snapshot, or into an
// empty database in one transaction. For the export and import of the
// admin command, from one engine to the other; failures throw StoreError.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "server/storage/sql_connection.h"
#include "server/storage/store_tables.h"

namespace hs::server {

struct SqlDialect;

// Told each row: its values as texts in the table's column order.
using StoreRowVisitor = std::function<void(const StoreTable& table, const SqlRow& row)>;
// Gives the next row to write, its values in the table's column order
// (integers as SqlValue::Int, texts as SqlValue::Text); null at the end.
using StoreRowSource = std::function<const StoreTable*(std::vector<SqlValue>& row)>;

// The rows of every table in the order of StoreTables(), each table in the
// order of its key, read a page at a time in one read-only transaction:
// what others commit meanwhile does not show. The rows read per table.
std::map<std::string, std::int64_t> ReadTables(SqlConnection& db, const SqlDialect& dialect,
                                               const StoreRowVisitor& each);

// Writes the rows of `next` in one transaction that keeps every other
// writer out; refused (nothing written) when the database holds a record
// already. The rows keep their ids: the generated ids go on after them. A
// throw of `next` or of the database undoes every row. The rows written
// per table.
std::map<std::string, std::int64_t> WriteTables(SqlConnection& db, const SqlDialect& dialect,
                                                const StoreRowSource& next);

}  // namespace hs::server
