#!/usr/bin/env python3
"""hscore-server for real: started on a free loopback port over SQLite in a
scratch folder or over the scratch PostgreSQL server, fed with packets that
the library wrote (hscore_host on several machines, the demo game) and with
damaged ones, and moderated with its admin commands.

Two servers run at once: "main" checks packets with this build's salt (the
library's packets), "probe" with a salt of the test's own, so that the test
signs packets of its own with a salt that no library has. On PostgreSQL
they share the database; on SQLite, where one server writes a file, each
has a file of its own.

Exit status: 0 passed, 1 failed, 64 usage.
"""

import argparse
import base64
import hashlib
import html
import json
import os
import re
import shutil
import socket
import subprocess
import sys
import time
import urllib.parse
import xml.etree.ElementTree as ElementTree
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "browser"))
from browser_pages import Player  # noqa: E402
from score_server import NO_REVIEW, PLAYER_SECRET, Server, ServerFailure, expect, log, player_id, read_salt, salt_line  # noqa: E402

GAME = "Star Miner"
LIST = "/highscores/star-miner"
POST = "/highscores/star-miner/post"
QUERY = "?krp=D-4711&referer2=hscoredll&event1=hscore_Star%20Miner&event2=post"
PROBE_SALT = "Pr0be-Salt"
PROBE_HEADER_TIMEOUT = 3  # seconds
PROBE_CONNECTIONS = 8
SPECIAL_NAME = "<b>O'Neil\"&amp;;DROP TABLE x--"
SPECIAL_GAMEID = "');DELETE FROM packets;--<i>&"


# ---------------------------------------------------------------- the servers

def main_config_with(server, old, new):
    """The configuration of `server` with one line changed."""
    with open(server.config) as text:
        config = text.read()
    expect(old in config, f"{server.config} has no line {old!r}")
    return config.replace(old, new)


def release_entries(releases):
    return "".join(f"[[games.releases]]\nname = \"{name}\"\nexe = {rex}\nlibrary = {rdl}\nsettings = {rin}\n"
                   for name, (rex, rdl, rin) in releases.items())


# The games of the attacks (check_attacks): the review settings as they
# come, on boards of their own.
GUARD = "Guard Miner"
GUARD_POST = "/highscores/guard-miner/post"
GUARD_QUERY = "?krp=&referer2=hscoredll&event1=hscore_Guard%20Miner&event2=post"
SWIFT = "Swift Miner"
SWIFT_POST = "/highscores/swift-miner/post"
SWIFT_QUERY = "?krp=&referer2=hscoredll&event1=hscore_Swift%20Miner&event2=post"
MOON = "Comet Miner"
MOON_POST = "/highscores/comet-miner/post"
MOON_QUERY = "?krp=&referer2=hscoredll&event1=hscore_Comet%20Miner&event2=post"


def attack_games(entries):
    """The attacks' games; Swift Miner's small population has its outliers
    held, and the top three places looked at."""
    review = {SWIFT: "review_top = 3\noutlier_quantile = 0.9\noutlier_min_results = 10\n"}
    return "".join(f"""[[games]]
name = "{name}"
list_path = "/highscores/{path}"
post_path = "/highscores/{path}/post"
modes = ["Easy", "Normal", "Hard"]
{review.get(name, "")}[games.weighing]
min_play_tenths = 0
max_same_interval_percent = 0
max_idle_seconds = 3600
{entries}""" for name, path in ((GUARD, "guard-miner"), (MOON, "comet-miner"), (SWIFT, "swift-miner")))


def config_text(database, salt_line, releases, extra="", more_games=""):
    entries = release_entries(releases)
    return f"""listen = "127.0.0.1:0"
database = "{database}"
{salt_line}
[limits]
inflated_bytes = 1048576
posts_per_minute_per_uid = 4
posts_per_minute_per_address = 1000
{extra}
[[games]]
name = "{GAME}"
list_path = "{LIST}"
post_path = "{POST}"
modes = ["Easy", "Normal", "Hard"]
{NO_REVIEW}[games.weighing]
min_play_tenths = 0
max_same_interval_percent = 0
max_idle_seconds = 3600
{entries}{attack_games(entries)}{more_games}"""


# ---------------------------------------------------------------- packets

def page_packet(page_file):
    """The Data2 field of a send page the library wrote."""
    with open(page_file, encoding="windows-1252") as text:
        match = re.search(r'name="Data2" value="([^"]*)"', text.read())
    expect(match, f"{page_file}: no Data2 field")
    return html.unescape(match.group(1))


def report_of(packet):
    return zlib.decompress(base64.b64decode(packet[32:]))


def sign(base64_text, salt=PROBE_SALT):
    return hashlib.md5(salt.encode() + base64_text.encode()).hexdigest().upper() + base64_text


def signed_report(xml_bytes):
    return sign(base64.b64encode(zlib.compress(xml_bytes)).decode())


def send(player, commands):
    """Runs hscore_host with the commands, ending with send; the packet of
    the send page it wrote."""
    _, url = player.run([player.host, player.library] + commands + ["send"])
    return page_packet(urllib.parse.unquote(urllib.parse.urlsplit(url).path))


def checksums(report_xml):
    score = ElementTree.fromstring(report_xml).find("Score")
    return tuple(int(score.findtext(key)) for key in ("REx", "RDl", "RIn"))


def uid_of(packet):
    return ElementTree.fromstring(report_of(packet)).findtext("App/UID")


def results_table(page):
    """The rows of the answer page's results table as texts."""
    table = re.search(rb'<table[^>]*id="results">(.*?)</table>', page, re.S)
    expect(table, f"no results table in the answer:\n{page[:2000]!r}")
    rows = re.findall(rb"<tr[^>]*>(.*?)</tr>", table.group(1), re.S)[1:]
    return [[html.unescape(re.sub(r"<[^>]+>", " ", cell.decode())).split() for cell in
             re.findall(rb"<td[^>]*>(.*?)</td>", row, re.S)] for row in rows]


def title_of(page):
    match = re.search(rb"<h1>(.*?)</h1>", page, re.S)
    return html.unescape(match.group(1).decode()) if match else ""


def board_names(server, mode):
    return [(entry["name"], entry["points"]) for entry in server.board(mode)["entries"]]


# ---------------------------------------------------------------- the test

def run(args):
    scratch = args.scratch
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(scratch)
    database = ""
    if args.postgres_url_file:
        with open(args.postgres_url_file) as text:
            database = text.read().strip()
        expect(database.startswith(("postgresql://", "postgres://")), "the scratch PostgreSQL URL is not one")
    else:
        database = os.path.join(scratch, "data", "scores.sqlite3")
        os.makedirs(os.path.dirname(database))
    # The servers beside main: on SQLite each on a file of its own.
    beside = database if args.postgres_url_file else os.path.join(scratch, "data", "probe.sqlite3")

    # The library's packets, from four machines (each its own home, so its
    # own UID) and the demo game.
    machines = {name: Player(os.path.join(scratch, "machine-" + name), args.demo, args.host, args.glb_cfg_path)
                for name in ("a", "b", "c", "d", "e", "v")}
    packet_a = send(machines["a"], ["init", "5", "3", "Nobody", "new", "run-1", "3", "0", "score-set", "4200",
                                    "end", "name-set", "0", "Alice", "0", "new", "run-2", "3", "1", "score-set",
                                    "3100", "end", "name-set", "0", "Bob", "1"])
    packet_b = send(machines["b"], ["init", "5", "3", "Nobody", "new", "run-1", "3", "0", "score-set", "5000",
                                    "end", "name-set", "0", "Carol", "0"])
    packet_c = send(machines["c"], ["init", "5", "3", "Nobody", "new", SPECIAL_GAMEID, "3", "0", "score-set", "777",
                                    "end", "name-set", "0", SPECIAL_NAME, "0"])
    # Machine d ships a changed settings file: a build the server does not know.
    d = machines["d"]
    with open(os.path.join(d.game, "HScoreDll.ini"), "a") as out:
        out.write("# a local change\n")
    subprocess.run([args.host, "sign", os.path.join(d.game, "HScoreDll.ini")], check=True,
                   capture_output=True, timeout=30)
    packet_d = send(d, ["init", "5", "3", "Nobody", "new", "run-1", "3", "0", "score-set", "9999", "end",
                        "name-set", "0", "Mallory", "0"])
    packet_v = send(machines["v"], ["init", "5", "3", "Nobody", "new", "run-1", "3", "0", "score-set", "4500",
                                    "end", "name-set", "0", "Victor", "0"])
    _, demo_url = machines["e"].run([machines["e"].demo])
    packet_demo = page_packet(urllib.parse.unquote(urllib.parse.urlsplit(demo_url).path))
    releases = {"host": checksums(report_of(packet_a)), "demo": checksums(report_of(packet_demo))}
    expect(checksums(report_of(packet_d)) not in releases.values(), "the changed settings file kept its checksum")
    uids = {name: uid_of(packet) for name, packet in (("a", packet_a), ("b", packet_b), ("c", packet_c),
                                                       ("d", packet_d))}
    expect(len(set(uids.values())) == 4, f"the machines share UIDs: {uids}")

    # The DLL's send page, when the Wine tests wrote one (tests/wine, pages):
    # the game "WinePages" with the paths of its settings.
    wine_packet, wine_game = None, ""
    if args.wine_page and os.path.exists(args.wine_page):
        wine_packet = page_packet(args.wine_page)
        wine_game = ('[[games]]\nname = "WinePages"\nlist_path = "/scores/list"\npost_path = "/scores/post"\n'
                     + NO_REVIEW + "[games.weighing]\nmin_play_tenths = 0\nmax_same_interval_percent = 0\n" +
                     release_entries({"dll": checksums(report_of(wine_packet))}))
    elif args.wine_page:
        log(f"note: {args.wine_page} is missing (wine.pages did not run): no packet of the DLL is posted")
    main = Server(args.server, os.path.join(scratch, "server"), "main",
                  config_text(database, salt_line(read_salt(args.salt_file)), releases, more_games=wine_game),
                  GAME, POST + QUERY)
    probe = Server(args.server, os.path.join(scratch, "server"), "probe",
                   # Its I/O threads real-time: the limits below hold the same.
                   config_text(beside, f'salt = "{PROBE_SALT}"\nio_threads_realtime = true', releases,
                               extra=f"header_timeout_ms = {PROBE_HEADER_TIMEOUT * 1000}\n"
                                     f"max_connections = {PROBE_CONNECTIONS}"), GAME, POST + QUERY)
    try:
        main.start()
        probe.start()
        check_posts(main, packet_a, packet_b, packet_c, packet_d, packet_demo, uids)
        if wine_packet:
            check_wine_post(main, wine_packet)
        check_errors(main, probe, report_of(packet_a))
        check_limits(main, probe, report_of(packet_a), beside)
        check_pages_and_metrics(main)
        check_attacks(main, probe, report_of(packet_a), packet_v, uid_of(packet_b), beside == database)
        flagged_id = main.player(uids["d"])["results"][0]["id"]
    finally:
        main_status, probe_status = main.stop(), probe.stop()
    expect(main_status == 0 and probe_status == 0, f"the servers exited with {main_status} and {probe_status}")
    check_log(main, [packet_a, packet_b, packet_demo])
    check_log(probe, [])
    check_realtime(probe)
    check_admin(main, uids, flagged_id)
    check_bad_config(args.server, scratch)
    log("PASS: hscore-server on " + ("PostgreSQL" if args.postgres_url_file else "SQLite"))
    return 0


def check_posts(main, packet_a, packet_b, packet_c, packet_d, packet_demo, uids):
    status, _, page_a = main.post_form({"Data2": packet_a})
    expect(status == 200, f"packet a: {status} {page_a[:500]!r}")
    expect(results_table(page_a) == [[["Alice"], ["Easy"], ["4200"], ["1"], ["accepted"]],
                                     [["Bob"], ["Normal"], ["3100"], ["1"], ["accepted"]]],
           f"answer to packet a: {results_table(page_a)}")
    expect(f'href="{LIST}"'.encode() in page_a, "the answer has no link to the online list")

    # A repost stores nothing and answers the same.
    status, _, again = main.post_form({"Data2": packet_a})
    expect(status == 200 and results_table(again) == results_table(page_a), "the repost answers differently")
    expect(len(main.player(uids["a"])["results"]) == 2, "the repost stored results again")

    # A second machine ranks above the first.
    status, _, page_b = main.post_form({"Data2": packet_b})
    expect(status == 200 and results_table(page_b) == [[["Carol"], ["Easy"], ["5000"], ["1"], ["accepted"]]],
           f"answer to packet b: {status} {results_table(page_b) if status == 200 else page_b[:300]}")
    expect(board_names(main, 0) == [("Carol", 5000), ("Alice", 4200)], f"board Easy: {board_names(main, 0)}")
    expect(board_names(main, "Normal") == [("Bob", 3100)], f"board Normal: {board_names(main, 'Normal')}")
    # Reposted later, a packet shows its results' ranks as they are now.
    status, _, again = main.post_form({"Data2": packet_a})
    expect(status == 200 and [row[3] for row in results_table(again)] == [["2"], ["1"]],
           f"the later repost: {results_table(again)}")
    expect(main.board(0)["total"] == 2, "the repost changed the board")
    paged = main.get_json(f"/api/v1/games/{urllib.parse.quote(GAME)}/scores?mode=Easy&limit=1&offset=1")
    expect([(e["rank"], e["name"]) for e in paged["entries"]] == [(2, "Alice")] and paged["total"] == 2,
           f"the second page of one: {paged}")
    # The public board names each machine by its public id, never by its UID.
    entries = main.board(0)["entries"]
    expect([e["player"] for e in entries] == [player_id(uids["b"]), player_id(uids["a"])] and
           not any("uid" in e for e in entries), f"the board's players: {entries}")
    for period in ("week", "day"):
        expect([e["name"] for e in main.board(0, period)["entries"]] == ["Carol", "Alice"], f"board of {period}")


    # SQL and HTML special characters come back as text.
    status, _, page_c = main.post_form({"Data2": packet_c})
    expect(status == 200, f"packet c: {status}")
    expect(html.escape(SPECIAL_NAME, quote=True).replace("&#x27;", "&#39;").encode() in page_c,
           "the special name is not escaped in the answer")
    expect(SPECIAL_NAME.encode() not in page_c, "the special name reached the answer unescaped")
    player_c = main.player(uids["c"])
    expect(player_c["names"] == [SPECIAL_NAME] and player_c["results"][0]["game_id"] == SPECIAL_GAMEID,
           f"the special texts in JSON: {player_c}")
    expect((SPECIAL_NAME, 777) in board_names(main, 0), "the special name is not on the board")

    # An unknown build is flagged: kept with its reason, off the boards.
    status, _, page_d = main.post_form({"Data2": packet_d})
    rows = results_table(page_d)
    expect(status == 200 and rows[0][0] == ["Mallory"] and rows[0][3] == ["–"] and
           " ".join(rows[0][4]).startswith("received, awaiting review A moderator looks at it"),
           f"answer to packet d: {rows}")
    # The player reads plain words: no rule, checksum or limit.
    for technical in (b"build:", b"REx", b"RDl", b"RIn", str(checksums(report_of(packet_d))[0]).encode()):
        expect(technical not in page_d, f"the answer to packet d shows {technical!r}")
    expect("Mallory" not in [name for name, _ in board_names(main, 0)], "a flagged result is on the board")
    result_d = main.player(uids["d"])["results"][0]
    expect(result_d["status"] == "awaiting review" and "reasons" not in result_d and "verdict" not in result_d,
           f"the flagged result in JSON: {result_d}")

    # The demo's packet: its results with real play and input.
    status, _, page_demo = main.post_form({"Data2": packet_demo})
    demo_rows = results_table(page_demo)
    expect(status == 200 and len(demo_rows) >= 4, f"answer to the demo's packet: {status} {demo_rows}")
    verdicts = {" ".join(row[4]) for row in demo_rows}
    expect(verdicts == {"accepted"}, f"the demo's results were not all accepted: {verdicts}")
    log(f"posts: answers, ranks across machines, repost, special characters, flagged, demo ({len(demo_rows)} results)")


def forged_score(template, name, points, ptime, level=0, changes=1):
    """A score of the real report `template` (its checksums, its form) with
    other points and play, its histograms made to agree: `changes` equal
    changes of the score, one every ptime / changes tenths."""
    step, rest = divmod(points, changes)
    pstat = f"{step}:{changes};\n" if not rest else f"{step}:{changes - 1};\n{step + rest}:1;\n"
    interval = max(ptime // changes, 1)
    score = template
    for key, value in (("Name", name), ("Points", points), ("Level", level), ("PTime", ptime),
                       ("MKNum", max(ptime // 50, 1)), ("KKNum", max(ptime // 20, 1)), ("MLen", ptime * 3),
                       ("PStat", pstat), ("TStat", f"{interval}:{changes};\n"),
                       ("SStat", f"{step * 10 * 100 // interval}:{changes};\n")):
        score = re.sub(rf"(<{key}[^>]*>)[^<]*(</{key}>)", lambda m: f"{m[1]}{value}{m[2]}", score, count=1)
    return score


def forged_report(good_report, uid, scores):
    """The real report with another UID and these <Score> texts."""
    text = good_report.decode("windows-1252")
    head = re.sub(r"<UID>[^<]*</UID>", f"<UID>{uid}</UID>", text[:text.index("<Score>")])
    return (head + "".join(scores) + "</Data>\n").encode("windows-1252")


def score_template(good_report):
    text = good_report.decode("windows-1252")
    return re.search(r"<Score>.*?</Score>\s*", text, re.S)[0]


def guard_board(server, game=GUARD, limit=100):
    return server.get_json(f"/api/v1/games/{urllib.parse.quote(game)}/scores?mode=0&limit={limit}")


def held_ids(server, uid, game=GUARD):
    """The ids of the machine's results awaiting review in the game."""
    return [r["id"] for r in server.player(uid, game)["results"] if r["status"] == "awaiting review"]


def wait_for_board(server, name, present=True, seconds=10, game=GUARD):
    """Whether `name` is (or is no longer) on the Guard board within the time:
    a moderation by the admin command reaches a running server's boards in
    memory through the database's notices (SQLite: within 200 ms)."""
    deadline = time.monotonic() + seconds
    while True:
        shown = any(e["name"] == name for e in guard_board(server, game)["entries"])
        if shown == present or time.monotonic() > deadline:
            return shown == present
        time.sleep(0.1)


def check_attacks(main, probe, good_report, victim_packet, victim_uid, shared):
    """The four attacks of a player who read the salt out of the library,
    each on the boards of games with the review settings as they come:
    everything seen is logged first, then checked. A moderator's view of
    each result held back (admin show) is logged, and their acceptance puts
    one on the boards of the running servers at once (`shared`: main and
    probe share the database, else each has its own)."""
    seen, moderator = {}, {}
    template = score_template(good_report)
    answer = lambda rows: " ".join(rows[0][4]) if rows else ""

    # 1. A hand-made report: 36,000,000 points in 10 hours, its histograms
    # made to agree, the release's checksums copied from a real packet.
    forger = "A1" + "0" * 30
    forged = forged_report(good_report, forger, [forged_score(template, "Forger", 36000000, 360000, changes=36000)])
    status, _, page = probe.post_form({"Data2": signed_report(forged)}, GUARD_POST + GUARD_QUERY)
    rows = results_table(page) if status == 200 else []
    seen["hand-made report"] = (status, answer(rows), [e["name"] for e in guard_board(probe)["entries"][:3]])
    forger_held = held_ids(probe, forger)

    # 2. Thousands of results under as many names of one machine: in one
    # post (more than a table holds), and in posts a table can send.
    compact = re.sub(r">\s+<", "><", template)  # (2,000 of them: the test's servers inflate at most 1 MiB)
    bots = [forged_score(compact, f"Bot{i:04d}", 100000 + i, 6000, changes=100) for i in range(2000)]
    flood = signed_report(forged_report(good_report, "A2" + "0" * 30, bots))
    status, _, _ = probe.post_form({"Data2": flood}, GUARD_POST + GUARD_QUERY)
    bot_uid = "A3" + "0" * 30
    small = []
    for post in range(4):
        names = [forged_score(compact, f"Kin{post * 10 + i:02d}", 50000 - post * 10 - i, 6000, changes=50)
                 for i in range(10)]
        small.append(probe.post_form({"Data2": signed_report(forged_report(good_report, bot_uid, names))},
                                     GUARD_POST + GUARD_QUERY)[0])
    top = guard_board(probe)["entries"]
    seen["names of one machine"] = (status, len(flood), small, sum(e["name"].startswith(("Bot", "Kin")) for e in top),
                                    len(top))
    kin_held = held_ids(probe, bot_uid)

    # 3. A victim's machine id read from the public JSON board, then posts
    # forged under it from another address before his own.
    honest = forged_report(good_report, victim_uid, [forged_score(template, "Vera", 2500, 3000, changes=25)])
    probe.post_form({"Data2": signed_report(honest)}, GUARD_POST + GUARD_QUERY)
    last = max(guard_board(probe)["total"] - 100, 0)  # his result is behind the others
    body = probe.request("GET", f"/api/v1/games/{urllib.parse.quote(GUARD)}/scores?mode=0&limit=100&offset={last}")[2]
    published = sorted({e.get("uid") for e in json.loads(body)["entries"] if e.get("uid")})
    flood_statuses = []
    for i in range(30):
        fake = forged_report(good_report, victim_uid, [forged_score(template, "Vera", 10 + i, 3000, changes=1)])
        flood_statuses.append(probe.post_form({"Data2": signed_report(fake)}, GUARD_POST + GUARD_QUERY,
                                              source="127.0.0.2")[0])
    real = forged_report(good_report, victim_uid, [forged_score(template, "Vera", 2600, 3000, changes=26)])
    status_real, _, _ = probe.post_form({"Data2": signed_report(real)}, GUARD_POST + GUARD_QUERY,
                                        source="127.0.0.1")
    seen["machine id from the board, forged flood"] = (victim_uid.encode() in body, len(published),
                                                        flood_statuses.count(429), status_real)

    # 4. A victim's packet posted first to another game's address.
    first = main.post_form({"Data2": victim_packet}, MOON_POST + MOON_QUERY)
    status, _, page = main.post_form({"Data2": victim_packet}, GUARD_POST + GUARD_QUERY)
    rows = results_table(page) if status == 200 else []
    seen["packet posted to another game first"] = (first[0], status, "received before" in page.decode(), answer(rows))
    victor = uid_of(victim_packet)
    victor_held = held_ids(main, victor)

    # 5. Below the top places, far beyond what the accepted results reach
    # per second: 1,000 points in 9 s beside 14 players' 3 to 7 a second.
    # The first three take the top places, which a moderator lets through.
    for i in range(14):
        uid = f"B{i:02d}" + "0" * 29
        play = forged_report(good_report, uid, [forged_score(template, f"Steady{i}", 2000 - 50 * i, 3000, changes=10)])
        probe.post_form({"Data2": signed_report(play)}, SWIFT_POST + SWIFT_QUERY)
        for result in (held_ids(probe, uid, SWIFT) if i < 3 else []):
            probe.admin("accept", str(result))
            expect(wait_for_board(probe, f"Steady{i}", game=SWIFT), f"Steady{i} accepted is not on the board")
    swift = "A5" + "0" * 30
    fast = forged_report(good_report, swift, [forged_score(template, "Swift", 1000, 90, changes=10)])
    status, _, page = probe.post_form({"Data2": signed_report(fast)}, SWIFT_POST + SWIFT_QUERY)
    rows = results_table(page) if status == 200 else []
    swift_board = [e["name"] for e in guard_board(probe, SWIFT)["entries"]]
    seen["far beyond per second, below the top places"] = (status, answer(rows), "Swift" in swift_board,
                                                           len(swift_board))
    swift_held = held_ids(probe, swift, SWIFT)
    for what, observed in seen.items():
        log(f"attack {what}: {observed}")
    for what, server, ids in (("hand-made report", probe, forger_held[:1]),
                              ("a name beyond the machine's", probe, kin_held[:1]),
                              ("a victim's packet, top place", main, victor_held[:1]),
                              ("an outlier", probe, swift_held[:1])):
        for result in ids:
            moderator[what] = server.admin("show", str(result))[1]
            log(f"moderator: admin show {result} ({what}):\n{moderator[what]}")

    status, verdict, board_top = seen["hand-made report"]
    expect(status == 200 and verdict.startswith("received, awaiting review") and "Forger" not in board_top and
           len(forger_held) == 1, f"the hand-made report: {seen['hand-made report']}")
    status, _, small, on_board, _ = seen["names of one machine"]
    expect(status == 422 and small == [200] * 4 and on_board <= 8,
           f"the names of one machine: {seen['names of one machine']}")
    expect(len(kin_held) >= 40 - 8, f"the machine's names held: {len(kin_held)} of 40")
    in_body, published, refused, status_real = seen["machine id from the board, forged flood"]
    expect(not in_body and not published and refused > 0 and status_real == 200,
           f"the victim of the forged flood: {seen['machine id from the board, forged flood']}")
    first_status, status, repost, verdict = seen["packet posted to another game first"]
    expect(first_status == 200 and status == 200 and not repost and verdict.startswith("received, awaiting review")
           and len(victor_held) == 1, f"the victim's packet: {seen['packet posted to another game first']}")
    status, verdict, on_board, shown = seen["far beyond per second, below the top places"]
    expect(status == 200 and verdict.startswith("received, awaiting review") and not on_board and shown == 14 and
           "outlier: " in moderator.get("an outlier", "") and "top: " not in moderator.get("an outlier", ""),
           f"the outlier: {seen['far beyond per second, below the top places']} {moderator.get('an outlier')}")
    for what, shown in moderator.items():
        expect("\nuid\t" in shown and "\nreview\tawaiting review\n" in shown, f"admin show of {what}: {shown}")

    # A moderator's acceptance: on the boards of both running servers at
    # once; a rejection keeps the forgery off them.
    expect(main.admin("accept", str(victor_held[0]), "his own")[0] == 0, "admin accept")
    expect(wait_for_board(main, "Victor") and (not shared or wait_for_board(probe, "Victor")),
           "an accepted result is not on the running servers' boards")
    expect(probe.admin("reject", str(forger_held[0]), "made by hand")[0] == 0, "admin reject")
    expect(not any(e["name"] == "Forger" for e in guard_board(probe)["entries"]), "a rejected result is on the board")
    log("attacks: each held off the public board; accept puts a result on the boards of "
        + ("both servers" if shared else "the running server"))
    return seen, moderator


def check_wine_post(main, packet):
    """The packet of HScoreDll.dll under Wine: its digest made with the
    Windows crypto API, its report of windows-1252 bytes."""
    query = "?krp=&referer2=hscoredll&event1=hscore_WinePages&event2=post"
    status, _, page = main.post_form({"Data2": packet}, "/scores/post" + query)
    rows = results_table(page) if status == 200 else []
    expect(status == 200 and rows and all(row[-1] == ["accepted"] for row in rows) and ["77"] in rows[0],
           f"the DLL's packet: {status} {rows or page[:300]}")
    board = main.get_json("/api/v1/games/WinePages/scores?mode=0")
    expect([entry["points"] for entry in board["entries"]] == [77], f"the DLL's board: {board}")
    log(f"the DLL's packet: {rows}")


def with_scores(xml, modes):
    """The report with one Score element for each mode of `modes`, each a
    copy of its first Score with that Level and points of its own."""
    first = re.search(rb"<Score>.*?</Score>", xml, re.S).group(0)
    scores = b"".join(re.sub(rb"<Points>[^<]*</Points>", f"<Points>{100 + n}</Points>".encode(),
                             re.sub(rb"<Level>[^<]*</Level>", f"<Level>{mode}</Level>".encode(), first))
                      for n, mode in enumerate(modes))
    return re.sub(rb"<Score>.*</Score>", lambda _: scores, xml, flags=re.S)


def check_errors(main, probe, good_report):
    """Each refused post: its status and page, and nothing stored."""
    def report_with_uid(uid, xml=good_report):
        return re.sub(rb"<UID>[^<]*</UID>", b"<UID>" + uid.encode() + b"</UID>", xml)

    uid_fmt = "E" + "0" * 28 + "{:03d}"
    board_before = probe.board(0)["total"]
    valid_b64 = base64.b64encode(zlib.compress(report_with_uid(uid_fmt.format(1)))).decode()
    huge = base64.b64encode(zlib.compress(b"<Data>" + b" " * (2 << 20) + b"</Data>", 9)).decode()
    cases = [
        # (what, server, form, path, status, title part)
        ("no Data2", probe, {"Other": "x"}, POST + QUERY, 400, "NO SCORE REPORT"),
        ("empty Data2", probe, {"Data2": ""}, POST + QUERY, 400, "NO SCORE REPORT"),
        ("malformed digest", probe, {"Data2": sign(valid_b64)[:32].lower() + valid_b64}, POST + QUERY, 400, "DAMAGED"),
        ("wrong digest", probe, {"Data2": "0" * 32 + valid_b64}, POST + QUERY, 403, "NOT SIGNED"),
        ("other salt", main, {"Data2": sign(valid_b64)}, POST + QUERY, 403, "NOT SIGNED"),
        ("not Base64", probe, {"Data2": sign("eJ*!" + valid_b64[4:])}, POST + QUERY, 400, "DAMAGED"),
        ("not zlib", probe, {"Data2": sign(base64.b64encode(b"plain text, not compressed").decode())}, POST + QUERY,
         400, "DAMAGED"),
        ("inflates past the limit", probe, {"Data2": sign(huge)}, POST + QUERY, 413, "TOO LARGE"),
        ("not XML", probe, {"Data2": signed_report(b"<Data><App>")}, POST + QUERY, 422, "NOT VALID"),
        ("not the report", probe, {"Data2": signed_report(b"<html><body>hello</body></html>")}, POST + QUERY, 422,
         "NOT VALID"),
        ("a report without scores", probe,
         {"Data2": signed_report(re.sub(rb"<Score>.*</Score>", b"", report_with_uid(uid_fmt.format(2)), flags=re.S))},
         POST + QUERY, 422, "NOT VALID"),
        # The game's table holds 10 ranks in each of its 3 modes (the
        # default ranks): a packet of more is refused whole.
        ("more results than the table holds", probe,
         {"Data2": signed_report(with_scores(report_with_uid(uid_fmt.format(3)), [0, 1, 2] * 10 + [1]))},
         POST + QUERY, 422, "NOT VALID"),
        ("more results of a mode than its ranks", probe,
         {"Data2": signed_report(with_scores(report_with_uid(uid_fmt.format(4)), [2] * 11))},
         POST + QUERY, 422, "NOT VALID"),
        ("unknown game", probe, {"Data2": sign(valid_b64)}, "/highscores/other-game/post" + QUERY, 404, "NOT FOUND"),
        ("event1 of another game", probe, {"Data2": sign(valid_b64)},
         POST + QUERY.replace("Star%20Miner", "Moon%20Miner"), 400, "UNKNOWN GAME"),
        ("no event1", probe, {"Data2": sign(valid_b64)}, POST, 400, "UNKNOWN GAME"),
    ]
    for what, server, form, path, status, title in cases:
        got, headers, page = server.post_form(form, path)
        expect(got == status, f"{what}: status {got}, expected {status}: {page[:400]!r}")
        expect(headers.get("Content-Type", "").startswith("text/html"), f"{what}: not a page")
        expect(title in title_of(page), f"{what}: page titled {title_of(page)!r}, expected {title!r}")
        log(f"error {what}: {got} {title_of(page)!r}")
    # Nothing of them is kept.
    for index in (1, 2, 3, 4):
        expect(not probe.player(uid_fmt.format(index))["results"], f"a refused post stored results (UID {index})")
    expect(probe.board(0)["total"] == board_before, f"a refused post changed the board: {probe.board(0)}")

    # A packet of as many results as the table holds is taken whole.
    status, _, page = probe.post_form(
        {"Data2": signed_report(with_scores(report_with_uid(uid_fmt.format(5)), [0, 1, 2] * 10))})
    expect(status == 200 and len(probe.player(uid_fmt.format(5))["results"]) == 30,
           f"a packet that fills the table: {status} {page[:300]!r}")

    # A browser's form of another content type is refused as such.
    got, _, _ = probe.request("POST", POST + QUERY, "Data2=x", {"Content-Type": "text/plain"})
    expect(got == 415, f"a text/plain body: {got}")
    # The packet the probe accepts is stored once.
    status, _, page = probe.post_form({"Data2": sign(valid_b64)})
    expect(status == 200, f"the probe's own packet: {status} {page[:300]!r}")
    expect(len(probe.player(uid_fmt.format(1))["results"]) == 2, "the probe's packet was not stored")


def check_limits(main, probe, good_report, beside):
    # Posts per UID: the limit is 4 a minute; the probe's packet above was one.
    uid = "F0000000000000000000000000000001"
    xml = re.sub(rb"<UID>[^<]*</UID>", b"<UID>" + uid.encode() + b"</UID>", good_report)
    statuses = [probe.post_form({"Data2": signed_report(xml.replace(b"<Points>", b"<Points>" + str(i).encode(), 1)
                                                        if i else xml)})[0] for i in range(5)]
    expect(statuses == [200, 200, 200, 200, 429], f"posts of one UID: {statuses}")
    expect(len(probe.player(uid)["results"]) == 4 * 2, "the post over the rate limit was stored")

    # A body over the limit is refused from its Content-Length, before it is
    # sent: the answer comes while the client still holds the body back. The
    # rest of the body that the client then sends is taken and dropped, and
    # the connection ends cleanly (no reset that could destroy the answer).
    with socket.create_connection(("127.0.0.1", main.port), timeout=10) as connection:
        connection.sendall((f"POST {POST}{QUERY} HTTP/1.1\r\nHost: x\r\n"
                            "Content-Type: application/x-www-form-urlencoded\r\n"
                            "Content-Length: 300000\r\n\r\nData2=").encode())
        answer = connection.recv(4096)
        connection.sendall(b"A" * (300000 - 6))
        connection.shutdown(socket.SHUT_WR)
        while connection.recv(4096):
            pass
    expect(answer.startswith(b"HTTP/1.1 413") and b"Content-Type: text/html" in answer,
           f"a body over the limit: {answer[:200]!r}")
    # A chunked body is cut off at the limit.
    with socket.create_connection(("127.0.0.1", main.port), timeout=10) as connection:
        connection.sendall((f"POST {POST}{QUERY} HTTP/1.1\r\nHost: x\r\n"
                            "Content-Type: application/x-www-form-urlencoded\r\n"
                            "Transfer-Encoding: chunked\r\n\r\n").encode())
        chunk = b"A" * 65536
        answer = b""
        for _ in range(6):
            try:
                connection.sendall(b"%x\r\n" % len(chunk) + chunk + b"\r\n")
            except OSError:
                break
        try:
            answer = connection.recv(4096)
        except OSError:
            pass
    expect(answer.startswith(b"HTTP/1.1 413"), f"a chunked body over the limit: {answer[:100]!r}")
    # A header over the limit.
    status, _, _ = main.request("GET", LIST, headers={"X-Long": "x" * 10000})
    expect(status == 431, f"a header over the limit: {status}")
    # A connection that sends nothing is closed at the header timeout.
    with socket.create_connection(("127.0.0.1", probe.port), timeout=PROBE_HEADER_TIMEOUT + 10) as silent:
        started = time.monotonic()
        while silent.recv(4096):
            pass
        waited = time.monotonic() - started
    expect(PROBE_HEADER_TIMEOUT - 1 < waited < PROBE_HEADER_TIMEOUT + 10, f"a silent connection closed after {waited:.1f} s")
    # A header that never ends is cut off at the header timeout.
    with socket.create_connection(("127.0.0.1", probe.port), timeout=PROBE_HEADER_TIMEOUT + 10) as slow:
        slow.sendall(b"GET " + LIST.encode() + b" HTTP/1.1\r\nHost: x\r\n")
        started = time.monotonic()
        while slow.recv(4096):
            pass
        waited = time.monotonic() - started
    expect(PROBE_HEADER_TIMEOUT - 1 < waited < PROBE_HEADER_TIMEOUT + 10, f"a slow header was cut after {waited:.1f} s")
    # Connections over the cap are closed at once, while those within it wait.
    held = [socket.create_connection(("127.0.0.1", probe.port), timeout=10) for _ in range(PROBE_CONNECTIONS)]
    try:
        time.sleep(0.3)
        with socket.create_connection(("127.0.0.1", probe.port), timeout=PROBE_HEADER_TIMEOUT - 1) as extra:
            try:
                closed = extra.recv(4096) == b""
            except ConnectionResetError:
                closed = True
        expect(closed, "a connection over the cap was kept open")
    finally:
        for connection in held:
            connection.close()
    time.sleep(0.3)
    expect(probe.request("GET", LIST)[0] == 200, "the probe after the connection cap")
    # Posts per client address, counted before the packet is read.
    limited_database = beside if "://" in beside else os.path.join(os.path.dirname(beside), "limited.sqlite3")
    limited = Server(main.binary, main.folder, "limited",
                     re.sub(r'(?m)^database = .*$', f'database = "{limited_database}"',
                            main_config_with(main, "posts_per_minute_per_address = 1000",
                                             "posts_per_minute_per_address = 3")), GAME, POST + QUERY)
    limited.start()
    try:
        statuses = [limited.post_form({"Data2": "0" * 40})[0] for _ in range(4)]
        expect(statuses == [403, 403, 403, 429], f"posts of one address: {statuses}")
        status, headers, page = limited.post_form({"Data2": "0" * 40})
        expect(status == 429 and headers.get("Retry-After") == "60" and "TOO MANY POSTS" in title_of(page),
               f"the answer over the limit: {status} {headers}")
    finally:
        limited.stop()
    log("limits: 429 per UID and per address, 413 before the body, chunked 413, 431, header timeout, connection cap")


def check_pages_and_metrics(main):
    status, headers, page = main.request("GET", LIST + "?krp=D-4711&referer2=hscoredll&event1=hscore_Star%20Miner"
                                                      "&event2=look_game")
    expect(status == 200 and headers["Content-Type"].startswith("text/html"), f"the list page: {status}")
    for needed in (b"Carol", b"5000", b"Alice", b"4200", b"Bob", b"3100", b">Easy<", b">Normal<", b">Hard<",
                   html.escape(SPECIAL_NAME).replace("&#x27;", "&#39;").encode()):
        expect(needed in page, f"the list page lacks {needed!r}")
    expect(b"Mallory" not in page, "the flagged result is on the list page")
    expect(SPECIAL_NAME.encode() not in page, "the special name reached the list page unescaped")
    status, _, _ = main.request("GET", LIST + "?event2=look_game_empty&period=day&page=1")
    expect(status == 200, f"the list page of today: {status}")
    for image in os.listdir(os.path.join(HERE, "..", "..", "..", "KRHSImages")):
        status, headers, body = main.request("GET", "/KRHSImages/" + image)
        with open(os.path.join(HERE, "..", "..", "..", "KRHSImages", image), "rb") as source:
            expect(status == 200 and body == source.read(), f"image {image}: {status}")
        expect(headers["Content-Type"].startswith("image/"), f"image {image}: {headers['Content-Type']}")
    expect(main.admin_request("GET", "/healthz")[0] == 200, "healthz")
    expect(main.admin_request("GET", "/readyz")[0] == 200, "readyz")
    # What is not the players' is on the admin listener only.
    for path in ("/metrics", "/healthz", "/readyz"):
        expect(main.request("GET", path)[0] == 404, f"the players' listener answers {path}")
    status, _, metrics = main.admin_request("GET", "/metrics")
    text = metrics.decode()
    for needed in ('hscore_build_info{version="','hscore_http_requests_total{route="post",status="200"}',
                   'hscore_http_requests_total{route="list",status="200"}',
                   'hscore_http_requests_total{route="image",status="200"}',
                   'hscore_http_requests_total{route="refused",status="413"}',
                   'hscore_verdicts_total{verdict="accepted",reason="none"}',
                   'hscore_verdicts_total{verdict="flagged",reason="build"}',
                   'hscore_packets_refused_total{error="digest_mismatch"}',
                   "hscore_http_request_duration_seconds_bucket{le=\"+Inf\"}",
                   "hscore_database_errors_total 0"):
        expect(needed in text, f"the metrics lack {needed}:\n{text}")
    commits = re.search(r"^hscore_store_commits_total (\d+)$", text, re.M)
    committed = re.search(r"^hscore_store_committed_posts_total (\d+)$", text, re.M)
    expect(commits and committed and 1 <= int(commits[1]) <= int(committed[1]),
           f"the metrics count no commits of the posts:\n{text}")
    status, _, body = main.request("GET", f"/api/v1/games/{urllib.parse.quote(GAME)}/scores?period=year")
    expect(status == 400 and json.loads(body)["error"] == "bad_period", f"a bad period: {status} {body!r}")
    status, _, body = main.request("GET", "/api/v1/games/Moon%20Miner/scores")
    expect(status == 404 and json.loads(body)["error"] == "unknown_game", f"an unknown game: {status}")
    log("pages, images, healthz, metrics and JSON errors")


def check_log(server, packets):
    text = server.text()
    lines = [line for line in text.splitlines() if re.match(r"\d{4}-\d\d-\d\dT", line)]
    expect(any(" POST " + POST + " 200 post " in line for line in lines) or not packets,
           "no log line of a post")
    # The list page, answered from the boards in memory on an I/O thread, is logged as the others.
    expect(any(" GET " + LIST + " 200 list " in line for line in lines) or not packets,
           "no log line of the list page")
    for packet in packets:
        expect(packet[:32] not in text and packet[32:80] not in text, "a packet reached the log")
    expect(PROBE_SALT not in text, "the salt reached the log")
    expect(PLAYER_SECRET not in text, "the player ids' secret reached the log")
    expect("krp=" not in text, "a query reached the log")
    # The rules of the results held or refused are the log's (the player's
    # page has plain words): the unknown build of packet d, the top places.
    if packets:
        expect(any(" POST " + POST + " 200 post " in line and "_rules_build" in line for line in lines),
               "no log line names the rule of the flagged result")
        expect(any(" POST " + GUARD_POST + " 200 post " in line and "_rules_top" in line for line in lines),
               "no log line names the hold of a top place")


def check_realtime(server):
    """A server with io_threads_realtime says once whether its I/O threads
    got the real-time policy (root has the right), and serves either way."""
    text = server.text()
    granted = text.count("the I/O threads run under the real-time policy")
    refused = text.count("the I/O threads run at the normal priority")
    expect(granted + refused == 1, f"{server.name}: not one line on io_threads_realtime ({granted} + {refused})")
    if os.geteuid() == 0:
        expect(granted == 1, f"{server.name}: root was refused the real-time policy")
    log(f"{server.name}: io_threads_realtime {'granted' if granted else 'refused, served at the normal priority'}")


def check_admin(main, uids, flagged):
    status, out, err = main.admin("list-flagged")
    expect(status == 0 and "Mallory" in out and "build" in out, f"admin list-flagged: {status} {out} {err}")
    expect(main.admin("unhide", str(flagged))[0] == 0, "admin unhide")
    expect(main.admin("ban", uids["b"], "test")[0] == 0, "admin ban")
    main.start()
    try:
        names = [name for name, _ in board_names(main, 0)]
        expect("Mallory" in names and "Carol" not in names, f"after unhide and ban: {names}")
        status, _, page = main.post_form({"Data2": "x" * 10})  # still answers errors after a restart
        expect(status == 400, f"after a restart: {status}")
    finally:
        main.stop()
    expect(main.admin("unban", uids["b"])[0] == 0, "admin unban")
    expect(main.admin("hide", "999999")[0] == 1, "admin hide of an unknown result")
    expect(main.admin("frobnicate")[0] == 2, "an unknown admin command")
    log("admin: list-flagged, unhide, ban, unban")


def check_bad_config(server, scratch):
    bad = os.path.join(scratch, "bad.toml")
    with open(bad, "w") as out:
        out.write('listen = "127.0.0.1:0"\n[limits]\nbody_bytes = "big"\n')
    done = subprocess.run([server, "--config", bad], capture_output=True, text=True, timeout=30)
    expect(done.returncode == 2, f"a bad configuration exited with {done.returncode}")
    lines = done.stderr.strip().splitlines()
    expect(len(lines) == 1 and bad in lines[0] and "limits.body_bytes" in lines[0],
           f"a bad configuration said: {done.stderr!r}")
    log("bad configuration: " + lines[0])


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--server", required=True)
    parser.add_argument("--host", required=True)
    parser.add_argument("--demo", required=True)
    parser.add_argument("--glb-cfg-path", required=True)
    parser.add_argument("--scratch", required=True)
    parser.add_argument("--salt-file", required=True, help="the build's salt (its first line)")
    parser.add_argument("--postgres-url-file", help="the scratch PostgreSQL server's URL file")
    parser.add_argument("--wine-page", help="the send page of the DLL that the Wine test wine.pages keeps")
    args = parser.parse_args()
    try:
        return run(args)
    except (ServerFailure, subprocess.SubprocessError, OSError, ValueError, KeyError) as problem:
        log(f"FAIL: {problem}")
        return 1


if __name__ == "__main__":
    sys.exit(main())
