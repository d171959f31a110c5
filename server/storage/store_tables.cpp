/*
 * Holds the one list of tables that the transfer code walks both to read and to write. The order
 * of its entries is the order in which the tables are read, and the order of a table's columns
 * fixes the place of each value in a row, in the SELECT and in the INSERT alike. FindStoreTable
 * looks names up in the same list and gives out addresses of its elements.
 */
#include "server/storage/store_tables.h"

namespace hs::server {

const std::vector<StoreTable>& StoreTables() {
    // Built on the first call and const from then on, so a pointer to an element stays good:
    // WriteTables compares such pointers to see that a row belongs to another table. In
    // player_names the key is the pair player_id and name, so a page resumes after both.
    static const std::vector<StoreTable> tables{
        {"games", {{"id", true}, {"name", false}}, {"id"}, true},
        {"players",
         {{"id", true}, {"uid", false}, {"first_seen_utc", true}, {"last_seen_utc", true}, {"public_id", false}},
         {"id"},
         true},
        {"player_names",
         {{"player_id", true}, {"name", false}, {"first_seen_utc", true}},
         {"player_id", "name"},
         false},
        {"packets",
         {{"id", true},
          {"digest", false},
          {"game_id", true},
          {"received_utc", true},
          {"client_address", false},
          {"uid", false},
          {"game_ver", false},
          {"game_ident", false},
          {"size_bytes", true}},
         {"id"},
         true},
        {"results",
         {{"id", true},         {"packet_id", true},    {"position", true}, {"game_id", true},
          {"player_id", true},  {"uid", false},         {"received_utc", true}, {"name", false},
          {"points", true},     {"mode", true},         {"ptime", true},    {"mknum", true},
          {"kknum", true},      {"mlen", true},         {"psp", true},      {"ran", true},
          {"rin", true},        {"rdl", true},          {"rex", true},      {"tstamp", false},
          {"pstat", false},     {"tstat", false},       {"lstat", false},   {"sstat", false},
          {"llstat", false},    {"verdict", false},     {"reasons", false}, {"hidden", true},
          {"review", false},    {"review_note", false}, {"same_play_of", true}},
         {"id"},
         true},
        {"rejections",
         {{"packet_id", true},
          {"position", true},
          {"name", false},
          {"points", true},
          {"mode", true},
          {"reasons", false}},
         {"packet_id", "position"},
         false},
        {"bans", {{"uid", false}, {"since_utc", true}, {"actor", false}, {"note", false}}, {"uid"}, false},
        {"moderation_actions",
         {{"id", true}, {"at_utc", true}, {"action", false}, {"target", false}, {"actor", false}, {"note", false}},
         {"id"},
         true},
        {"console_users",
         {{"id", true},
          {"name", false},
          {"role", false},
          {"password_hash", false},
          {"created_utc", true},
          {"password_utc", true}},
         {"id"},
         true},
        {"console_sessions",
         {{"token_hash", false},
          {"user_id", true},
          {"created_utc", true},
          {"last_used_utc", true},
          {"client_address", false}},
         {"token_hash"},
         false},
    };
    return tables;
}

// Compares the whole name, case included. The pointer leads into the static list, so the caller
// must not delete it.
const StoreTable* FindStoreTable(const std::string& name) {
    for (const StoreTable& table : StoreTables())
        if (name == table.name) return &table;
    return nullptr;
}

}  // namespace hs::server
