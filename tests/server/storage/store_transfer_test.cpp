// A whole database moved: the tables of the export against the schema, the
// export and import of the admin command from SQLite to each engine and
// back (record by record), what an import refuses, the export's snapshot,
// and the SQLite backup while posts go on.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "server/admin/admin_command.h"
#include "server/admin/export_format.h"
#include "server/storage/score_store.h"
#include "server/storage/sqlite/sqlite_connection.h"
#include "server/storage/store_tables.h"
#include "store_test_support.h"

namespace hs::server::test {
namespace {

using Rows = std::vector<SqlRow>;

// Every row of every table of the store, sorted, as texts: what two
// databases must hold alike.
std::map<std::string, std::vector<std::string>> Contents(SqlConnection& db) {
    std::map<std::string, std::vector<std::string>> contents;
    for (const StoreTable& table : StoreTables()) {
        std::string columns;
        // Naming the columns in the list's order, rather than SELECT *, makes the lines of two
        // engines comparable whatever order their schemas use.
        for (const StoreColumn& c : table.columns) columns += (columns.empty() ? "" : ", ") + std::string(c.name);
        auto& lines = contents[table.name];
        for (const SqlRow& row : db.Query("SELECT " + columns + " FROM " + table.name)) {
            std::string line;
            // The quotes keep a null apart from the text NULL: a row of 1 and a null becomes
            // '1'|NULL|.
            for (const auto& value : row) line += (value ? "'" + *value + "'" : "NULL") + "|";
            lines.push_back(line);
        }
        // A SELECT without ORDER BY promises no order; sorting here, by bytes, also keeps the
        // engines' collations out of the comparison.
        std::sort(lines.begin(), lines.end());
    }
    return contents;
}

// Posts of every kind and moderation of every kind, with texts that need
// escaping in JSON and in SQL.
void Fill(ScoreStore& store) {
    ResultFields odd = SampleFields("O'Neil \"\\\" <b>\t\x1b[2J \xc3\xa9\xe2\x82\xac", 777);
    odd.pstat = "1:2;\n\r\n";
    for (int n = 0; n < 140; ++n) {  // more than a page of rows a table
        std::vector<WeighedResult> results{Accepted(SampleFields("P" + std::to_string(n), 100 + n, n % 3))};
        // Multiples of 7 share a UID only when they are 280 apart, so the 20 flagged plays come
        // from 20 different players and none repeats another.
        if (n % 7 == 0) results.push_back(Flagged(SampleFields("Fast", 99999, 1), {"play: too fast", "build: unknown"}));
        if (n % 11 == 0) results.push_back(Rejected(SampleFields("Bad", 5, 2), {"time: TStamp \"x\""}));
        if (n == 3) results.push_back(Accepted(odd));
        store.StorePacket(SamplePacket(DigestOf(n), UidOf(n % 40), 1798632000 + n * 60, results,
                                       n % 2 ? "Star Miner" : "Rock Digger"));
    }
    const auto flagged = store.ListFlagged("");
    ASSERT_GE(flagged.size(), 3u);
    // Three SetHidden calls, two bans and one unban make six moderation actions and leave one ban
    // standing; the snapshot test expects exactly these numbers, and the backup test the one ban.
    ASSERT_TRUE(store.SetHidden(flagged[0].id, false, "mod", "looked fine"));
    ASSERT_TRUE(store.SetHidden(flagged[1].id, false, "mod", ""));
    ASSERT_TRUE(store.SetHidden(flagged[1].id, true, "mod", "after all \xe2\x9c\x93"));
    ASSERT_TRUE(store.Ban(UidOf(5), "mod", "bot\nfarm"));
    ASSERT_TRUE(store.Ban(UidOf(6), "root", ""));
    ASSERT_TRUE(store.Unban(UidOf(6), "root", "mistake"));
}

std::string Exported(ScoreStore& store) {
    std::ostringstream out;
    WriteExport(store, out);
    return out.str();
}

// The export without its first line (the time and engine of the export).
std::string Body(const std::string& exported) { return exported.substr(exported.find('\n') + 1); }

class StoreTablesSchema : public ScratchStoreTest {};

// A migration that adds a column or a table must add it to the export.
TEST_P(StoreTablesSchema, ListEveryTableAndColumnOfTheSchema) {
    auto db = scratch_->Raw();
    // Maps a table to its columns in schema order, each written as name and kind, such as "id
    // integer", the same form that is built from StoreTables below.
    std::map<std::string, std::vector<std::string>> schema;
    if (GetParam() == "sqlite") {
        for (const SqlRow& t : db->Query("SELECT name FROM sqlite_master WHERE type = 'table'"
                                         " AND name NOT LIKE 'sqlite%' AND name <> 'schema_version'"))
            for (const SqlRow& c : db->Query("SELECT name, type FROM pragma_table_info($1) ORDER BY cid",
                                             {SqlValue::Text(*t[0])}))
                schema[*t[0]].push_back(*c[0] + (c[1]->find("INT") != std::string::npos ? " integer" : " text"));
    } else {
        // current_schema() is the scratch schema, because Raw connects with the search_path of
        // Setting. "int" matches both integer and bigint, as "INT" does for the types SQLite
        // declares.
        for (const SqlRow& c : db->Query(
                 "SELECT table_name, column_name, data_type FROM information_schema.columns"
                 " WHERE table_schema = current_schema() AND table_name <> 'schema_version'"
                 " ORDER BY table_name, ordinal_position"))
            schema[*c[0]].push_back(*c[1] + (c[2]->find("int") != std::string::npos ? " integer" : " text"));
    }
    std::map<std::string, std::vector<std::string>> listed;
    for (const StoreTable& table : StoreTables())
        for (const StoreColumn& c : table.columns)
            listed[table.name].push_back(std::string(c.name) + (c.integer ? " integer" : " text"));
    // The column lists are vectors, so a column in another position fails here just as a missing
    // one or one of the wrong kind does.
    EXPECT_EQ(listed, schema);
}

INSTANTIATE_TEST_SUITE_P(Engines, StoreTablesSchema, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

// From SQLite to the engine of the parameter and back into a new SQLite
// file, through the admin command's files: every row the same, ids too.
class StoreMove : public ScratchStoreTest {};

TEST_P(StoreMove, CarriesEveryRecordThereAndBack) {
    std::string whyNot;
    // The first and last databases are SQLite on every run; only store_, in the middle, is of the
    // engine under test. With "sqlite" all three are still separate files.
    auto source = MakeScratchDatabase("sqlite", whyNot);
    auto back = MakeScratchDatabase("sqlite", whyNot);
    auto from = OpenScoreStore(source->Setting(), source->DataFolder());
    Fill(*from);
    // A held play sent again by its machine, rejected: its copies with it.
    std::vector<ResultId> copies;
    // UID 41 and digests 500 to 502 lie outside the ranges of Fill (UIDs 0 to 39, digests 0 to
    // 139), so the first copy has no earlier play to be linked to. The accepted score differs in
    // each packet; at(0) takes the held one.
    for (int n = 0; n < 3; ++n)
        copies.push_back(from->StorePacket(SamplePacket(DigestOf(500 + n), UidOf(41), 1798640000 + n * 60,
                                                       {Flagged(SampleFields("Again", 8000), {"top: rank 1"}),
                                                        Accepted(SampleFields("Again", 10 + n))}))
                            .scores.at(0)
                            .resultId.value());
    ASSERT_EQ(from->ReadResult(copies[2])->samePlayOf, copies[0]);
    ASSERT_TRUE(from->Review(copies[1], false, "mod", "not \"played\""));
    const std::string file = source->DataFolder() + "/export.jsonl";
    std::ostringstream out, err;
    ASSERT_EQ(RunAdminCommand({"export", file}, *from, out, err), 0) << err.str();
    EXPECT_NE(out.str().find("exported: "), std::string::npos) << out.str();
    EXPECT_FALSE(std::filesystem::exists(file + ".partial"));

    ASSERT_EQ(RunAdminCommand({"import", file}, *store_, out, err), 0) << err.str();
    // Compares the raw rows through connections beside the stores, so a mistake shared by export
    // and import cannot hide itself.
    EXPECT_EQ(Contents(*scratch_->Raw()), Contents(*source->Raw()));
    EXPECT_EQ(Body(Exported(*store_)), Body(Exported(*from)));

    // Posts go on after the imported ids; the boards are the source's.
    for (const char* game : {"Star Miner", "Rock Digger"})
        for (int mode = 0; mode < 3; ++mode) {
            // 1798700000 is later than the last post, received at 1798632000 + 139 * 60 =
            // 1798640340, so every stored post precedes it.
            const BoardQuery query{game, mode, BoardPeriod::All, 1798700000, 100, 0};
            EXPECT_EQ(Described(store_->ReadBoard(query)), Described(from->ReadBoard(query))) << game << mode;
        }
    const std::string again = back->DataFolder() + "/again.jsonl";
    // Must run before the new post below: the file may hold only what the source holds, or the
    // last comparison would fail.
    ASSERT_EQ(RunAdminCommand({"export", again}, *store_, out, err), 0) << err.str();
    const auto outcome = store_->StorePacket(SamplePacket(DigestOf(9999), UidOf(99), 1798700000,
                                                          {Accepted(SampleFields("New", 1))}));
    // Imported rows keep their ids, so an id counter still at its start would clash with them or
    // give a low id here.
    EXPECT_GT(*outcome.scores[0].resultId, 140);
    EXPECT_TRUE(store_->SetHidden(*outcome.scores[0].resultId, true, "mod", ""));

    auto to = OpenScoreStore(back->Setting(), back->DataFolder());
    ASSERT_EQ(RunAdminCommand({"import", again}, *to, out, err), 0) << err.str();
    EXPECT_EQ(Contents(*back->Raw()), Contents(*source->Raw()));
}

INSTANTIATE_TEST_SUITE_P(Engines, StoreMove, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

class StoreImport : public ScratchStoreTest {
protected:
    // Imports `text`; the message of its failure, empty when it succeeded.
    std::string Import(const std::string& text, ScoreStore& into) {
        std::istringstream in(text);
        try {
            ReadExport(into, in, "test.jsonl");
        } catch (const std::exception& e) {
            return e.what();
        }
        return "";
    }
};

TEST_P(StoreImport, RefusesADatabaseWithRecordsAndBadExportsKeepingNothing) {
    std::string whyNot;
    auto source = MakeScratchDatabase("sqlite", whyNot);
    auto from = OpenScoreStore(source->Setting(), source->DataFolder());
    Fill(*from);
    const std::string good = Exported(*from);
    const std::string header = good.substr(0, good.find('\n') + 1);
    const std::string body = Body(good);
    // The search starts at size - 2 to step over the final newline: in "a\nb\n" it finds index 1
    // and yields "b\n".
    const std::string lastLine = body.substr(body.rfind('\n', body.size() - 2) + 1);
    const std::string rows = body.substr(0, body.size() - lastLine.size());
    // Works on a copy and changes just the first match, so the result differs from the good export
    // in one place. A text that is not found fails the test.
    auto replaced = [&](const std::string& what, const std::string& by) {
        std::string text = good;
        const auto at = text.find(what);
        EXPECT_NE(at, std::string::npos) << what;
        return text.replace(at, what.size(), by);
    };
    struct Case {
        const char* name;
        std::string text;
        const char* error;
    };
    const std::vector<Case> cases{
        {"empty", "", "line 0: empty"},
        {"not an export", "{\"format\":\"other\",\"version\":1}\n", "line 1: not an export of hscore-server"},
        {"a later version", replaced("\"version\":1", "\"version\":2"), "line 1: an export of version 2"},
        {"another schema's columns", replaced("\"games\":[\"id\",\"name\"]", "\"games\":[\"id\",\"name\",\"x\"]"),
         "line 1: the export's tables and columns"},
        {"not JSON", header + "{\"table\":\"games\",\n", "line 2: not a JSON line"},
        {"cut short", header + rows, "cut short"},
        {"a game too few", header + rows.substr(rows.find('\n') + 1) + lastLine, "nothing was imported"},
        {"a ban too few", replaced(rows.substr(rows.find("{\"table\":\"bans\""), rows.find('\n', rows.find("{\"table\":\"bans\"")) - rows.find("{\"table\":\"bans\"") + 1), ""),
         "counts 1 rows of bans, 0 were read"},
        {"unknown table", replaced("{\"table\":\"games\"", "{\"table\":\"gamez\""), "line 2: unknown table \"gamez\""},
        {"a column missing", replaced(",\"name\":\"Rock Digger\"", ""), "line 2: a row of games must have its 2"},
        {"a column added", replaced("\"name\":\"Rock Digger\"", "\"name\":\"Rock Digger\",\"x\":1"),
         "line 2: a row of games must have its 2"},
        {"a text for a number", replaced("{\"table\":\"games\",\"id\":1", "{\"table\":\"games\",\"id\":\"1\""),
         "line 2: games.id must be a whole number"},
        {"a NUL", replaced("\"name\":\"Rock Digger\"", "\"name\":\"Rock\\u0000Digger\""), "holds a NUL"},
        {"out of order",
         header + rows.substr(rows.find("{\"table\":\"players\""), rows.find('\n', rows.find("{\"table\":\"players\"")) -
                                                                         rows.find("{\"table\":\"players\"") + 1) +
             rows + lastLine,
         "line 3: a row of games after those of players"},
        {"a line after the end", good + "{}\n", "a line after the last line"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same store takes every bad text in turn, so a row left behind by one shows up in the
        // good import after the loop.
        const std::string error = Import(c.text, *store_);
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        EXPECT_NE(error.find("test.jsonl"), std::string::npos) << error;
    }
    // Nothing of them was kept: the good export goes in after them.
    EXPECT_EQ(Import(good, *store_), "");
    EXPECT_EQ(Contents(*scratch_->Raw()), Contents(*source->Raw()));

    // A database with records refuses, naming what it holds, and keeps them.
    const std::string error = Import(good, *store_);
    EXPECT_NE(error.find("the database holds records already"), std::string::npos) << error;
    EXPECT_NE(error.find("140 packets"), std::string::npos) << error;
    EXPECT_EQ(Contents(*scratch_->Raw()), Contents(*source->Raw()));
    auto other = Open();
    auto fresh = MakeScratchDatabase(GetParam(), whyNot);
    auto banOnly = OpenScoreStore(fresh->Setting(), fresh->DataFolder());
    // One ban and its moderation action already count as records: a database without a single
    // packet is refused too.
    banOnly->Ban(UidOf(1), "mod", "");
    EXPECT_NE(Import(good, *banOnly).find("1 bans, 1 moderation_actions"), std::string::npos);
}

// What is written while an export reads is not in it: one snapshot.
// An export of a server before migration 9, whose repeats of a play wait
// each on its own, comes in with them linked to their first result, every
// row and its reasons kept.
TEST_P(StoreImport, LinksTheRepeatsOfAnExportOfAnEarlierServer) {
    std::string whyNot;
    auto source = MakeScratchDatabase("sqlite", whyNot);
    auto from = OpenScoreStore(source->Setting(), source->DataFolder());
    std::vector<ResultId> ids;
    // One machine sends the same play three times, so the store links the second and third to the
    // first; the update below undoes that.
    for (int n = 0; n < 3; ++n)
        ids.push_back(from->StorePacket(SamplePacket(DigestOf(n), UidOf(1), 1798640000 + n * 60,
                                                     {Flagged(SampleFields("Again", 8000), {"top: rank 1"})}))
                          .scores.at(0)
                          .resultId.value());
    // Takes the links out behind the store's back and gives each row the same reasons, so the
    // export looks like the earlier server's, with three plays waiting.
    source->Raw()->Query("UPDATE results SET same_play_of = 0, reasons = 'top: rank 1'");
    ASSERT_EQ(from->ListFlagged("Star Miner", true).size(), 3u);
    ASSERT_EQ(Import(Exported(*from), *store_), "");
    const auto waiting = store_->ListFlagged("Star Miner", true);
    ASSERT_EQ(waiting.size(), 1u);
    EXPECT_EQ(waiting[0].id, ids[0]);
    for (const ResultId id : ids) {
        const auto r = store_->ReadResult(id);
        ASSERT_TRUE(r);
        // 0 marks a result that repeats no other: ids 1, 2 and 3 must come out as 0, 1 and 1.
        EXPECT_EQ(r->samePlayOf, id == ids[0] ? 0 : ids[0]);
        EXPECT_EQ(r->reasons, std::vector<std::string>{"top: rank 1"});
        EXPECT_EQ(r->review, ReviewState::Pending);
    }
}

TEST_P(StoreImport, ExportsOneSnapshotWhilePostsGoOn) {
    Fill(*store_);
    auto writer = Open();
    std::ostringstream out;
    bool posted = false;
    std::map<std::string, std::int64_t> seen;
    const auto counts = store_->ExportRows([&](const StoreTable& table, const SqlRow&) {
        ++seen[table.name];
        if (posted) return;
        // The first row triggers the writes, when the snapshot is already being read but most rows
        // are still to come.
        posted = true;
        writer->StorePacket(SamplePacket(DigestOf(5000), UidOf(5000), 1798700000, {Accepted(SampleFields("Late", 1))}));
        writer->Ban(UidOf(7), "mod", "");
    });
    // If the export saw the late packet and ban, these counts would be 141, 2 and 7.
    EXPECT_EQ(counts.at("packets"), 140);
    EXPECT_EQ(counts.at("bans"), 1);
    EXPECT_EQ(counts.at("moderation_actions"), 6);
    for (const auto& [table, count] : counts) EXPECT_EQ(seen[table], count) << table;
    // Read after the export, the store shows both bans: the late writes did reach the database and
    // only the snapshot kept them out.
    EXPECT_EQ(store_->ListBans().size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Engines, StoreImport, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

class StoreBackup : public ScratchStoreTest {};

// Under posts from four threads: the copy opens as a database of its own
// and holds every post answered before the backup began.
TEST_P(StoreBackup, CopiesSqliteWhilePostsGoOnAndRefusesTheRest) {
    const std::string file = scratch_->DataFolder() + "/copy.sqlite3";
    if (GetParam() != "sqlite") {
        try {
            store_->Backup(file);
            FAIL() << "a PostgreSQL store made a backup";
        } catch (const StoreError& e) {
            EXPECT_NE(std::string(e.what()).find("pg_dump"), std::string::npos) << e.what();
        }
        std::ostringstream out, err;
        // Status 2 is for an engine that this command cannot back up; a backup that fails, as
        // further down, gives 1.
        EXPECT_EQ(RunAdminCommand({"backup", file}, *store_, out, err), 2);
        EXPECT_NE(err.str().find("pg_dump"), std::string::npos) << err.str();
        return;
    }
    Fill(*store_);
    std::atomic<int> answered{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> posters;
    for (int t = 0; t < 4; ++t)
        posters.emplace_back([&, t] {
            for (int n = 0; n < 2000 && !stop; ++n) {
                // Digests start at 10000 + t * 2000 and n stays below 2000, so thread 1 uses 12000
                // to 13999, and neither another thread nor Fill posts the same digest.
                store_->StorePacket(SamplePacket(DigestOf(10000 + t * 2000 + n), UidOf(t), 1798700000,
                                                 {Accepted(SampleFields("Load", n))}));
                ++answered;
            }
        });
    while (answered < 50) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Taken before the backup starts, so the copy must hold at least this many packets: the 140 of
    // Fill and the 50 or more posts answered by now.
    const int before = answered + 140;
    std::ostringstream out, err;
    const int status = RunAdminCommand({"backup", file}, *store_, out, err);
    // The threads are stopped and joined before the ASSERT below, because leaving the function
    // with a joinable std::thread would end the whole program.
    stop = true;
    for (auto& poster : posters) poster.join();
    ASSERT_EQ(status, 0) << err.str();
    EXPECT_EQ(out.str(), "backed up: " + file + "\n");
    // Checked before the copy is opened, since a connection may create such a file itself. The
    // copy must be complete without a journal beside it.
    EXPECT_FALSE(std::filesystem::exists(file + "-wal"));
    EXPECT_FALSE(std::filesystem::exists(file + ".partial"));
    SqliteConnection copy(file);
    const Rows packets = copy.Query("SELECT COUNT(*) FROM packets", {});
    EXPECT_GE(std::stoi(*packets[0][0]), before);
    // With all posters joined `answered` is final, which makes it the upper bound: posts stored
    // during the backup may or may not be in the copy.
    EXPECT_LE(std::stoi(*packets[0][0]), answered + 140);
    // Each packet with all of its results: one state of the database.
    EXPECT_EQ(*copy.Query("SELECT COUNT(*) FROM packets p WHERE NOT EXISTS"
                          " (SELECT 1 FROM results r WHERE r.packet_id = p.id)", {})[0][0], "0");
    EXPECT_EQ(*copy.Query("PRAGMA integrity_check", {})[0][0], "ok");

    // Onto the database itself or its journal: refused, the database intact.
    for (const std::string& self : {scratch_->DataFolder() + "/hscore.sqlite3",
                                    scratch_->DataFolder() + "/./hscore.sqlite3-wal"}) {
        // The second path goes through "/./" and names the journal, so the refusal cannot rest on
        // comparing the text of the path with the database's name.
        SCOPED_TRACE(self);
        EXPECT_EQ(RunAdminCommand({"backup", self}, *store_, out, err), 1);
        EXPECT_NE(err.str().find("is the database itself"), std::string::npos) << err.str();
    }
    EXPECT_EQ(RunAdminCommand({"backup", scratch_->DataFolder()}, *store_, out, err), 1);
    EXPECT_EQ(RunAdminCommand({"backup", "/nonexistent/folder/copy.sqlite3"}, *store_, out, err), 1);
    EXPECT_TRUE(store_->Healthy());
    EXPECT_EQ(store_->ListBans().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Engines, StoreBackup, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
}  // namespace hs::server::test
