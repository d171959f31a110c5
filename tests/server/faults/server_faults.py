#!/usr/bin/env python3
"""hscore-server under faults, on loopback only, every loop bounded in count
and time:

  instances N[,N...]  N servers on their own ports share one PostgreSQL; each
                      packet is posted to two or three of them at once; then
                      a machine is banned and every instance serves the
                      boards of an instance started after it
  kills ENGINE N      the server is killed with SIGKILL N times under load
                      and started again (ENGINE sqlite or postgres)
  outage N            PostgreSQL is stopped and started again N times under
                      load, the server left running
  freeze N            PostgreSQL's processes are stopped (SIGSTOP) and
                      continued N times under load: they keep the
                      connections but answer nothing
  full-disk N         SQLite on a small file system that fills up under
                      load, then gets its space back, N times
  wal N               SQLite under N seconds of posts (more until they wrote
                      four times the limit): its write-ahead log never
                      grows past the limit set (2 MiB)

After each: every packet answered 2xx is stored exactly once, and no packet
is stored without all of its scores (as results or rejections).

The packets are the library's own report (hscore_host), given a UID of its
own per packet and signed with the test's salt. A scratch PostgreSQL cluster
of its own (postgres_scratch.sh) serves the PostgreSQL runs, since the
outage stops it.

Exit status: 0 passed, 1 failed, 64 usage, 77 skipped (no root for a mount).
"""

import argparse
import base64
import datetime
import hashlib
import os
import random
import re
import shutil
import signal
import sqlite3
import subprocess
import sys
import threading
import time
import http.client
import urllib.parse
import xml.etree.ElementTree as ElementTree
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "browser"))
sys.path.insert(0, os.path.join(HERE, "..", "system"))
from browser_pages import Player  # noqa: E402
from score_server import NO_REVIEW, Server, ServerFailure, expect, log  # noqa: E402

GAME = "Fault Miner"
LIST = "/highscores/fault-miner"
POST = "/highscores/fault-miner/post?event1=hscore_Fault%20Miner&event2=post"
MODES = ["Easy", "Normal", "Hard"]
SALT = "Fault-Salt"
PG_SCRATCH = os.path.join(HERE, "..", "postgres", "postgres_scratch.sh")
LOAD_THREADS = 8
# How long the instances may take to show one another's packets on their
# boards: a moment, or seconds in the sanitizer build on a busy machine (the
# wait ends as soon as they agree; boards that never agree fail it all the
# same, with their totals).
FOLLOW_SECONDS = 20


# ---------------------------------------------------------------- packets

class Packets:
    """Distinct signed packets made from one report of the library."""

    def __init__(self, report_xml):
        self.report = report_xml
        self.scores = len(ElementTree.fromstring(report_xml).findall("Score"))
        score = ElementTree.fromstring(report_xml).find("Score")
        self.release = tuple(int(score.findtext(key)) for key in ("REx", "RDl", "RIn"))
        self.count = 0
        self.lock = threading.Lock()

    def next(self, tag):
        """(uid, packet) of a packet no one made before in this run."""
        with self.lock:
            self.count += 1
            index = self.count
        uid = f"{tag:02X}{index:030X}"
        xml = re.sub(rb"<UID>[^<]*</UID>", b"<UID>" + uid.encode() + b"</UID>", self.report)
        body = base64.b64encode(zlib.compress(xml)).decode()
        return uid, hashlib.md5(SALT.encode() + body.encode()).hexdigest().upper() + body


class DistinctPlays(Packets):
    """Packets whose scores are each a play of its own, so that none is a
    copy of another's play: each score's points raised by the packet's
    number (with the one change of its PStat that makes them) and a time
    stamp of its own."""

    def next(self, tag):
        uid, _ = super().next(tag)
        index = int(uid[2:], 16)
        position = iter(range(len(self.report)))

        def score(match):
            text = match.group(0).decode()
            points = int(re.search(r"<Points>(-?\d+)</Points>", text).group(1))
            stamp = datetime.datetime(2026, 1, 1) + datetime.timedelta(seconds=index * 10 + next(position))
            text = text.replace(f"<Points>{points}</Points>", f"<Points>{points + index}</Points>")
            text = re.sub(rf"(<PStat[^>]*>){points}:1;", rf"\g<1>{points + index}:1;", text)
            return re.sub(r"<TStamp>[^<]*</TStamp>", stamp.strftime("<TStamp>%y:%m:%d:%H:%M:%S</TStamp>"),
                          text).encode()

        xml = re.sub(rb"<UID>[^<]*</UID>", b"<UID>" + uid.encode() + b"</UID>", self.report)
        xml = re.sub(rb"<Score>.*?</Score>", score, xml, flags=re.S)
        body = base64.b64encode(zlib.compress(xml)).decode()
        return uid, hashlib.md5(SALT.encode() + body.encode()).hexdigest().upper() + body


def library_report(args, scratch):
    machine = Player(os.path.join(scratch, "machine"), args.demo, args.host, args.glb_cfg_path)
    _, url = machine.run([machine.host, machine.library, "init", "5", "3", "Nobody",
                          "new", "run-1", "3", "0", "score-set", "4200", "end", "name-set", "0", "Alice", "0",
                          "new", "run-2", "3", "1", "score-set", "3100", "end", "name-set", "0", "Bob", "1",
                          "send"])
    with open(urllib.parse.unquote(urllib.parse.urlsplit(url).path), encoding="windows-1252") as page:
        match = re.search(r'name="Data2" value="([^"]*)"', page.read())
    expect(match, "the send page has no Data2 field")
    return zlib.decompress(base64.b64decode(match.group(1)[32:]))


def config_text(database, release, extra="", storage=""):
    rex, rdl, rin = release
    return f"""listen = "127.0.0.1:0"
database = "{database}"
salt = "{SALT}"
{extra}
[limits]
posts_per_minute_per_uid = 1000
posts_per_minute_per_address = 1000000
[[games]]
name = "{GAME}"
list_path = "{LIST}"
post_path = "{POST.split('?')[0]}"
modes = {MODES!r}
{NO_REVIEW}[games.weighing]
min_play_tenths = 0
max_same_interval_percent = 0
max_idle_seconds = 3600
[[games.releases]]
name = "host"
exe = {rex}
library = {rdl}
settings = {rin}
[storage]
{storage}
""".replace("'", '"')


def exchange(port, method, path, body=None, headers=None, timeout=15):
    """(status, headers, body) of one request, or None when no answer came."""
    try:
        connection = http.client.HTTPConnection("127.0.0.1", port, timeout=timeout)
        try:
            connection.request(method, path, body, headers or {})
            response = connection.getresponse()
            return response.status, dict(response.getheaders()), response.read()
        finally:
            connection.close()
    except (OSError, http.client.HTTPException):
        return None


def post_answer(port, packet, timeout=15):
    return exchange(port, "POST", POST, urllib.parse.urlencode({"Data2": packet}),
                    {"Content-Type": "application/x-www-form-urlencoded"}, timeout)


def results_of(page):
    """The answer page's results as (name, mode, points, verdict) texts, the
    rank left out: it moves with the posts of others."""
    table = re.search(rb'<table[^>]*id="results">(.*?)</table>', page or b"", re.S)
    if not table:
        return None
    rows = re.findall(rb"<tr[^>]*>(.*?)</tr>", table.group(1), re.S)[1:]
    cells = [[" ".join(re.sub(rb"<[^>]+>", b" ", cell).decode().split())
              for cell in re.findall(rb"<td[^>]*>(.*?)</td>", row, re.S)] for row in rows]
    return [tuple(row[:3] + row[4:]) for row in cells]


def post(port, packet):
    """The status of one post, or None when no answer came."""
    answer = post_answer(port, packet)
    return answer[0] if answer else None


def status_of(port, path):
    answer = exchange(port, "GET", path, timeout=5)
    return answer[0] if answer else None


class Load:
    """Threads that post new packets to the ports `ports()` names until
    stopped; a packet that got no answer is posted once more, as a player
    would. Every answer is kept with the time its post was sent."""

    def __init__(self, packets, ports, tag, threads=LOAD_THREADS):
        self.packets, self.ports, self.tag = packets, ports, tag
        self.answers = []  # (time sent, uid, status)
        self.lock = threading.Lock()
        self.stopping = threading.Event()
        self.threads = [threading.Thread(target=self.run, daemon=True) for _ in range(threads)]

    def run(self):
        while not self.stopping.is_set():
            uid, packet = self.packets.next(self.tag)
            for _ in range(2):
                sent = time.monotonic()
                status = post(random.choice(self.ports()), packet)
                with self.lock:
                    self.answers.append((sent, uid, status))
                if status is not None or self.stopping.is_set():
                    break
                time.sleep(0.02)

    def __enter__(self):
        for thread in self.threads:
            thread.start()
        return self

    def __exit__(self, *_):
        self.stopping.set()
        for thread in self.threads:
            thread.join(timeout=30)

    def acknowledged(self):
        with self.lock:
            return {uid for _, uid, status in self.answers if status is not None and 200 <= status < 300}

    def statuses(self, since=0.0, until=float("inf")):
        with self.lock:
            return [status for moment, _, status in self.answers if since <= moment <= until]


# ---------------------------------------------------------------- the database

class Database:
    """The store read directly: per packet (by UID) its rows, and the
    scores kept for it."""

    def __init__(self, sqlite_path=None, pg_dir=None):
        self.sqlite_path, self.pg_dir = sqlite_path, pg_dir

    QUERY = ("SELECT p.uid, COUNT(*) OVER (PARTITION BY p.uid),"
             " (SELECT COUNT(*) FROM results r WHERE r.packet_id = p.id)"
             " + (SELECT COUNT(*) FROM rejections j WHERE j.packet_id = p.id) FROM packets p")

    def packets(self):
        if self.sqlite_path:
            with sqlite3.connect(f"file:{self.sqlite_path}?mode=ro", uri=True, timeout=30) as db:
                return [(uid, int(copies), int(scores)) for uid, copies, scores in db.execute(self.QUERY)]
        with open(os.path.join(self.pg_dir, "port")) as text:
            port = text.read().strip()
        done = subprocess.run(["psql", "-h", "127.0.0.1", "-p", port, "-U", "hscore-test", "-d", "hscore",
                               "-At", "-F", " ", "-c", self.QUERY], capture_output=True, text=True, timeout=60)
        expect(done.returncode == 0, f"psql: {done.stderr}")
        return [(uid, int(copies), int(scores)) for uid, copies, scores in
                (line.split() for line in done.stdout.splitlines() if line)]

    def check(self, acknowledged, scores, what):
        """Every acknowledged packet once, every stored packet whole."""
        rows = self.packets()
        stored = {uid for uid, _, _ in rows}
        lost = acknowledged - stored
        expect(not lost, f"{what}: {len(lost)} acknowledged packets are not stored, e.g. {sorted(lost)[:3]}")
        twice = {uid for uid, copies, _ in rows if copies != 1}
        expect(not twice, f"{what}: packets stored more than once: {sorted(twice)[:3]}")
        partial = [(uid, count) for uid, _, count in rows if count != scores]
        expect(not partial, f"{what}: packets stored without all their {scores} scores: {partial[:3]}")
        log(f"{what}: {len(acknowledged)} acknowledged, {len(rows)} stored, all whole, none lost, none twice")
        return len(rows)


class Postgres:
    def __init__(self, folder):
        self.folder = folder

    def run(self, action, *more):
        done = subprocess.run(["bash", PG_SCRATCH, action, self.folder, *more], capture_output=True, text=True,
                              timeout=120)
        expect(done.returncode == 0, f"postgres_scratch.sh {action}: {done.stderr}")
        return done.stdout.strip()

    def __enter__(self):
        self.url = self.run("start")
        return self

    def __exit__(self, *_):
        self.run("stop")


def kill(server):
    server.process.send_signal(signal.SIGKILL)
    server.process.wait()
    server.log_file.close()


def wait_for(condition, seconds, what, detail=None):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if condition():
            return
        time.sleep(0.05)
    raise ServerFailure(f"{what} within {seconds} s{detail() if detail else ''}")


def wait_recovered(server, load, since):
    """/readyz and posts are 200 again, by themselves."""
    wait_for(lambda: status_of(server.admin_port, "/readyz") == 200, 20, "/readyz recovers")
    wait_for(lambda: load.statuses(since).count(200) > 0, 20, "posts are answered 200 again")


def expect_causes_logged(server, cause):
    """Every database_error of the log names its cause; some name `cause`."""
    lines = [line for line in server.text().splitlines() if " database_error" in line]
    expect(lines, f"{server.name}: no database_error in the log")
    without = [line for line in lines if ' cause="' not in line]
    expect(not without, f"{server.name}: database errors logged without their cause: {without[:2]}")
    expect(any(cause in line for line in lines), f"{server.name}: no database_error names {cause!r}: {lines[:2]}")


def expect_only_200_and_503(load, what):
    other = sorted({status for status in load.statuses() if status not in (200, 503)}, key=str)
    expect(not other, f"posts answered {other} around the {what}")


def expect_kept_running(server, pid, load, what):
    expect(server.process.poll() is None and server.process.pid == pid, "the server did not keep running")
    expect_only_200_and_503(load, what)


def boards(server):
    """Each mode's board: its first hundred entries and its total."""
    return [server.board(mode) for mode in range(len(MODES))]


def board_totals(servers):
    """What a failed wait for agreeing boards says: each server's totals, and
    the first entries in which a board differs from the first server's."""
    first = boards(servers[0])
    said = [f"{server.name} {[board['total'] for board in boards(server)]}" for server in servers]
    for server in servers[1:]:
        for mode, (mine, theirs) in enumerate(zip(boards(server), first)):
            differ = [(a, b) for a, b in zip(mine["entries"], theirs["entries"]) if a != b]
            if differ or mine != theirs:
                said.append(f"{server.name} mode {mode}: {differ[:2] or 'besides the entries'}")
    return "; " + ", ".join(said)


# ---------------------------------------------------------------- the runs

def run_instances(args, packets, scratch, counts):
    with Postgres(os.path.join(scratch, "pg")) as pg:
        database = Database(pg_dir=pg.folder)
        acknowledged = set()
        on_boards = []
        for round_index, count in enumerate(counts):
            servers = [Server(args.server, os.path.join(scratch, "servers"), f"instance-{round_index}-{i}",
                              config_text(pg.url, packets.release), GAME) for i in range(count)]
            try:
                # Started together: on the new database they race to migrate it.
                failures = []

                def start(server):
                    try:
                        server.start()
                    except ServerFailure as failure:
                        failures.append(failure)

                starters = [threading.Thread(target=start, args=(server,)) for server in servers]
                for starter in starters:
                    starter.start()
                for starter in starters:
                    starter.join()
                expect(not failures, f"{count} instances: {failures[:1]}")
                answers, lock = [], threading.Lock()

                def post_twice():
                    # Each packet goes to two or three instances at the same moment.
                    for _ in range(args.packets // LOAD_THREADS):
                        uid, packet = packets.next(0x40 + round_index)
                        chosen = random.sample(servers, min(3, count))
                        got = [None] * len(chosen)
                        senders = [threading.Thread(
                            target=lambda i=i: got.__setitem__(i, post_answer(chosen[i].port, packet)))
                            for i in range(len(chosen))]
                        for sender in senders:
                            sender.start()
                        for sender in senders:
                            sender.join()
                        with lock:
                            answers.append((uid, [answer and answer[0] for answer in got],
                                            [answer and results_of(answer[2]) for answer in got]))

                workers = [threading.Thread(target=post_twice) for _ in range(LOAD_THREADS)]
                for worker in workers:
                    worker.start()
                for worker in workers:
                    worker.join()
                bad = [(uid, got) for uid, got, _ in answers if set(got) != {200}]
                expect(not bad, f"{count} instances: posts not answered 200 by all: {bad[:5]}")
                # The instance that kept the packet and those that found it kept
                # answer with the same results.
                differ = [(uid, results) for uid, _, results in answers
                          if not results[0] or len(results[0]) != packets.scores or
                          any(other != results[0] for other in results[1:])]
                expect(not differ, f"{count} instances: answers to one packet differ: {differ[:2]}")
                acknowledged |= {uid for uid, _, _ in answers}
                database.check(acknowledged, packets.scores, f"{count} instances, {len(answers)} packets posted to {min(3, count)} at once")
                # An instance loads the others' packets shortly after their
                # commit (their notices are gathered for a moment): the boards
                # must agree soon, not at once.
                wait_for(lambda: all(boards(server) == boards(servers[0]) for server in servers[1:]), FOLLOW_SECONDS,
                         f"{count} instances: every instance serves the boards of {servers[0].name}",
                         lambda: board_totals(servers))
                first = boards(servers[0])
                expect(all(board["total"] for board in first[:2]),
                       f"{count} instances: a board of Easy or Normal is empty: {[board['total'] for board in first]}")
                log(f"{count} instances serve the same boards ({', '.join(str(board['total']) for board in first)} players)")
                # The boards each instance followed (by the others' notices,
                # and by the packets it lacked when another started) are
                # those that an instance loads from the database now, after a
                # machine's ban by the admin command too.
                # A machine with a result on the boards (its answer "accepted":
                # a later round's packets repeat the plays kept, held as copies).
                on_boards += [uid for uid, _, results in answers
                              if any(row[-1].startswith("accepted") for row in results[0])]
                expect(on_boards, f"{count} instances: no result accepted")
                banned = on_boards[-1]
                before_ban = boards(servers[0])
                status, _, err = servers[0].admin("ban", banned, "fault test")
                expect(status == 0, f"{count} instances: admin ban: {status} {err!r}")
                fresh = Server(args.server, os.path.join(scratch, "servers"), f"instance-{round_index}-fresh",
                               config_text(pg.url, packets.release), GAME)
                fresh.start()
                try:
                    wait_for(lambda: all(boards(server) == boards(fresh) for server in servers), FOLLOW_SECONDS,
                             f"{count} instances: every instance serves the boards of one started after the ban",
                             lambda: board_totals([fresh, *servers]))
                finally:
                    fresh.stop()
                expect(boards(servers[0]) != before_ban, f"{count} instances: the ban changed no board")
                status, _, err = servers[0].admin("unban", banned)
                expect(status == 0, f"{count} instances: admin unban: {status} {err!r}")
                log(f"{count} instances serve the boards of an instance started after a ban")
            finally:
                for server in servers:
                    server.stop()
            expect(all(server.process.returncode == 0 for server in servers), "an instance did not stop cleanly")


def run_kills(args, packets, scratch, engine, kills):
    def body(url, database):
        server = Server(args.server, os.path.join(scratch, "server"), "killed", config_text(url, packets.release), GAME)
        server.start()
        current = [server.port]
        rng = random.Random(args.seed)
        with Load(packets, lambda: current, 0x10) as load:
            for index in range(kills):
                time.sleep(rng.uniform(0.02, 0.4))
                kill(server)
                server.start()
                current[0] = server.port
            time.sleep(0.3)
        stored = sum(1 for status in load.statuses() if status == 200)
        expect(stored > 0, "no post was answered under the kills")
        server.stop()
        unanswered = sum(1 for status in load.statuses() if status is None)
        other = sorted({status for status in load.statuses() if status not in (None, 200)})
        expect(not other, f"posts answered {other} under the kills")
        log(f"{kills} kills: {stored} posts answered 200, {unanswered} cut off by a kill")
        database.check(load.acknowledged(), packets.scores, f"after {kills} kills on {engine}")

    if engine == "postgres":
        with Postgres(os.path.join(scratch, "pg")) as pg:
            body(pg.url, Database(pg_dir=pg.folder))
    else:
        path = os.path.join(scratch, "data", "scores.sqlite3")
        os.makedirs(os.path.dirname(path))
        body(path, Database(sqlite_path=path))


def run_outage(args, packets, scratch, outages):
    with Postgres(os.path.join(scratch, "pg")) as pg:
        server = Server(args.server, os.path.join(scratch, "server"), "outage", config_text(pg.url, packets.release),
                        GAME)
        server.start()
        pid = server.process.pid
        try:
            with Load(packets, lambda: [server.port], 0x20) as load:
                for index in range(outages):
                    wait_for(lambda: load.statuses(time.monotonic() - 0.3).count(200) > 0, 15,
                             "posts are answered 200 before the outage")
                    # Shut down in order, or at once as if it crashed.
                    how = ("fast", "immediate")[index % 2]
                    pg.run("pause", how)
                    down_since = time.monotonic()
                    time.sleep(0.3)
                    expect(status_of(server.admin_port, "/readyz") == 503, "/readyz does not fail while the database is down")
                    expect(status_of(server.admin_port, "/healthz") == 200, "/healthz fails while the server runs")
                    # Each answer of the database's absence asks to come back soon.
                    for what, answer in (("the list page", exchange(server.port, "GET", LIST)),
                                         ("the JSON board", exchange(server.port, "GET", "/api/v1/games/Fault%20Miner/scores")),
                                         ("a post", post_answer(server.port, packets.next(0x21)[1]))):
                        expect(answer and answer[0] == 503 and answer[1].get("Retry-After") == "10",
                               f"{what} while the database is down: {answer and answer[:2]}")
                    time.sleep(0.7)
                    down_until = time.monotonic()
                    during = load.statuses(down_since, down_until - 0.1)
                    expect(during and set(during) == {503},
                           f"posts while the database is down: {sorted(set(map(str, during)))} ({len(during)})")
                    pg.run("resume")
                    up = time.monotonic()
                    wait_recovered(server, load, up)
                    log(f"outage {index + 1} ({how}): {len(during)} posts answered 503, readyz 503, "
                        f"back {time.monotonic() - up:.2f} s after the database")
            expect_kept_running(server, pid, load, "outages")
            expect_causes_logged(server, "PostgreSQL")
        finally:
            server.stop()
        expect(server.process.returncode == 0, f"the server exited with {server.process.returncode}")
        Database(pg_dir=pg.folder).check(load.acknowledged(), packets.scores, f"after {outages} outages")


FREEZE_TIMEOUT_MS = 1000


def run_freeze(args, packets, scratch, freezes):
    with Postgres(os.path.join(scratch, "pg")) as pg:
        server = Server(args.server, os.path.join(scratch, "server"), "frozen",
                        config_text(pg.url, packets.release, storage=f"database_timeout_ms = {FREEZE_TIMEOUT_MS}"),
                        GAME)
        server.start()
        pid = server.process.pid
        with open(os.path.join(pg.folder, "datadir")) as text:
            data = text.read().strip()

        def cluster():
            # The postmaster (of this test's own cluster) and its children.
            with open(os.path.join(data, "postmaster.pid")) as text:
                postmaster = int(text.readline())
            children = []
            for entry in os.listdir("/proc"):
                try:
                    with open(f"/proc/{entry}/stat") as text:
                        # pid (comm) state ppid ...: the name may hold spaces.
                        if entry.isdigit() and int(text.read().rsplit(")", 1)[1].split()[1]) == postmaster:
                            children.append(int(entry))
                except (OSError, IndexError, ValueError):
                    pass
            return [postmaster] + children

        frozen = []
        try:
            with Load(packets, lambda: [server.port], 0x50) as load:
                for index in range(freezes):
                    wait_for(lambda: load.statuses(time.monotonic() - 0.3).count(200) > 0, 15,
                             "posts are answered 200 before the freeze")
                    frozen = cluster()
                    for process in frozen:
                        os.kill(process, signal.SIGSTOP)
                    since = time.monotonic()
                    # Within a few rounds of the timeout and a reconnection's 2 s
                    # (a request may queue behind the writer's or a reader's
                    # round); without a timeout they would wait for as long as
                    # the database is frozen.
                    bound = 3 * (FREEZE_TIMEOUT_MS / 1000 + 2) + 1
                    for what, ask in (("/readyz", lambda: exchange(server.admin_port, "GET", "/readyz", timeout=bound)),
                                      ("a post", lambda: post_answer(server.port, packets.next(0x51)[1], bound))):
                        asked = time.monotonic()
                        answer = ask()
                        expect(answer and answer[0] == 503, f"{what} while the database is frozen: "
                                                            f"{answer[:2] if answer else 'no answer'} after "
                                                            f"{time.monotonic() - asked:.1f} s")
                    waited = time.monotonic() - since
                    for process in frozen:
                        os.kill(process, signal.SIGCONT)
                    frozen = []
                    back = time.monotonic()
                    wait_recovered(server, load, back)
                    log(f"freeze {index + 1}: readyz and a post 503 within {waited:.1f} s; "
                        f"back {time.monotonic() - back:.2f} s after")
            expect_kept_running(server, pid, load, "freezes")
        finally:
            for process in frozen:
                os.kill(process, signal.SIGCONT)
            server.stop()
        expect(server.process.returncode == 0, f"the server exited with {server.process.returncode}")
        Database(pg_dir=pg.folder).check(load.acknowledged(), packets.scores, f"after {freezes} freezes")


def run_full_disk(args, packets, scratch, cycles):
    if os.geteuid() != 0:
        log("SKIP: mounting a small file system needs root")
        return 77
    mount = os.path.join(scratch, "small-fs")
    os.makedirs(mount)
    subprocess.run(["mount", "-t", "tmpfs", "-o", "size=16m,mode=0755", "tmpfs", mount], check=True)
    try:
        path = os.path.join(mount, "scores.sqlite3")
        server = Server(args.server, os.path.join(scratch, "server"), "full", config_text(path, packets.release), GAME)
        server.start()
        fitted_late = set()  # the probe's posts answered 200 on the full disk
        try:
            with Load(packets, lambda: [server.port], 0x30) as load:
                for index in range(cycles):
                    started = time.monotonic()
                    wait_for(lambda: load.statuses(started).count(200) >= 20, 20, "posts are answered 200")
                    # The disk fills while posts are written.
                    filler = os.path.join(mount, "filler")
                    with open(filler, "wb", buffering=0) as out:
                        try:
                            while out.write(b"\0" * 65536):
                                pass
                        except OSError:
                            pass
                    full = time.monotonic()
                    # Pages free in the file and its journal may take a few more.
                    wait_for(lambda: load.statuses(time.monotonic() - 0.3).count(503) > 5 and
                             503 in load.statuses(time.monotonic() - 0.05), 20, "posts are answered 503 on the full disk")
                    # A checkpoint can free pages inside the files, so that a
                    # post may still fit now and then: it is then kept like
                    # any other (checked below), and the next ones are refused.
                    for _ in range(5):
                        uid, packet = packets.next(0x31)
                        answer = post_answer(server.port, packet)
                        if not (answer and answer[0] == 200):
                            break
                        fitted_late.add(uid)
                    expect(answer and answer[0] == 503 and answer[1].get("Retry-After") == "10",
                           f"a post on the full disk: {answer and answer[:2]}")
                    expect(status_of(server.port, LIST) == 200, "the list page is not served on the full disk")
                    # Not ready while the posts cannot be stored (its probe
                    # may fit now and then, as a post may).
                    wait_for(lambda: status_of(server.admin_port, "/readyz") == 503, 10, "/readyz fails on the full disk")
                    fitted = load.statuses(full, time.monotonic() - 0.5).count(200)
                    os.remove(filler)
                    back = time.monotonic()
                    wait_for(lambda: load.statuses(back).count(200) > 0, 20, "posts are answered 200 with space again")
                    wait_for(lambda: status_of(server.admin_port, "/readyz") == 200, 20, "/readyz with space again")
                    log(f"full disk {index + 1}: {fitted} more posts fitted, then 503"
                        f"{f' ({len(fitted_late)} of the probe in all)' if fitted_late else ''}; 200 again "
                        f"{time.monotonic() - back:.2f} s after the space came back")
            expect_only_200_and_503(load, "full disk")
            expect_causes_logged(server, "full")
        finally:
            server.stop()
        expect(server.process.returncode == 0, f"the server exited with {server.process.returncode}")
        Database(sqlite_path=path).check(load.acknowledged() | fitted_late, packets.scores, f"after {cycles} full disks")
    finally:
        subprocess.run(["umount", "-l", mount], check=False)
    return 0


def run_wal(args, packets, scratch, seconds):
    limit = 2 << 20
    path = os.path.join(scratch, "data", "scores.sqlite3")
    os.makedirs(os.path.dirname(path))
    server = Server(args.server, os.path.join(scratch, "server"), "wal",
                    config_text(path, packets.release, storage=f"sqlite_wal_limit_mib = {limit >> 20}"), GAME)
    server.start()
    largest, samples = 0, 0
    try:
        with Load(DistinctPlays(packets.report), lambda: [server.port], 0x40) as load:
            # At least `seconds`, and until the posts have written the log
            # four times over (at most 30 s more on a slow machine).
            started = time.monotonic()
            while (time.monotonic() < started + seconds or
                   (os.path.getsize(path) < 4 * limit and time.monotonic() < started + seconds + 30)):
                try:
                    largest = max(largest, os.path.getsize(path + "-wal"))
                    samples += 1
                except OSError:  # not made yet
                    pass
                time.sleep(0.005)
        posted = load.statuses()
        expect(posted and set(posted) == {200}, f"posts answered {sorted(set(posted), key=str)}")
    finally:
        server.stop()
    written = os.path.getsize(path)
    log(f"{len(posted)} posts in {time.monotonic() - started:.1f} s, the database {written / 2**20:.1f} MiB; the log at most"
        f" {largest / 2**20:.2f} MiB over {samples} samples (its limit {limit >> 20} MiB)")
    # Every page of the database went through the log: had the log kept
    # them, it would have passed its limit.
    expect(written > 2 * limit, f"too few posts to fill the log twice over ({written} bytes written)")
    expect(largest <= limit, f"the log grew to {largest} bytes, past its limit of {limit}")
    Database(sqlite_path=path).check(load.acknowledged(), packets.scores, f"after {seconds} s of posts")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--server", required=True)
    parser.add_argument("--host", required=True)
    parser.add_argument("--demo", required=True)
    parser.add_argument("--glb-cfg-path", required=True)
    parser.add_argument("--scratch", required=True)
    parser.add_argument("--packets", type=int, default=160, help="packets per round of instances")
    parser.add_argument("--seed", type=int, default=None, help="seed of the kill moments")
    parser.add_argument("run", choices=["instances", "kills", "outage", "freeze", "full-disk", "wal"])
    parser.add_argument("values", nargs="*")
    args = parser.parse_args()
    try:
        shutil.rmtree(args.scratch, ignore_errors=True)
        os.makedirs(args.scratch)
        packets = Packets(library_report(args, args.scratch))
        if args.run == "instances":
            run_instances(args, packets, args.scratch, [int(n) for n in (args.values or ["2,4"])[0].split(",")])
        elif args.run == "kills":
            engine, count = (args.values + ["sqlite", "100"])[:2] if len(args.values) != 1 else (args.values[0], "100")
            if engine not in ("sqlite", "postgres"):
                parser.error("kills takes sqlite or postgres")
            run_kills(args, packets, args.scratch, engine, int(count))
        elif args.run == "outage":
            run_outage(args, packets, args.scratch, int((args.values or ["1"])[0]))
        elif args.run == "freeze":
            run_freeze(args, packets, args.scratch, int((args.values or ["1"])[0]))
        elif args.run == "wal":
            run_wal(args, packets, args.scratch, float((args.values or ["5"])[0]))
        elif run_full_disk(args, packets, args.scratch, int((args.values or ["1"])[0])) == 77:
            return 77
    except (ServerFailure, subprocess.SubprocessError, OSError, ValueError) as problem:
        log(f"FAIL: {problem}")
        return 1
    log(f"PASS: {args.run} {' '.join(args.values)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
