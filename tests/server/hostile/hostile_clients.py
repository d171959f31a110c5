#!/usr/bin/env python3
"""hscore-server against hostile clients, on a free loopback port over
SQLite in a scratch folder:

  crowd      SLOW connections (2,000 by default) held open at once: a third
             send nothing, a third send a header a byte a second, a sixth
             make one request and then idle, a sixth send a body a byte a
             second. Meanwhile a normal client (a process of its own) reads
             the list page and the JSON board; its latency is measured
             before and during the crowd and printed as a ratio. Every slow
             connection must be closed at its configured timeout (header,
             idle, body), the slow ones with a 408; the normal client's
             answers must all be right.
  refusals   headers over the limit (431), bodies over the limit (413, with
             the body never sent), malformed HTTP (400), a Transfer-Encoding
             that leaves the body's end in doubt (400; 501 for a coding
             under the chunks): each answered, the connection closed,
             nothing stored, and a request hidden in the body not answered.
  pipelines  several requests in one write, answered in order; a bad one in
             the middle ends the connection after its refusal.
  floods     many posts at once from one machine id and from one address:
             exactly the limit is stored, the rest is answered 429.

After each part the server must still answer. Latency is reported, never
asserted. Every loop is bounded in count and time; traffic goes to
127.0.0.1 only.

Exit status: 0 passed, 1 failed, 64 usage.
"""

import argparse
import base64
import concurrent.futures
import hashlib
import json
import os
import re
import resource
import selectors
import shutil
import socket
import sqlite3
import subprocess
import sys
import time
import urllib.parse
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "system"))
from score_server import STAR_MINER, Server, player_id, ServerFailure, expect, log  # noqa: E402

GAME = "Star Miner"
LIST = "/highscores/star-miner"
POST = "/highscores/star-miner/post"
QUERY = "?krp=D-4711&referer2=hscoredll&event1=hscore_Star%20Miner&event2=post"
BOARD = "/api/v1/games/Star%20Miner/scores?mode=0&period=all&limit=100"
SMALL = "/api/v1/games/Star%20Miner/scores?limit=1"  # a small answer of the players' listener
SALT = "Ho5tile-Sa"
HEADER_BYTES = 4096
BODY_BYTES = 65536
# Distinct timeouts, so that each close shows which one ended it.
HEADER_TIMEOUT = 4.0
BODY_TIMEOUT = 5.0
IDLE_TIMEOUT = 6.0
CLOSE_SLACK = 3.0  # seconds a close may come after its timeout on a busy machine


def config_text(data_folder, per_uid=1000000, per_address=1000000, connections=1024):
    return f"""listen = "127.0.0.1:0"
data_folder = "{data_folder}"
salt = "{SALT}"
[limits]
header_bytes = {HEADER_BYTES}
body_bytes = {BODY_BYTES}
header_timeout_ms = {int(HEADER_TIMEOUT * 1000)}
body_timeout_ms = {int(BODY_TIMEOUT * 1000)}
idle_timeout_ms = {int(IDLE_TIMEOUT * 1000)}
max_connections = {connections}
posts_per_minute_per_uid = {per_uid}
posts_per_minute_per_address = {per_address}
{STAR_MINER}"""


# ---------------------------------------------------------------- packets

def signed_form(report):
    packet = base64.b64encode(zlib.compress(report)).decode()
    data = hashlib.md5(SALT.encode() + packet.encode()).hexdigest().upper() + packet
    return urllib.parse.urlencode({"Data2": data}).encode()


def report_with(template, uid, points):
    """The demo's report with another machine id and first score, so that
    every packet is a new one."""
    report = re.sub(rb"<UID>[^<]*</UID>", b"<UID>" + uid.encode() + b"</UID>", template, count=1)
    return re.sub(rb"<Points>\d+</Points>", b"<Points>%d</Points>" % points, report, count=1)


def post_bytes(form, close=False):
    return (f"POST {POST}{QUERY} HTTP/1.1\r\nHost: 127.0.0.1\r\n"
            "Content-Type: application/x-www-form-urlencoded\r\n"
            f"Content-Length: {len(form)}\r\n" + ("Connection: close\r\n" if close else "") + "\r\n").encode() + form


def stored(server):
    """Packets and results in the server's database."""
    database = sqlite3.connect(f"file:{server.folder}/data/hscore.sqlite3?mode=ro", uri=True, timeout=30)
    try:
        return tuple(database.execute(f"SELECT COUNT(*) FROM {table}").fetchone()[0]
                     for table in ("packets", "results"))
    finally:
        database.close()


def expect_serving(server, what):
    status, _, body = server.request("GET", LIST)
    expect(status == 200 and b"<table" in body, f"after {what}: the list page answered {status}")
    expect(server.admin_request("GET", "/healthz")[0] == 200, f"after {what}: /healthz failed")


# ---------------------------------------------------------------- raw exchanges

def parse_answers(data):
    """The whole answers at the start of `data` as (status, headers, body),
    and the bytes after them."""
    answers = []
    while True:
        head, sep, rest = data.partition(b"\r\n\r\n")
        if not sep:
            return answers, data
        lines = head.decode("latin-1").split("\r\n")
        headers = {k.strip().lower(): v.strip() for k, v in (line.split(":", 1) for line in lines[1:])}
        length = int(headers.get("content-length", "0"))
        if len(rest) < length:
            return answers, data
        answers.append((int(lines[0].split()[1]), headers, rest[:length]))
        data = rest[length:]


def read_answers(connection, timeout=10.0, count=None):
    """The answers the server sends until it closes the connection, or until
    `count` answers came, within the timeout."""
    connection.settimeout(timeout)
    data = b""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if count is not None and len(parse_answers(data)[0]) >= count:
            break
        try:
            chunk = connection.recv(65536)
        except (ConnectionResetError, socket.timeout):
            break
        if not chunk:
            break
        data += chunk
    answers, rest = parse_answers(data)
    expect(not rest, f"a truncated answer or bytes after the answers: {rest[:200]!r}")
    return answers


def exchange(server, raw, hold_back=b""):
    """Sends `raw` on a new connection; the answers until the server closes.
    `hold_back` is sent only after the first answer came (a body the server
    must refuse before it is read)."""
    with socket.create_connection(("127.0.0.1", server.port), timeout=10) as connection:
        connection.sendall(raw)
        if not hold_back:
            return read_answers(connection)
        first = read_answers(connection, count=1)
        try:
            connection.sendall(hold_back)
        except OSError:
            pass
        return first + read_answers(connection)


# ---------------------------------------------------------------- the crowd

def latency_client(port, count):
    """Run in a process of its own: `count` requests, each on a new
    connection, alternating the list page and the JSON board. Prints the
    latencies and the answers' statuses as JSON."""
    import http.client
    seconds, failures = [], []
    for i in range(count):
        path = LIST if i % 2 == 0 else BOARD
        started = time.perf_counter()
        connection = http.client.HTTPConnection("127.0.0.1", port, timeout=20)
        try:
            connection.request("GET", path)
            response = connection.getresponse()
            body = response.read()
            good = response.status == 200 and (b"<table" in body if path == LIST else b'"entries"' in body)
            if not good:
                failures.append(f"{path}: {response.status}")
        except OSError as error:
            failures.append(f"{path}: {error}")
        finally:
            connection.close()
        seconds.append(time.perf_counter() - started)
    print(json.dumps({"seconds": seconds, "failures": failures}))


def run_latency_client(server, count):
    return subprocess.Popen([sys.executable, __file__, "latency", str(server.port), str(count)],
                            stdout=subprocess.PIPE, text=True)


def latency_result(process):
    out, _ = process.communicate(timeout=120)
    expect(process.returncode == 0, f"the latency client failed ({process.returncode})")
    result = json.loads(out)
    expect(not result["failures"], f"the normal client got wrong answers: {result['failures'][:5]}")
    return sorted(result["seconds"])


def percentile(sorted_values, fraction):
    return sorted_values[min(len(sorted_values) - 1, int(fraction * len(sorted_values)))]


class Slow:
    """One hostile connection: its kind, what it still has to send, when its
    timeout started and when the server closed it."""

    def __init__(self, kind, sock, trickle):
        self.kind, self.sock, self.trickle = kind, sock, trickle
        self.started = None
        self.closed = None
        self.received = b""


def check_crowd(server, template, count, latency_requests):
    # A few results on the board, so that the pages have rows to show.
    for i in range(5):
        status, _, _ = server.request("POST", POST + QUERY,
                                      signed_form(report_with(template, f"C{i:031X}", 1000 + i)),
                                      {"Content-Type": "application/x-www-form-urlencoded"})
        expect(status == 200, f"a seed post: {status}")
    before = stored(server)

    idle = latency_result(run_latency_client(server, latency_requests))

    header = f"GET {LIST} HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: slow\r\nAccept: */*\r\n\r\n".encode()
    body_header = (f"POST {POST}{QUERY} HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                   "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 5000\r\n\r\n").encode()
    kinds = ["silent"] * (count // 3) + ["header"] * (count // 3) + ["kept"] * (count // 6)
    kinds += ["body"] * (count - len(kinds))
    selector = selectors.DefaultSelector()
    crowd = []
    opened = time.monotonic()
    for kind in kinds:
        sock = socket.create_connection(("127.0.0.1", server.port), timeout=10)
        trickle = {"silent": b"", "header": header, "kept": b"", "body": b"D" * 5000}[kind]
        slow = Slow(kind, sock, trickle)
        if kind == "kept":
            # One request answered, then the idle timeout runs.
            sock.sendall(f"GET {SMALL} HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n".encode())
            answers = read_answers(sock, count=1)
            expect(len(answers) == 1 and answers[0][0] == 200, f"a kept-alive connection's request: {answers}")
        elif kind == "body":
            sock.sendall(body_header)
        slow.started = time.monotonic()
        sock.setblocking(False)
        crowd.append(slow)
        selector.register(sock, selectors.EVENT_READ, slow)
    log(f"crowd: {len(crowd)} connections opened in {time.monotonic() - opened:.2f} s")

    # The normal client runs while every slow connection is still open.
    busy = run_latency_client(server, latency_requests)
    open_count = len(crowd)
    next_trickle = time.monotonic()
    deadline = time.monotonic() + IDLE_TIMEOUT + 20
    while open_count and time.monotonic() < deadline:
        now = time.monotonic()
        if now >= next_trickle:
            next_trickle = now + 1.0
            for slow in crowd:
                if slow.closed is None and slow.trickle:
                    try:
                        slow.sock.send(slow.trickle[:1])
                    except OSError:
                        pass
                    if slow.kind == "header" and len(slow.trickle) == len(header):
                        slow.started = now  # the header timeout starts with its first byte
                    slow.trickle = slow.trickle[1:]
        for key, _ in selector.select(timeout=max(0.0, min(0.2, next_trickle - time.monotonic()))):
            slow = key.data
            try:
                chunk = slow.sock.recv(65536)
            except (BlockingIOError, InterruptedError):
                continue
            except OSError:
                chunk = b""
            if chunk:
                slow.received += chunk
                continue
            slow.closed = time.monotonic()
            selector.unregister(slow.sock)
            slow.sock.close()
            open_count -= 1
    busy_seconds = latency_result(busy)
    for slow in crowd:
        if slow.closed is None:
            selector.unregister(slow.sock)
            slow.sock.close()

    still_open = [(slow.kind, slow.received[:40]) for slow in crowd if slow.closed is None]
    expect(not still_open, f"{len(still_open)} slow connections still open {IDLE_TIMEOUT + 20:.0f} s on: "
                           f"{still_open[:5]}")
    timeouts = {"silent": HEADER_TIMEOUT, "header": HEADER_TIMEOUT, "kept": IDLE_TIMEOUT, "body": BODY_TIMEOUT}
    for kind, timeout in timeouts.items():
        held = sorted(slow.closed - slow.started for slow in crowd if slow.kind == kind)
        early = [h for h in held if h < timeout - 0.5]
        late = [h for h in held if h > timeout + CLOSE_SLACK]
        expect(not early and not late,
               f"{kind}: closes outside {timeout} s: {len(early)} early (first {early[:3]}), "
               f"{len(late)} late (last {late[-3:]})")
        log(f"crowd: {len(held)} {kind} connections closed after {held[0]:.2f} to {held[-1]:.2f} s "
            f"(timeout {timeout:.0f} s)")
    for slow in crowd:
        status = slow.received.split(b" ", 2)[1] if slow.received.startswith(b"HTTP/1.1 ") else b""
        want = {"silent": b"", "header": b"408", "kept": b"", "body": b"408"}[slow.kind]
        expect(status == want, f"a {slow.kind} connection got {slow.received[:80]!r}, not {want or 'nothing'}")
    expect(stored(server) == before, f"the slow posts stored something: {before} -> {stored(server)}")
    expect_serving(server, "the crowd")

    idle_p50, idle_p99 = percentile(idle, 0.5), percentile(idle, 0.99)
    busy_p50, busy_p99 = percentile(busy_seconds, 0.5), percentile(busy_seconds, 0.99)
    log(f"crowd: normal client p50 {idle_p50 * 1000:.2f} ms, p99 {idle_p99 * 1000:.2f} ms idle; "
        f"p50 {busy_p50 * 1000:.2f} ms, p99 {busy_p99 * 1000:.2f} ms among {len(crowd)} slow connections: "
        f"p99 ratio {busy_p99 / idle_p99:.2f} ({len(os.sched_getaffinity(0))} cores)")


# ---------------------------------------------------------------- refusals

def check_refusals(server):
    long_header = f"GET {LIST} HTTP/1.1\r\nHost: x\r\nX-Long: {'y' * HEADER_BYTES}\r\n\r\n".encode()
    many_headers = (f"GET {LIST} HTTP/1.1\r\nHost: x\r\n" + "".join(f"X-{i}: {i}\r\n" for i in range(600))
                    + "\r\n").encode()
    big_post = (f"POST {POST}{QUERY} HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                f"Content-Length: {BODY_BYTES + 1}\r\n\r\n").encode()
    huge_post = big_post.replace(str(BODY_BYTES + 1).encode(), b"99999999999999999")
    chunk_header = (f"POST {POST}{QUERY} HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                    "Transfer-Encoding: chunked\r\n\r\n").encode()
    get = f"{LIST} HTTP/1.1\r\nHost: x\r\n\r\n"
    # The metrics asked for inside a post's body: the players' listener
    # answers no /metrics, but a smuggled request would be answered (404).
    smuggled = b"GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n"

    def framed(codings, hidden, length=True):
        body = b"6\r\nData2=\r\n0\r\n\r\n"
        return (f"POST {POST}{QUERY} HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                .encode() + (b"Content-Length: %d\r\n" % len(body) if length else b"") +
                b"Transfer-Encoding: " + codings + b"\r\n\r\n" + body + hidden)

    cases = [
        # (what, bytes sent, bytes held back until the first answer, status)
        ("a header line over the limit", long_header, b"", 431),
        ("too many header lines", many_headers, b"", 431),
        ("a Content-Length over the limit", big_post, b"Data2=" + b"A" * 1000, 413),
        ("a Content-Length over the limit, 100-continue asked", big_post.replace(
            b"Content-Length", b"Expect: 100-continue\r\nContent-Length"), b"Data2=" + b"A" * 1000, 413),
        ("a Content-Length of 17 digits", huge_post, b"", 413),
        ("a Content-Length past 64 bits", huge_post.replace(b"999", b"99999999999"), b"", 400),
        ("a chunk over the limit", chunk_header + b"%x\r\n" % (BODY_BYTES + 1), b"A" * 1000, 413),
        ("a request line of junk", b"\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03" + b"\x00" * 40 + b"\r\n\r\n", b"", 400),
        ("no target", b"GET HTTP/1.1\r\nHost: x\r\n\r\n", b"", 400),
        ("an unknown version", f"GET {get.replace('HTTP/1.1', 'HTTP/7.3')}".encode(), b"", 400),
        ("a method of no token", f"G(T {get}".encode(), b"", 400),
        ("a space in a header name", f"GET {get}".replace("Host:", "Ho st:").encode(), b"", 400),
        ("a header without a colon", f"GET {get}".replace("Host: x", "Host x").encode(), b"", 400),
        ("a NUL in a header value", f"GET {get}".replace("Host: x", "Host: x\0y").encode(), b"", 400),
        ("a Content-Length of letters", big_post.replace(str(BODY_BYTES + 1).encode(), b"12ab"), b"", 400),
        ("a negative Content-Length", big_post.replace(str(BODY_BYTES + 1).encode(), b"-1"), b"", 400),
        ("two Content-Lengths", big_post.replace(b"Content-Length", b"Content-Length: 5\r\nContent-Length"), b"", 400),
        ("a Content-Length and a chunked body", chunk_header.replace(b"Transfer", b"Content-Length: 6\r\nTransfer")
         + b"6\r\nData2=\r\n0\r\n\r\n", b"", 400),
        ("a chunk size of letters", chunk_header + b"zz\r\nData2=\r\n0\r\n\r\n", b"", 400),
        ("a chunk without its end", chunk_header + b"6\r\nData2=XY0\r\n\r\n", b"", 400),
        # Framing (RFC 9112, 6.3): a request hidden in the body of one whose
        # Transfer-Encoding is not exactly chunked is never answered.
        ("chunked, identity with a length", framed(b"chunked, identity", smuggled), b"", 400),
        ("xchunked with a length", framed(b"xchunked", smuggled), b"", 400),
        ("identity with a length", framed(b"identity", smuggled), b"", 400),
        ("chunked, then identity on a line of its own", framed(b"chunked\r\nTransfer-Encoding: identity", smuggled),
         b"", 400),
        ("chunked on HTTP/1.0", framed(b"chunked", smuggled, length=False).replace(b"HTTP/1.1", b"HTTP/1.0", 1), b"", 400),
        ("gzip under the chunks", framed(b"gzip, chunked", smuggled, length=False), b"", 501),
    ]
    before = stored(server)
    for what, raw, hold_back, status in cases:
        answers = exchange(server, raw, hold_back)
        expect(len(answers) == 1 and answers[0][0] == status,
               f"{what}: answered {[a[0] for a in answers]}, not one {status}")
        expect_serving(server, what)
    expect(stored(server) == before, f"a refused request stored something: {before} -> {stored(server)}")
    log(f"refusals: {len(cases)} requests over the limits, malformed or framed in doubt answered 431, 413, 400 or"
        " 501, and nothing after them")


# ---------------------------------------------------------------- pipelines

def check_pipelines(server, template):
    uid = "D0000000000000000000000000000001"
    form = signed_form(report_with(template, uid, 7777))
    before = stored(server)
    get = lambda path, close=False: (f"GET {path} HTTP/1.1\r\nHost: x\r\n" +
                                     ("Connection: close\r\n" if close else "") + "\r\n").encode()
    player = f"/api/v1/games/Star%20Miner/players/{player_id(uid)}"
    answers = exchange(server, get(LIST) + post_bytes(form) + get(player) + post_bytes(form) +
                       get(SMALL, close=True) + get(LIST))
    statuses = [a[0] for a in answers]
    expect(statuses == [200, 200, 200, 200, 200], f"a pipeline answered {statuses}")
    expect(b"<table" in answers[0][2] and b"YOUR HIGHSCORE IS RECEIVED" in answers[1][2],
           "the pipeline's list page or post answer is wrong")
    expect(any(r.get("points") == 7777 for r in json.loads(answers[2][2])["results"]),
           f"the post before the player's page in the pipeline is not on it: {answers[2][2][:300]!r}")
    after = stored(server)
    expect(after[0] == before[0] + 1, f"the packet posted twice in a pipeline: packets {before[0]} -> {after[0]}")

    # Many requests in one write, each answered in order.
    answers = exchange(server, get(SMALL) * 300 + get(BOARD, close=True))
    expect([a[0] for a in answers] == [200] * 301 and b'"entries"' in answers[-1][2],
           f"300 pipelined requests: {len(answers)} answers, {sorted(set(a[0] for a in answers))}")

    # A malformed request in the middle: its refusal is the last answer.
    answers = exchange(server, get(LIST) + b"GET / HTTP/1.1\r\nHo st: x\r\n\r\n" +
                       post_bytes(signed_form(report_with(template, uid, 8888))))
    expect([a[0] for a in answers] == [200, 400], f"a pipeline with a bad request: {[a[0] for a in answers]}")
    # A body over the limit in the middle: refused before it is read.
    answers = exchange(server, get(SMALL) + (f"POST {POST}{QUERY} HTTP/1.1\r\nHost: x\r\n"
                                                  f"Content-Length: {BODY_BYTES * 4}\r\n\r\n").encode() + b"x" * 1000
                       + get(LIST))
    expect([a[0] for a in answers] == [200, 413], f"a pipeline with a body over the limit: {[a[0] for a in answers]}")
    expect(stored(server) == after, "a post after a refusal in a pipeline was stored")
    expect_serving(server, "the pipelines")
    log("pipelines: answered in order, a post in the pipeline stored once; a refusal ends the pipeline")


# ---------------------------------------------------------------- floods

def flood(server, forms, workers=32):
    def one(form):
        with socket.create_connection(("127.0.0.1", server.port), timeout=30) as connection:
            connection.sendall(post_bytes(form, close=True))
            answers = read_answers(connection, 30)
            return answers[0][0] if answers else 0
    with concurrent.futures.ThreadPoolExecutor(workers) as pool:
        return list(pool.map(one, forms))


def check_floods(binary, scratch, template):
    per_uid, per_address, count = 4, 10, 100
    floods = [
        ("one machine id", lambda i: report_with(template, "E" * 32, 2000 + i), {"per_uid": per_uid}, per_uid),
        ("one address", lambda i: report_with(template, f"F{i:031X}", 3000 + i), {"per_address": per_address},
         per_address),
    ]
    for name, report, limits, limit in floods:
        folder = f"{scratch}/{name.replace(' ', '-')}"
        server = Server(binary, folder, "flood", config_text(f"{folder}/data", **limits), GAME, POST + QUERY)
        server.start()
        try:
            statuses = flood(server, [signed_form(report(i)) for i in range(count)])
            expect(sorted(set(statuses)) == [200, 429] and statuses.count(200) == limit,
                   f"a flood from {name}: {statuses.count(200)} answered 200 (limit {limit}), "
                   f"others {sorted(set(statuses) - {200})}")
            packets, results = stored(server)
            expect(packets == limit, f"a flood from {name}: {packets} packets stored, the limit is {limit}")
            status, headers, _ = server.request("POST", POST + QUERY, signed_form(report(count)),
                                                {"Content-Type": "application/x-www-form-urlencoded"})
            expect(status == 429 and headers.get("Retry-After") == "60",
                   f"a post after the flood from {name}: {status} {headers}")
            expect(stored(server) == (packets, results), f"the post after the flood from {name} was stored")
            expect_serving(server, f"a flood from {name}")
            log(f"floods: {count} posts at once from {name}: {limit} stored, {count - limit} answered 429")
        finally:
            expect(server.stop() == 0, f"the flood server did not stop cleanly:\n{server.text()[-2000:]}")


# ---------------------------------------------------------------- main

def main():
    if len(sys.argv) == 4 and sys.argv[1] == "latency":
        latency_client(int(sys.argv[2]), int(sys.argv[3]))
        return 0
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--server", required=True, help="the hscore-server binary")
    parser.add_argument("--report", required=True, help="a score report the library wrote (XML)")
    parser.add_argument("--scratch", required=True, help="a folder of the test's own (emptied first)")
    parser.add_argument("--slow", type=int, default=2000, help="slow connections held at once")
    parser.add_argument("--latency-requests", type=int, default=400, help="requests of the normal client per run")
    parser.add_argument("--only", choices=["crowd", "refusals", "pipelines", "floods"], help="one part only")
    try:
        args = parser.parse_args()
    except SystemExit:
        return 64
    with open(args.report, "rb") as text:
        template = text.read()
    shutil.rmtree(args.scratch, ignore_errors=True)
    os.makedirs(args.scratch)
    server = Server(args.server, f"{args.scratch}/main", "main", config_text(f"{args.scratch}/main/data", connections=args.slow + 1024),
                    GAME, POST + QUERY)
    # The server starts with a soft descriptor limit of at most 1024, as on
    # many machines, and must raise its own; this side needs a descriptor per
    # connection too.
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    wanted = args.slow + 1024
    if hard != resource.RLIM_INFINITY and hard < wanted:
        log(f"the hard descriptor limit {hard} is below {wanted}: fewer slow connections")
        args.slow = max(0, hard - 1024)
        wanted = hard
    resource.setrlimit(resource.RLIMIT_NOFILE, (min(soft, 1024), hard))
    try:
        server.start()
        resource.setrlimit(resource.RLIMIT_NOFILE, (wanted, hard))
        parts = [args.only] if args.only else ["crowd", "refusals", "pipelines", "floods"]
        if "crowd" in parts:
            check_crowd(server, template, args.slow, args.latency_requests)
        if "refusals" in parts:
            check_refusals(server)
        if "pipelines" in parts:
            check_pipelines(server, template)
        if "floods" in parts:
            check_floods(args.server, args.scratch, template)
        code = server.stop()
        expect(code == 0, f"the server exited with {code}:\n{server.text()[-2000:]}")
    except ServerFailure as failure:
        log(f"FAILED: {failure}")
        server.stop()
        log(f"server log (end):\n{server.text()[-3000:]}")
        return 1
    log("hostile clients: passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
