// The tables that hold the store's records (every one but schema_version),
// with their columns, as the export and import of a whole database
// (ScoreStore::ExportRows, ImportRows) walk them. In an order where a row's
// references come before it: games and players, then what refers to them.
// The list is checked against the schema that the migrations make, on both
// engines: a migration that adds a table or a column adds it here too.
#pragma once

#include <string>
#include <vector>

namespace hs::server {

struct StoreColumn {
    const char* name;
    bool integer;  // else a text
};

struct StoreTable {
    const char* name;
    std::vector<StoreColumn> columns;
    // The primary key's columns: the order in which the rows are read.
    std::vector<const char*> key;
    // Its key is the generated "id" (the engine's identity column).
    bool identity;
};

const std::vector<StoreTable>& StoreTables();

// The table of this name; null when the store has none.
const StoreTable* FindStoreTable(const std::string& name);

}  // namespace hs::server
