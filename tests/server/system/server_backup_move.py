#!/usr/bin/env python3
"""hscore-server's backups and moves between engines, for real, on loopback:

1. a server on a SQLite file takes posts (accepted, flagged, rejected) and
   moderation (hide, unhide, ban, unban) with its admin commands;
2. `admin backup` while threads post to it: the copy opens on its own and
   holds every post answered before the backup began, each with all of its
   scores;
3. `admin export` of the running server, `admin import` into a new
   PostgreSQL database, a server started on it: the same boards, players,
   flagged results, bans and moderation record; then export from
   PostgreSQL, import into a new SQLite file: every row of every table the
   same as the first file's, ids too;
4. what an import refuses (a server running on the SQLite file, a database
   with records, an export cut short), leaving the database as it was; `admin backup` on PostgreSQL points to
   pg_dump, and pg_dump / pg_restore of the README carry a database whole.

A scratch PostgreSQL cluster of its own (postgres_scratch.sh). Every loop is
bounded in count and time.

Exit status: 0 passed, 1 failed, 64 usage.
"""

import argparse
import os
import re
import shutil
import sqlite3
import subprocess
import sys
import time
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "faults"))
from score_server import Server, ServerFailure, add_library_arguments, expect, log  # noqa: E402
from server_faults import (GAME, MODES, Load, Packets, Postgres, config_text, library_report,  # noqa: E402
                           post_answer)

LOAD_POSTS = 600     # the most the load posts during the backup
LOAD_SECONDS = 30    # and for at most this long


def admin(server, *args, expect_status=0):
    status, out, err = server.admin(*args)
    expect(status == expect_status, f"admin {' '.join(args)}: status {status}, not {expect_status}:\n{out}{err}")
    return out + err


def sqlite_rows(path):
    """Every row of every table but schema_version, sorted, per table."""
    with sqlite3.connect(f"file:{path}?mode=ro", uri=True, timeout=30) as db:
        tables = [name for (name,) in db.execute(
            "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite%'"
            " AND name <> 'schema_version' ORDER BY name")]
        return {table: sorted(db.execute(f"SELECT * FROM {table}").fetchall(), key=repr) for table in tables}


def export_lines(path):
    """The rows of an export, sorted (the engines may order texts apart),
    and its last line; the first line (time, engine) left out."""
    with open(path, encoding="utf-8") as text:
        lines = text.read().splitlines()
    expect(lines and lines[0].startswith('{"format":"hscore-server export","version":1,'),
           f"{path} does not start with the export's first line: {lines[:1]}")
    return sorted(lines[1:-1]), lines[-1]


def seen_by_server(server, uids):
    """What a server shows of the records: each mode's boards, some
    players, the flagged results, the bans and the moderation record."""
    boards = [server.board(mode, period) for mode in range(len(MODES)) for period in ("all", "week", "day")]
    players = [server.player(uid) for uid in uids]
    listing = [admin(server, *command) for command in (["list-flagged"], ["list-bans"], ["actions", "1000"])]
    return boards, players, listing


def with_digit(packet_xml, tag, value):
    return re.sub(rb"<" + tag + rb">[^<]*</" + tag + rb">", b"<" + tag + b">" + value + b"</" + tag + b">",
                  packet_xml)


def post_mixed(server, packets):
    """Posts accepted, flagged (an unknown build) and rejected (a bad TStamp)
    packets; returns the UIDs of each kind."""
    kinds = {"accepted": [], "flagged": [], "rejected": []}
    report = packets.report
    for index in range(45):
        kind = "flagged" if index % 5 == 0 else "rejected" if index % 9 == 0 else "accepted"
        packets.report = (with_digit(report, b"REx", b"12345") if kind == "flagged" else
                          with_digit(report, b"TStamp", b"not a time") if kind == "rejected" else report)
        uid, packet = packets.next(0x30)
        answer = post_answer(server.port, packet)
        expect(answer and answer[0] == 200, f"a {kind} post answered {answer and answer[0]}")
        kinds[kind].append(uid)
    packets.report = report
    return kinds


def moderate(server, kinds):
    flagged = [line.split("\t")[0] for line in admin(server, "list-flagged").splitlines() if "\t" in line]
    expect(len(flagged) >= 6, f"only {len(flagged)} flagged results")
    admin(server, "unhide", flagged[0], "looked", "fine")
    admin(server, "unhide", flagged[1])
    admin(server, "hide", flagged[1], "after all")
    admin(server, "ban", kinds["accepted"][0], "a bot's farm")
    admin(server, "ban", kinds["accepted"][1])
    admin(server, "unban", kinds["accepted"][1], "a mistake")
    # A console account with a session, carried over too.
    done = subprocess.run([server.binary, "--config", server.config, "admin", "user", "add", "moderator",
                           "--role", "moderator"], input="a moderator's password\n", capture_output=True, text=True,
                          timeout=60)
    expect(done.returncode == 0, f"admin user add: {done.stderr}")
    status, _, page = server.request("GET", "/console/login", port=server.admin_port)
    form = re.search(r'name="login" value="([0-9a-f]+)"', page.decode())[1]
    status, headers, _ = server.request(
        "POST", "/console/login", urllib.parse.urlencode({"login": form, "name": "moderator",
                                                          "password": "a moderator's password"}),
        {"Content-Type": "application/x-www-form-urlencoded", "Cookie": f"hscore_console_login={form}"},
        port=server.admin_port)
    expect(status == 303, f"a console login: {status}")


def check_backup(server, packets, folder):
    copy = os.path.join(folder, "backup.sqlite3")
    with Load(packets, lambda: [server.port], 0x50, threads=4) as load:
        deadline = time.monotonic() + LOAD_SECONDS
        while len(load.acknowledged()) < 40 and time.monotonic() < deadline:
            time.sleep(0.02)
        before = load.acknowledged()
        expect(len(before) >= 40, f"only {len(before)} posts answered under the load")
        started = time.monotonic()
        admin(server, "backup", copy)
        took = time.monotonic() - started
        # The load goes on a little after the backup, then stops.
        while len(load.answers) < LOAD_POSTS and time.monotonic() < started + 1:
            time.sleep(0.02)
    expect(not os.path.exists(copy + "-wal") and not os.path.exists(copy + ".partial"),
           "the backup left a -wal or .partial file beside it")
    with sqlite3.connect(f"file:{copy}?mode=ro", uri=True) as db:
        expect(db.execute("PRAGMA integrity_check").fetchone()[0] == "ok", "the copy fails its integrity check")
        kept = {uid: count for uid, count in db.execute(
            "SELECT p.uid, (SELECT COUNT(*) FROM results r WHERE r.packet_id = p.id)"
            " + (SELECT COUNT(*) FROM rejections j WHERE j.packet_id = p.id) FROM packets p")}
    lost = before - set(kept)
    expect(not lost, f"the backup lacks {len(lost)} posts answered before it began, e.g. {sorted(lost)[:3]}")
    partial = [uid for uid, count in kept.items() if count != packets.scores]
    expect(not partial, f"the backup holds posts without all of their scores: {partial[:3]}")
    log(f"backup under load: {len(before)} posts answered before it, {len(kept)} in the copy, "
        f"{len(load.acknowledged())} answered in all ({took:.2f} s)")


def createdb(pg, name):
    with open(os.path.join(pg.folder, "port")) as text:
        port = text.read().strip()
    done = subprocess.run(["createdb", "-h", "127.0.0.1", "-p", port, "-U", "hscore-test", name],
                          capture_output=True, text=True, timeout=60)
    expect(done.returncode == 0, f"createdb {name}: {done.stderr}")
    return port, pg.url.rsplit("/", 1)[0] + "/" + name


def run(args):
    scratch = args.scratch
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(scratch)
    packets = Packets(library_report(args, scratch))
    folder = os.path.join(scratch, "servers")
    first = os.path.join(scratch, "first", "scores.sqlite3")
    last = os.path.join(scratch, "last", "scores.sqlite3")
    os.makedirs(os.path.dirname(first))
    os.makedirs(os.path.dirname(last))
    exported, reexported = os.path.join(scratch, "first.jsonl"), os.path.join(scratch, "pg.jsonl")

    sqlite_server = Server(args.server, folder, "sqlite", config_text(first, packets.release), GAME)
    servers = [sqlite_server]
    with Postgres(os.path.join(scratch, "pg")) as pg:
        try:
            sqlite_server.start()
            kinds = post_mixed(sqlite_server, packets)
            moderate(sqlite_server, kinds)
            check_backup(sqlite_server, packets, scratch)

            # SQLite to PostgreSQL, the first server still running.
            text = admin(sqlite_server, "export", exported)
            expect(re.search(r"^exported: \d+ rows \(.*packets.*\) to ", text), f"export said: {text}")
            pg_server = Server(args.server, folder, "postgres", config_text(pg.url, packets.release), GAME)
            servers.append(pg_server)
            text = admin(pg_server, "import", exported)
            expect(text.startswith("imported: "), f"import said: {text}")
            pg_server.start()
            uids = kinds["accepted"][:3] + kinds["flagged"][:2] + kinds["rejected"][:1]
            seen = seen_by_server(sqlite_server, uids)
            expect(seen_by_server(pg_server, uids) == seen, "the server on PostgreSQL shows other records")

            # And back into a new SQLite file.
            admin(pg_server, "export", reexported)
            expect(export_lines(reexported) == export_lines(exported), "PostgreSQL's export differs from SQLite's")
            last_server = Server(args.server, folder, "last", config_text(last, packets.release), GAME)
            servers.append(last_server)
            # Not beside a server on the same SQLite file.
            last_server.start()
            text = admin(last_server, "import", reexported, expect_status=1)
            expect(f"process {last_server.process.pid}" in text, f"an import beside a running server said: {text}")
            last_server.stop()
            admin(last_server, "import", reexported)
            sqlite_server.stop()
            first_rows, last_rows = sqlite_rows(first), sqlite_rows(last)
            expect(set(first_rows) == {"games", "players", "player_names", "packets", "results", "rejections",
                                       "bans", "moderation_actions", "console_users", "console_sessions"},
                   f"the tables are {sorted(first_rows)}")
            for table, rows in first_rows.items():
                expect(last_rows[table] == rows, f"{table}: {len(rows)} rows at first, {len(last_rows[table])} "
                                                 f"after the round trip, or others")
            counts = {table: len(rows) for table, rows in first_rows.items()}
            expect(all(counts.values()), f"a table was empty: {counts}")
            last_server.start()
            sqlite_server.start()
            expect(seen_by_server(last_server, uids) == seen_by_server(sqlite_server, uids),
                   "the server on the new SQLite file shows other records")
            log(f"SQLite -> PostgreSQL -> SQLite: every row the same ({counts})")

            # Refused: a database with records (kept as it was), an export
            # cut short (nothing kept: the whole export goes in after it).
            last_server.stop()
            text = admin(last_server, "import", exported, expect_status=1)
            expect("the database holds records already" in text, f"import into records said: {text}")
            expect(sqlite_rows(last) == last_rows, "a refused import changed the database")
            cut = os.path.join(scratch, "cut.jsonl")
            with open(exported) as whole, open(cut, "w") as part:
                lines = whole.read().splitlines(True)
                part.writelines(lines[:len(lines) * 2 // 3])
            port, url = createdb(pg, "hscore_cut")
            cut_server = Server(args.server, folder, "cut", config_text(url, packets.release), GAME)
            text = admin(cut_server, "import", cut, expect_status=1)
            expect("cut short" in text, f"import of a cut export said: {text}")
            admin(cut_server, "import", exported)
            text = admin(pg_server, "backup", os.path.join(scratch, "pg.backup"), expect_status=2)
            expect("pg_dump" in text, f"backup on PostgreSQL said: {text}")

            # The README's PostgreSQL backup: pg_dump, pg_restore into a new database.
            dump = os.path.join(scratch, "hscore.dump")
            subprocess.run(["pg_dump", "-h", "127.0.0.1", "-p", port, "-U", "hscore-test", "-Fc", "-f", dump,
                            "hscore"], check=True, capture_output=True, timeout=120)
            _, restored_url = createdb(pg, "hscore_restored")
            subprocess.run(["pg_restore", "-h", "127.0.0.1", "-p", port, "-U", "hscore-test", "-d",
                            "hscore_restored", "--no-owner", dump], check=True, capture_output=True, timeout=120)
            restored = Server(args.server, folder, "restored", config_text(restored_url, packets.release), GAME)
            servers.append(restored)
            restored.start()
            expect(seen_by_server(restored, uids) == seen, "the database restored from pg_dump shows other records")
            log("refused: an import into records, an export cut short; pg_dump and pg_restore carry PostgreSQL")
        finally:
            for server in servers:
                server.stop()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    add_library_arguments(parser)
    args = parser.parse_args()
    try:
        run(args)
    except (ServerFailure, subprocess.SubprocessError, OSError, ValueError) as problem:
        log(f"FAIL: {problem}")
        return 1
    log("PASS")
    return 0


if __name__ == "__main__":
    sys.exit(main())
