#!/usr/bin/env python3
"""The score server under a load of posts (see bench/README.md, "The score
server"): wrk posts real packets from many machine ids over keep-alive
connections to hscore-server on loopback, with SQLite and with a scratch
PostgreSQL (fsync on), and each figure is a ratio of the same run:
  - posts/s through HTTP against the in-process rate of the same work
    (form, digest, inflate, parse, weigh; hscore_packet_rate) on the same
    cores and number of threads;
  - posts per durable commit (the server's /metrics), and posts/s with group
    commit against [storage] group_commit = false;
  - p99 latency of the list page and the JSON board under the post load
    against without it;
  - PostgreSQL: two and four instances against one (each on cores of its own);
  - the server's CPU a post (with PostgreSQL's) against the sum of its parts
    measured alone in the same run: nginx answering the same bodies with an
    answer of the same size over keep-alive (the HTTP layer), the in-process
    work, and the same rows inserted straight into the database in the same
    batch size (hscore_bare_insert).
Every post is accepted (the demo report's release is known, the review of
top places off), and the boards start full: each run's database is a copy of
one that hscore_bench_prefill filled with --prefill packets (a million: two
million results in mode 0, a million in each of the others). SQLite's
write-ahead log is sampled under the loads. Every load is bounded in time and
goes to 127.0.0.1 only.

    throughput.py --build DIR [--seconds N] [--connections N] [--engines sqlite,postgresql] [--pages-only]
                  [--writer-connections N] [--io-realtime] [--cores LIST] [--prefill N] [--no-instances]
                  [--bare-posts N] [--server PATH] [--instances-only 1,2]
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import socket
import threading
import time
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(SOURCE, "tests", "server", "system"))
from score_server import STAR_MINER  # noqa: E402  (the tests' game, its paths as below)
GAME = "Star Miner"
LIST = "/highscores/star-miner"
POST = "/highscores/star-miner/post"
QUERY = "?event1=hscore_Star%20Miner&event2=post"
BOARD = "/api/v1/games/Star%20Miner/scores?mode=0&limit=10"
SALT = "Bench-Salt"
MACHINES = 5000
REPORT = os.path.join(SOURCE, "bench", "data", "demo_report.xml")
# No result held for review, so that the boards fill (the keys that the
# tests' game does not set already).
GAME_KEYS = "".join(f"{key} = 0\n" for key in ("review_top", "max_names_per_machine", "outlier_min_results")
                    if f"\n{key} =" not in STAR_MINER) + "[games.weighing]"


def release_entry():
    """The [[games.releases]] entry of the demo report's build, so that its
    results are accepted."""
    with open(REPORT) as report:
        text = report.read()
    rex, rdl, rin = (re.search(rf"<{key}>(-?\d+)</{key}>", text).group(1) for key in ("REx", "RDl", "RIn"))
    return f'[[games.releases]]\nname = "demo"\nexe = {rex}\nlibrary = {rdl}\nsettings = {rin}\n'


def log(text):
    print(text, flush=True)


def cpu_list(first, count):
    return f"{first}-{first + count - 1}" if count > 1 else str(first)


def parse_cores(text):
    """"9-14" or "0,2,4-6" as a list of core numbers."""
    cores = []
    for part in text.split(","):
        first, _, last = part.partition("-")
        cores += list(range(int(first), int(last or first) + 1))
    return cores


def cpu_text(cores):
    return ",".join(map(str, cores))


class Layout:
    """Which cores run what: the servers (and nginx), the load generator, the
    reader of the pages, PostgreSQL. On 15 cores: 8, 3, 1 and 3."""

    def __init__(self, cores):
        self.cores = cores
        count = len(cores)
        self.pinned = count >= 6
        if self.pinned:
            servers = max(2, count * 8 // 15)
            loads = max(1, count * 3 // 15)
            self.server_cores = cores[:servers]
            self.server = cpu_text(self.server_cores)
            # The post load's wrk apart from the one that times the pages,
            # so that the pages' latency is the server's, not that of a
            # load generator sharing its cores.
            self.wrk = cpu_text(cores[servers:servers + loads])
            self.reader = str(cores[servers + loads])
            self.postgres = cpu_text(cores[servers + loads + 1:])
            # Two cores each; with fewer than 8, the instances share them.
            self.instance = [cpu_text(self.server_cores[2 * i:2 * i + 2]) if servers >= 8 else self.server
                             for i in range(4)]
        else:
            self.server = self.wrk = self.reader = self.postgres = cpu_text(cores)
            self.server_cores = cores
            self.instance = [self.server] * 4

    def describe(self):
        if not self.pinned:
            return f"{len(self.cores)} cores shared by everything (too few to pin)"
        return (f"{len(self.cores)} cores ({cpu_text(self.cores)}): one server (and nginx) on {self.server}, the"
                f" instances on {', '.join(self.instance)}, the post load's wrk on {self.wrk}, the pages' wrk on "
                f"{self.reader}, PostgreSQL on {self.postgres}")


def taskset(cores, command):
    return ["taskset", "-c", cores] + command


# The [storage] writer_connections line of a PostgreSQL server (--writer-connections), none: the default.
WRITERS = ""
# The servers' io_threads_realtime (--io-realtime).
IO_REALTIME = False


def config_text(database, workers, group_commit):
    """A server's configuration: the game with the demo report's release
    known and no result held for review (the boards fill), the limits
    raised."""
    return f"""listen = "127.0.0.1:0"
database = "{database}"
salt = "{SALT}"
worker_threads = {workers}
io_threads_realtime = {"true" if IO_REALTIME else "false"}
[limits]
max_connections = 4096
posts_per_minute_per_uid = 1000000
posts_per_minute_per_address = 1000000
[storage]
group_commit = {"true" if group_commit else "false"}
{WRITERS if database.startswith("postgresql://") else ""}
{STAR_MINER.replace("[games.weighing]", GAME_KEYS)}{release_entry()}"""


class Server:
    def __init__(self, binary, folder, database, cores, group_commit, workers):
        os.makedirs(folder, exist_ok=True)
        self.config = os.path.join(folder, "server.toml")
        self.database = database
        with open(self.config, "w") as config:
            config.write(config_text(database, workers, group_commit))
        self.log_file = open(os.path.join(folder, "server.log"), "w+")
        self.process = subprocess.Popen(taskset(cores, [binary, "--config", self.config]),
                                        stdout=self.log_file, stderr=subprocess.STDOUT)
        deadline = time.time() + 30
        self.port = None
        while time.time() < deadline and self.port is None:
            time.sleep(0.05)
            with open(self.log_file.name) as text:
                match = re.search(r"listening on http://127\.0\.0\.1:(\d+) .*; admin on http://127\.0\.0\.1:(\d+)",
                                  text.read())
            if match:
                self.port, self.admin_port = int(match.group(1)), int(match.group(2))
            elif self.process.poll() is not None:
                break
        if self.port is None:
            self.stop()
            sys.exit(f"hscore-server did not start; its log:\n{open(self.log_file.name).read()}")
        self.url = f"http://127.0.0.1:{self.port}"
        # The metrics are on the admin listener.
        self.admin_url = f"http://127.0.0.1:{self.admin_port}"

    def warm(self, timeout=600):
        """Waits for the boards in memory (loaded from the database by the
        first page, which a full database makes slow)."""
        deadline = time.time() + timeout
        while True:
            try:
                with urllib.request.urlopen(self.url + LIST, timeout=timeout) as answer:
                    if answer.status == 200:
                        return
            except OSError:
                if time.time() > deadline:
                    raise
                time.sleep(0.5)

    def metric(self, name):
        with urllib.request.urlopen(self.admin_url + "/metrics", timeout=10) as answer:
            text = answer.read().decode()
        match = re.search(rf"^{re.escape(name)} (\S+)$", text, re.M)
        return float(match.group(1)) if match else 0.0

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=20)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.log_file.close()


def fdatasync_ms(folder, count=200):
    """The median time of one 4 KiB write and fdatasync in `folder`, in ms:
    the least that a durable commit costs on this disk."""
    path = os.path.join(folder, "fdatasync.probe")
    times = []
    with open(path, "wb") as probe:
        for _ in range(count):
            start = time.perf_counter()
            probe.write(b"x" * 4096)
            probe.flush()
            os.fdatasync(probe.fileno())
            times.append((time.perf_counter() - start) * 1000)
    os.remove(path)
    return sorted(times)[len(times) // 2]


def proc_stat(pid):
    """The fields of /proc/PID/stat after the command's name (state, ppid, ...),
    or None when the process has ended."""
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().rsplit(")", 1)[1].split()
    except OSError:
        return None


def cpu_seconds(pids):
    """The CPU time (user and system) the processes `pids` have used so far."""
    total = 0
    for fields in filter(None, map(proc_stat, pids)):
        total += int(fields[11]) + int(fields[12])  # utime, stime
    return total / os.sysconf("SC_CLK_TCK")


def with_children(parent):
    """The process `parent` and its children."""
    return [str(parent)] + [pid for pid in os.listdir("/proc")
                            if pid.isdigit() and (proc_stat(pid) or [None, None])[1] == str(parent)]


def postgres_pids(postgres_dir):
    """The scratch PostgreSQL's processes: its postmaster and its children."""
    with open(os.path.join(postgres_dir, "datadir")) as datadir:
        with open(os.path.join(datadir.read().strip(), "postmaster.pid")) as pid_file:
            return with_children(pid_file.readline().strip())


def parse_wrk(text):
    rate = re.search(r"Requests/sec:\s+([\d.]+)", text)
    requests = re.search(r"(\d+) requests in", text)
    errors = re.search(r"^non_2xx (\d+)$", text, re.M)
    sockets = re.search(r"Socket errors: connect (\d+), read (\d+), write (\d+), timeout (\d+)", text)
    p99 = re.search(r"^\s+99%\s+([\d.]+)(us|ms|s)\s*$", text, re.M)
    result = {"rate": float(rate.group(1)) if rate else 0.0, "requests": int(requests.group(1)) if requests else 0,
              "non_2xx": int(errors.group(1)) if errors else 0,
              "socket_errors": sum(int(x) for x in sockets.groups()) if sockets else 0}
    if p99:
        scale = {"us": 0.001, "ms": 1.0, "s": 1000.0}[p99.group(2)]
        result["p99_ms"] = float(p99.group(1)) * scale
    return result


def wrk_command(cores, url, seconds, connections, threads, script=None, latency=False):
    command = ["wrk", "-t", str(threads), "-c", str(connections), "-d", f"{seconds}s", "--timeout", "10s"]
    if latency:
        command.append("--latency")
    if script:
        command += ["-s", script]
    return taskset(cores, command + [url])


def post_load(layout, servers, bodies, seconds, connections, skip=0):
    """wrk posting to every server at once, the connections spread, the
    bodies from line `skip` on; the started processes."""
    threads = 4 if len(servers) == 1 else max(1, 4 // len(servers))
    processes = []
    for share, server in enumerate(servers):
        env = dict(os.environ, HSCORE_BENCH_BODIES=bodies, HSCORE_BENCH_PATH=POST + QUERY,
                   HSCORE_BENCH_SHARE=str(share), HSCORE_BENCH_SHARES=str(len(servers)),
                   HSCORE_BENCH_THREADS=str(threads), HSCORE_BENCH_SKIP=str(skip))
        processes.append(subprocess.Popen(
            wrk_command(layout.wrk, server.url + POST + QUERY, seconds, max(threads, connections // len(servers)),
                        threads, script=os.path.join(HERE, "post.lua")),
            env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True))
    return processes


def finish(processes):
    results = [parse_wrk(process.communicate(timeout=600)[0]) for process in processes]
    return {"rate": sum(r["rate"] for r in results), "non_2xx": sum(r["non_2xx"] for r in results),
            "requests": sum(r["requests"] for r in results),
            "socket_errors": sum(r["socket_errors"] for r in results)}


def read_p99(layout, url, seconds):
    out = subprocess.run(wrk_command(layout.reader, url, seconds, 4, 2, latency=True), capture_output=True, text=True,
                         timeout=seconds + 60).stdout
    return parse_wrk(out).get("p99_ms", float("nan"))


class Databases:
    """A fresh database for each run, as full as the prefill made it: a copy
    of a SQLite file, or a PostgreSQL database made from a template."""

    def __init__(self, args, layout, engine, postgres_url, postgres_dir):
        self.args, self.layout, self.engine = args, layout, engine
        self.work, self.postgres_url, self.postgres_dir, self.count = args.work, postgres_url, postgres_dir, 0
        if engine == "sqlite":
            self.template = os.path.join(self.work, "prefill", "hscore.sqlite3")
            os.makedirs(os.path.dirname(self.template), exist_ok=True)
        else:
            self.psql("CREATE DATABASE prefill")
            self.template = self.url_of("prefill")
        started = time.time()
        out = subprocess.run(taskset(layout.server, [args.prefill_tool, args.probe_config, GAME, args.bodies,
                                                     self.template, str(args.prefill)]),
                             capture_output=True, text=True)
        if out.returncode != 0:
            sys.exit(f"hscore_bench_prefill: {out.stderr}")
        log(f"   prefill: {args.prefill} packets ({out.stdout.split()[-1]} a second, {time.time() - started:.0f} s)")
        if engine == "postgresql":
            # The planner's statistics of the full tables, as autovacuum
            # would make them in a while (else every copy starts with those
            # of an empty database).
            subprocess.run(["psql", "-q", self.template, "-c", "VACUUM ANALYZE"], check=True, capture_output=True)
            self.psql("CHECKPOINT")

    def url_of(self, name):
        return self.postgres_url.rsplit("/", 1)[0] + "/" + name

    def psql(self, *commands):
        subprocess.run(["psql", "-q", self.postgres_url] + [part for c in commands for part in ("-c", c)],
                       check=True, capture_output=True)

    def cpu_seconds(self):
        """PostgreSQL's CPU time so far (0 with SQLite)."""
        return cpu_seconds(postgres_pids(self.postgres_dir)) if self.engine == "postgresql" else 0.0

    def fresh(self):
        self.count += 1
        if self.engine == "sqlite":
            path = os.path.join(self.work, f"run{self.count}", "hscore.sqlite3")
            os.makedirs(os.path.dirname(path), exist_ok=True)
            shutil.copyfile(self.template, path)
            return path
        name = f"bench_{self.count}"
        # The template is busy a moment after the servers that used a copy
        # of it stopped (autovacuum): a few tries.
        for attempt in range(30):
            done = subprocess.run(["psql", "-q", self.postgres_url, "-c", f"DROP DATABASE IF EXISTS {name}", "-c",
                                   f"CREATE DATABASE {name} TEMPLATE prefill STRATEGY FILE_COPY"],
                                  capture_output=True, text=True)
            if done.returncode == 0:
                return self.url_of(name)
            time.sleep(1)
        sys.exit(f"psql: {done.stderr}")


class LogWatch:
    """The largest size of a SQLite database's write-ahead log, sampled
    every 20 ms while it runs (none for PostgreSQL)."""

    def __init__(self, database):
        self.path = None if database.startswith("postgresql://") else database + "-wal"
        self.largest = 0

    def run(self):
        while not self.stopping.wait(0.02):
            try:
                self.largest = max(self.largest, os.path.getsize(self.path))
            except OSError:
                pass

    def __enter__(self):
        self.stopping = threading.Event()
        self.thread = threading.Thread(target=self.run, daemon=True)
        if self.path:
            self.thread.start()
        return self

    def __exit__(self, *_):
        self.stopping.set()
        if self.path:
            self.thread.join()


class Nginx:
    """Debian's nginx on the server's cores, one worker a core, answering
    every request (a POST of the load's bodies, read and dropped) with a
    200 of `answer_bytes` bytes over keep-alive: the HTTP layer alone."""

    def __init__(self, args, layout, answer_bytes):
        self.folder = os.path.join(args.work, "nginx")
        os.makedirs(self.folder, exist_ok=True)
        with socket.socket() as probe:
            probe.bind(("127.0.0.1", 0))
            self.port = probe.getsockname()[1]
        # A parameter of nginx's configuration holds at most 4 KiB: the
        # answer in pieces.
        pieces = [min(2048, answer_bytes - at) for at in range(0, answer_bytes, 2048)]
        maps = "".join(f'  map $request_method $answer{i} {{ default "{"x" * size}"; }}\n'
                       for i, size in enumerate(pieces))
        config = os.path.join(self.folder, "nginx.conf")
        with open(config, "w") as out:
            out.write(f"""daemon off;
worker_processes {len(layout.server_cores)};
pid {self.folder}/nginx.pid;
error_log {self.folder}/error.log warn;
events {{ worker_connections 4096; }}
http {{
  access_log off;
  client_body_temp_path {self.folder}/body;
  client_max_body_size 1m;
  client_body_buffer_size 64k;
  keepalive_requests 100000000;
  keepalive_timeout 60s;
  default_type text/html;
{maps}  server {{
    listen 127.0.0.1:{self.port};
    location / {{ return 200 "{''.join(f'$answer{i}' for i in range(len(pieces)))}"; }}
  }}
}}
""")
        self.process = subprocess.Popen(taskset(layout.server, ["nginx", "-c", config, "-p", self.folder]),
                                        stdout=subprocess.DEVNULL, stderr=subprocess.STDOUT)
        self.url = f"http://127.0.0.1:{self.port}"
        deadline = time.time() + 10
        while time.time() < deadline:
            try:
                with socket.create_connection(("127.0.0.1", self.port), timeout=1):
                    return
            except OSError:
                time.sleep(0.05)
        self.stop()
        with open(os.path.join(self.folder, "error.log")) as errors:
            sys.exit(f"nginx did not start: {errors.read()}")

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=20)


def measure_nginx(args, layout, bodies, answer_bytes):
    """nginx's CPU a request under the post load: the HTTP layer's share."""
    nginx = Nginx(args, layout, answer_bytes)
    try:
        pids = with_children(nginx.process.pid)
        cpu = cpu_seconds(pids)
        load = finish(post_load(layout, [nginx], bodies, args.seconds, args.connections))
        cpu = cpu_seconds(pids) - cpu
    finally:
        nginx.stop()
    per_request = cpu / max(load["requests"], 1)
    log(f"== nginx ({answer_bytes}-byte answers): {load['rate']:.0f} requests/s, {per_request * 1e6:.1f} us of CPU"
        f" a request ({cpu / args.seconds:.1f} cores), {load['non_2xx']} non-2xx")
    return per_request


def measure_bare(args, layout, databases, batch):
    """The same rows inserted straight into the database, `batch` posts a
    transaction, by one client on one of the server's cores: its posts/s
    and CPU a post (the client's, and PostgreSQL's)."""
    database = databases.fresh()
    out = subprocess.run(taskset(str(layout.server_cores[0]), [args.bare_tool, args.probe_config, GAME, args.bodies,
                                                               database, str(args.bare_posts), str(batch)]),
                         capture_output=True, text=True)
    if out.returncode != 0:
        sys.exit(f"hscore_bare_insert: {out.stderr}")
    fields = out.stdout.split()
    rate, client, database_cpu = float(fields[1]), float(fields[3]), float(fields[5])
    log(f"   bare insert, {batch} posts a transaction: {rate:.0f} posts/s, CPU a post {client * 1e6:.0f} us"
        + (f" + PostgreSQL {database_cpu * 1e6:.0f} us" if databases.engine == "postgresql" else ""))
    return {"rate": rate, "cpu": client + database_cpu}


def log_parts(args, engine, figures, bare):
    grouped = figures[True]
    server = grouped["cpu"] + grouped["database_cpu"]
    parts = args.cpu_nginx + args.cpu_in_process + bare["cpu"]
    log(f"   CPU a post: the server {server * 1e6:.0f} us"
        + (f" (PostgreSQL's {grouped['database_cpu'] * 1e6:.0f} us with it)" if engine == "postgresql" else "")
        + f"; its parts {parts * 1e6:.0f} us (nginx {args.cpu_nginx * 1e6:.1f} + in process"
        f" {args.cpu_in_process * 1e6:.1f} + bare insert {bare['cpu'] * 1e6:.1f})")
    log(f"   RATIO server CPU a post / sum of its parts {server / parts:.2f} (target <= 1.5)")
    if engine == "sqlite":
        log(f"   RATIO posts/s / bare single-writer insert {grouped['rate'] / bare['rate']:.2f} (target >= 1)")


def measure_engine(args, layout, engine, databases, bodies, rate_in_process):
    seconds, connections = args.seconds, args.connections
    figures = {}
    for group_commit in (True,) if args.pages_only else (True, False):
        folder = os.path.join(args.work, f"{engine}-{'grouped' if group_commit else 'single'}")
        server = Server(args.server, folder, databases.fresh(), layout.server, group_commit, args.workers)
        watch = LogWatch(server.database)
        try:
            started = time.time()
            server.warm()
            log(f"   the boards loaded in {time.time() - started:.1f} s")
            if group_commit:
                # The pages read without load first (from run 12; before, just
                # after the post load, while the database still wrote what it
                # left behind), then under it, and once more after.
                idle = {"list": read_p99(layout, server.url + LIST, args.read_seconds),
                        "board": read_p99(layout, server.url + BOARD, args.read_seconds)}
            cpu = (cpu_seconds([server.process.pid]), databases.cpu_seconds())
            with watch:
                load = finish(post_load(layout, [server], bodies, seconds, connections))
            cpu = (cpu_seconds([server.process.pid]) - cpu[0], databases.cpu_seconds() - cpu[1])
            commits = server.metric("hscore_store_commits_total")
            posts = server.metric("hscore_store_committed_posts_total")
            # The writer's time a batch, by part (the server's own timing).
            parts = {part: server.metric(f'hscore_store_writer_seconds_total{{part="{part}"}}') * 1000 /
                     max(commits, 1) for part in ("statements", "commit", "boards")}
            if posts >= args.posts:
                log("   (more posts than bodies: the later ones were posted again, --posts is too small)")
            figures[group_commit] = {"rate": load["rate"], "per_commit": posts / commits if commits else 0,
                                     "errors": load["non_2xx"] + load["socket_errors"], "stored": posts,
                                     "cpu": cpu[0] / max(posts, 1), "database_cpu": cpu[1] / max(posts, 1)}
            log(f"   group_commit={group_commit}: {load['rate']:.0f} posts/s, {posts:.0f} posts in {commits:.0f}"
                f" commits ({figures[group_commit]['per_commit']:.1f} a commit), {load['non_2xx']} non-2xx,"
                f" {load['socket_errors']} socket errors")
            # What a post costs in CPU, against the in-process work of a packet.
            log(f"   CPU a post: the server {cpu[0] * 1e6 / max(posts, 1):.0f} us ({cpu[0] / seconds:.1f} cores)"
                + (f", PostgreSQL {cpu[1] * 1e6 / max(posts, 1):.0f} us ({cpu[1] / seconds:.1f} cores)"
                   if engine == "postgresql" else "")
                + f"; in process {args.cpu_in_process * 1e6:.0f} us a packet")
            if watch.path:
                log(f"   the write-ahead log at most {watch.largest / 2**20:.1f} MiB under the load")
            log(f"   the writer a batch: {parts['statements']:.2f} ms of statements, {parts['commit']:.2f} ms of"
                f" COMMIT, {parts['boards']:.2f} ms for the boards ({load['rate'] and 1000 / load['rate'] * (posts / max(commits, 1)):.2f} ms a batch"
                f" at the rate measured)")
            if group_commit:
                loaded = {}
                with watch:
                    for page, path in (("list", LIST), ("board", BOARD)):
                        # New packets, after those that the server holds already.
                        skip = int(server.metric("hscore_store_committed_posts_total")) + 1000
                        processes = post_load(layout, [server], bodies, args.read_seconds + 2, connections, skip)
                        time.sleep(1)
                        loaded[page] = read_p99(layout, server.url + path, args.read_seconds)
                        finish(processes)
                after = {"list": read_p99(layout, server.url + LIST, args.read_seconds),
                         "board": read_p99(layout, server.url + BOARD, args.read_seconds)}
                figures["reads"] = (idle, loaded, after)
                for page in ("list", "board"):
                    log(f"   p99 {page}: {idle[page]:.2f} ms idle, {loaded[page]:.2f} ms under the post load,"
                        f" {after[page]:.2f} ms idle after it")
        finally:
            server.stop()
    if not args.pages_only:
        log_post_ratios(args, figures, rate_in_process)
        bare = measure_bare(args, layout, databases, max(1, round(figures[True]["per_commit"])))
        log_parts(args, engine, figures, bare)
    idle, loaded, _ = figures["reads"]
    for page in ("list", "board"):
        log(f"   RATIO p99 {page} under load / idle {loaded[page] / idle[page]:.2f} (target <= 2)")
    return figures


def log_post_ratios(args, figures, rate_in_process):
    connections = args.connections
    grouped, single = figures[True], figures[False]
    log(f"   in process: {rate_in_process:.0f} packets/s on the server's cores with {args.workers} threads")
    log(f"   RATIO HTTP/in-process {grouped['rate'] / rate_in_process:.2f} (target >= 0.50)")
    # Each post is answered after a durable commit, so each connection has
    # at most one post a commit: the rate is at most connections / flush.
    flush = fdatasync_ms(args.work)
    bound = connections * 1000 / flush
    log(f"   bound: {connections} connections / {flush:.2f} ms a flush = {bound:.0f} posts/s,"
        f" {bound / rate_in_process:.2f} of the in-process rate")
    log(f"   RATIO posts per commit {grouped['per_commit']:.1f} (target >= 10)")
    log(f"   RATIO group commit / one commit per post {grouped['rate'] / max(single['rate'], 1e-9):.2f}"
        f" (target >= 5)")


def measure_start(args, layout, engine, databases):
    """The time from a server's start to its first list page (the boards
    loaded from the full database), twice on fresh copies."""
    for attempt in (1, 2):
        started = time.time()
        server = Server(args.server, os.path.join(args.work, f"{engine}-start{attempt}"), databases.fresh(),
                        layout.server, True, args.workers)
        try:
            server.warm()
            log(f"   start {attempt}: the first list page after {time.time() - started:.2f} s")
        finally:
            server.stop()


def measure_instances(args, layout, databases, bodies, counts=(1, 2, 4)):
    log("== postgresql, several instances (2 cores each)")
    rates = {}
    for count in counts:
        database = databases.fresh()
        servers = [Server(args.server, os.path.join(args.work, f"instances{count}-{i}"), database,
                          layout.instance[i], True, args.workers) for i in range(count)]
        try:
            started = time.time()
            for server in servers:
                server.warm()
            log(f"   {count} instance(s) ready after {time.time() - started:.1f} s")
            load = finish(post_load(layout, servers, bodies, args.seconds, args.connections))
            rates[count] = load["rate"]
            log(f"   {count} instance(s): {load['rate']:.0f} posts/s, {load['non_2xx']} non-2xx,"
                f" {load['socket_errors']} socket errors")
        finally:
            for server in servers:
                server.stop()
    for count in counts[1:]:
        log(f"   RATIO {count} instances / one {rates[count] / max(rates[1], 1e-9):.2f}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--seconds", type=int, default=10)
    parser.add_argument("--read-seconds", type=int, default=5)
    parser.add_argument("--connections", type=int, default=64)
    parser.add_argument("--workers", type=int, default=64)
    parser.add_argument("--posts", type=int, default=400000)
    parser.add_argument("--prefill", type=int, default=1000000,
                        help="packets in each database before the load (4 results each)")
    parser.add_argument("--bare-posts", type=int, default=50000, help="posts of the bare insert")
    parser.add_argument("--cores", help="the cores to use, e.g. 9-14 (default: all)")
    parser.add_argument("--server", help="the hscore-server to measure (default: the build's), e.g. an earlier one")
    parser.add_argument("--no-instances", action="store_true", help="PostgreSQL: not several instances")
    parser.add_argument("--engines", default="sqlite,postgresql")
    parser.add_argument("--instances-only", metavar="COUNTS",
                        help="only the boards' load at start and, on PostgreSQL, the posts/s of these numbers of"
                             " instances on one database (e.g. 1,2)")
    parser.add_argument("--pages-only", action="store_true",
                        help="only the pages' p99 under the post load against idle (group commit, one instance)")
    parser.add_argument("--writer-connections", type=int,
                        help="PostgreSQL: the server's [storage] writer_connections (default: the server's)")
    parser.add_argument("--io-realtime", action="store_true",
                        help="the servers with io_threads_realtime = true (needs root or CAP_SYS_NICE to take effect)")
    args = parser.parse_args()
    if args.io_realtime:
        global IO_REALTIME
        IO_REALTIME = True
    if args.writer_connections:
        global WRITERS
        WRITERS = f"writer_connections = {args.writer_connections}"
    args.server = args.server or os.path.join(args.build, "server", "hscore-server")
    rate_tool = os.path.join(args.build, "bench", "server", "hscore_packet_rate")
    args.prefill_tool = os.path.join(args.build, "bench", "server", "hscore_bench_prefill")
    args.bare_tool = os.path.join(args.build, "bench", "server", "hscore_bare_insert")
    layout = Layout(parse_cores(args.cores) if args.cores else list(range(os.cpu_count())))
    log(f"cores: {layout.describe()}")
    args.work = tempfile.mkdtemp(prefix="hscore-bench-server-", dir=os.path.abspath(args.build))
    postgres_dir = os.path.join(args.work, "pg")
    postgres_url = None
    try:
        bodies = args.bodies = os.path.join(args.work, "bodies.txt")
        subprocess.run([sys.executable, os.path.join(HERE, "make_posts.py"), REPORT, SALT, str(args.posts),
                        str(MACHINES), bodies], check=True)
        log(f"{args.posts} packets from {MACHINES} machine ids, the demo's report (4 scores), each score accepted"
            f" and a player of its own")
        rate_in_process = float("nan")
        args.cpu_in_process = float("nan")
        probe = Server(args.server, os.path.join(args.work, "probe"), os.path.join(args.work, "probe.sqlite3"),
                       layout.server, True, args.workers)
        args.probe_config = probe.config
        # The answer to a post, for nginx's of the same size.
        with open(bodies) as lines:
            last = lines.readline().strip()
        with urllib.request.urlopen(urllib.request.Request(
                probe.url + POST + QUERY, data=last.encode(),
                headers={"Content-Type": "application/x-www-form-urlencoded"}), timeout=30) as answer:
            answer_bytes = len(answer.read())
        probe.stop()
        if not args.pages_only and not args.instances_only:
            out = subprocess.run(
                taskset(layout.server, [rate_tool, probe.config, GAME, bodies, str(args.workers), "5"]),
                capture_output=True, text=True, check=True).stdout.split()
            rate_in_process, args.cpu_in_process = float(out[1]), float(out[3])
            args.cpu_nginx = measure_nginx(args, layout, bodies, answer_bytes)
        for engine in args.engines.split(","):
            if engine == "postgresql":
                env = dict(os.environ, HSCORE_PG_FSYNC="on", HSCORE_PG_SHARED_BUFFERS="256MB")
                postgres_url = subprocess.run(
                    taskset(layout.postgres, [os.path.join(SOURCE, "tests", "server", "postgres",
                                                           "postgres_scratch.sh"), "start", postgres_dir]),
                    env=env, capture_output=True, text=True, check=True).stdout.strip()
            log(f"== {engine}")
            databases = Databases(args, layout, engine, postgres_url, postgres_dir)
            if args.instances_only:
                measure_start(args, layout, engine, databases)
                if engine == "postgresql":
                    measure_instances(args, layout, databases, bodies,
                                      tuple(int(n) for n in args.instances_only.split(",")))
                continue
            measure_engine(args, layout, engine, databases, bodies, rate_in_process)
            if engine == "postgresql" and not args.pages_only and not args.no_instances:
                measure_instances(args, layout, databases, bodies)
    finally:
        if postgres_url:
            subprocess.run([os.path.join(SOURCE, "tests", "server", "postgres", "postgres_scratch.sh"), "stop",
                            postgres_dir], capture_output=True)
        shutil.rmtree(args.work, ignore_errors=True)


if __name__ == "__main__":
    main()
