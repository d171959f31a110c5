#!/usr/bin/env python3
"""hscore-server as a portal's operator runs it, on free loopback ports over
SQLite in a scratch folder or over the scratch PostgreSQL server:

  versions    --version, --help (every command and option), the version
              and the engine in the start-up line and in hscore_build_info
  mistakes    configuration mistakes: each exits 2 with one line naming
              the file, the key and the problem; an address in use exits 1
  listeners   the admin listener answers /metrics, /healthz and /readyz,
              the players' listener none of them
  one writer  SQLite: a second server on the file is refused, naming the
              first one's process; admin and check run beside the server.
              PostgreSQL: two servers share the database
  access      SQLite: a database the server's user cannot write (root made
              it) stops the server with one line naming the file, its owner
              and mode and the server's user; once it can, it serves
  readiness   PostgreSQL: the database turned read-only under the server:
              /readyz and the posts are 503, the log names the engine's
              cause for each database_error, and a server started then
              stops with one line saying why; ready again afterwards
  moderation  names with ESC sequences and other control characters shown
              escaped by the admin commands; ban takes a machine id in any
              case and stores it upper case, and refuses anything else

The packets are the demo's report (bench/data), signed with the test's
own salt.

Exit status: 0 passed, 1 failed, 64 usage.
"""

import base64
import hashlib
import os
import pwd
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import urllib.parse
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from score_server import (STAR_MINER, Server, ServerFailure, expect, log, player_id, salt_line,  # noqa: E402
                          script_main, toml_text)

GAME = "Star Miner"
POST = "/highscores/star-miner/post?event1=hscore_Star%20Miner&event2=post"
LIST = "/highscores/star-miner"
SALT = "0ps-Test-5"


def config_text(database, extra="", salt=SALT, listen='listen = "127.0.0.1:0"'):
    return (f"{listen}\ndatabase = {toml_text(database)}\n" + (salt_line(salt) + "\n" if salt else "") +
            f"{extra}\n[limits]\nposts_per_minute_per_uid = 1000\nposts_per_minute_per_address = 100000\n"
            f"{STAR_MINER}")


def signed_form(report):
    packet = base64.b64encode(zlib.compress(report)).decode()
    return {"Data2": hashlib.md5(SALT.encode() + packet.encode()).hexdigest().upper() + packet}


def report_with(template, uid, name=None, points=None):
    report = re.sub(rb"<UID>[^<]*</UID>", b"<UID>" + uid.encode() + b"</UID>", template, count=1)
    if name is not None:
        report = re.sub(rb"<Name>[^<]*</Name>", b"<Name>" + name + b"</Name>", report, count=1)
    if points is not None:
        report = re.sub(rb"<Points>\d+</Points>", b"<Points>%d</Points>" % points, report, count=1)
    return report


def run_server(binary, *args, env=None, user=None, timeout=30):
    """(status, stdout, stderr) of a run of hscore-server that ends by itself."""
    command = [binary, *args]
    if user:
        command = ["setpriv", f"--reuid={user}", f"--regid={pwd.getpwnam(user).pw_gid}", "--clear-groups", "--"] + command
    done = subprocess.run(command, capture_output=True, text=True, timeout=timeout,
                          env=dict(os.environ, **(env or {})), stdin=subprocess.DEVNULL)
    return done.returncode, done.stdout, done.stderr


def one_line(text, what):
    lines = text.strip("\n").split("\n")
    expect(len(lines) == 1 and text.endswith("\n"), f"{what}: not one line: {text!r}")
    return lines[0]


# ---------------------------------------------------------------- the parts

def check_versions(binary, version, server, engine):
    status, out, err = run_server(binary, "--version")
    expect(status == 0 and out == f"hscore-server {version}\n" and not err, f"--version: {status} {out!r} {err!r}")
    status, usage, _ = run_server(binary, "--help")
    expect(status == 0, f"--help exited with {status}")
    status, admin_help, _ = run_server(binary, "--config", server.config, "admin", "help")
    expect(status == 0, f"admin help exited with {status}")
    commands = re.findall(r"^  ([a-z-]+)", admin_help, re.M)
    expect(len(commands) >= 8, f"admin help lists {commands}")
    for needed in ["check", "admin COMMAND", "--config FILE", "--help", "--version", "HSCORE_SERVER_SALT",
                   "Exit status"]:
        expect(needed in usage, f"--help does not list {needed!r}:\n{usage}")
    for command in commands:
        expect(re.search(rf"^  {re.escape(command)}\b", usage, re.M), f"--help does not list {command}:\n{usage}")
    first = server.text().splitlines()[0]
    expect(f"hscore-server {version}: listening on http://127.0.0.1:{server.port} with {engine}," in first and
           f"admin on http://127.0.0.1:{server.admin_port}" in first, f"the start-up line: {first!r}")
    _, _, metrics = server.admin_request("GET", "/metrics")
    expect(f'hscore_build_info{{version="{version}",engine="{engine}"}} 1\n' in metrics.decode(),
           "no hscore_build_info of this build in the metrics")
    log(f"versions: --version, --help with {len(commands)} admin commands, {first!r}, hscore_build_info")


def check_mistakes(binary, scratch, database, busy_port):
    """Each mistake: exit 2, one line naming the file, the key and the problem."""
    folder = os.path.join(scratch, "mistakes")
    os.makedirs(folder, exist_ok=True)
    if "://" not in database:  # the running server's SQLite file is its own
        database = os.path.join(folder, "scores.sqlite3")
    garbage = os.path.join(folder, "garbage.pem")
    with open(garbage, "w") as out:
        out.write("not a certificate\n")
    tls_missing = '[tls]\ncertificate = "/nonexistent/server.crt"\nkey = "/nonexistent/server.key"'
    tls_garbage = f'[tls]\ncertificate = "{garbage}"\nkey = "{garbage}"'
    cases = [
        # (what, configuration, key, a part of the problem, arguments after --config)
        ("a name for the host", config_text(database, listen='listen = "localhost:8080"'), "listen",
         '"localhost" is not an IP address', []),
        ("another engine", config_text("mysql://scores:pw-secret@db/scores"), "database", '"mysql"', []),
        ("missing TLS files", config_text(database, tls_missing), "tls.certificate",
         "cannot read /nonexistent/server.crt: No such file", []),
        ("TLS files of no PEM", config_text(database, tls_garbage), "tls.certificate", "not a PEM certificate", []),
        ("no salt", config_text(database, salt=""), "salt", "HSCORE_SERVER_SALT", []),
        ("no salt, checked", config_text(database, salt=""), "salt", "HSCORE_UPLOAD_SALT", ["check"]),
        ("an address of no interface here", config_text(database, listen='listen = "192.0.2.1:8080"'), "listen",
         "cannot listen on 192.0.2.1:8080", []),
        ("the admin listener on the players' port",
         config_text(database, "[admin]\nlisten = \"127.0.0.1:8080\"", listen='listen = "127.0.0.1:8080"'),
         "admin.listen", "port of its own", []),
        ("an unknown key", config_text(database, "[admin]\nport = 9000"), "admin.port", "unknown key", []),
        ("a value of the wrong kind", config_text(database, "worker_threads = \"many\""), "worker_threads",
         "whole number", []),
    ]
    for index, (what, text, key, problem, more) in enumerate(cases):
        path = os.path.join(folder, f"mistake-{index}.toml")
        with open(path, "w") as out:
            out.write(text)
        status, out, err = run_server(binary, "--config", path, *more)
        line = one_line(err, what)
        expect(status == 2 and not out, f"{what}: exit {status}, output {out!r}")
        expect(line.startswith(f"hscore-server: {path}: {key}: ") and problem in line, f"{what}: {line!r}")
        expect("pw-secret" not in line and SALT not in line, f"{what}: a secret in {line!r}")
        log(f"mistake, {what}: {line}")
    # A configuration that cannot be read at all, and a command line of no use.
    missing = os.path.join(folder, "missing.toml")
    status, _, err = run_server(binary, "--config", missing)
    expect(status == 2 and one_line(err, "a missing file").startswith(f"hscore-server: {missing}: cannot be read"),
           f"a missing configuration: {status} {err!r}")
    status, _, err = run_server(binary, "serve", "--config", missing)
    expect(status == 2 and "usage" in one_line(err, "an unknown command"), f"an unknown command: {status} {err!r}")
    # The moderation commands need no salt.
    path = os.path.join(folder, "no-salt.toml")
    with open(path, "w") as out:
        out.write(config_text(database, salt=""))
    status, _, err = run_server(binary, "--config", path, "admin", "list-bans")
    expect(status == 0, f"admin without a salt: {status} {err!r}")
    # An address in use is a failure of the moment (exit 1), which another start may not meet.
    path = os.path.join(folder, "busy.toml")
    with open(path, "w") as out:
        out.write(config_text(database, listen=f'listen = "127.0.0.1:{busy_port}"'))
    status, _, err = run_server(binary, "--config", path)
    line = one_line(err, "an address in use")
    expect(status == 1 and line.startswith(f"hscore-server: {path}: listen: ") and "in use" in line,
           f"an address in use: {status} {line!r}")
    log(f"mistakes: {len(cases)} configurations exit 2 with one line; an address in use exits 1: {line}")


def check_listeners(server, uid):
    player = f"/api/v1/games/{urllib.parse.quote(GAME)}/players/{player_id(uid)}"
    for path in ("/metrics", "/healthz", "/readyz"):
        status, _, _ = server.request("GET", path)
        expect(status == 404, f"the players' listener answered {path} with {status}")
        status, _, body = server.admin_request("GET", path)
        expect(status == 200, f"the admin listener answered {path} with {status}: {body[:200]!r}")
    for path in (LIST, f"/api/v1/games/{urllib.parse.quote(GAME)}/scores", player):
        expect(server.admin_request("GET", path)[0] == 404, f"the admin listener answers {path}")
        expect(server.request("GET", path)[0] == 200, f"the players' listener does not answer {path}")
    expect(server.admin_request("POST", "/readyz")[0] == 405, "the admin listener takes a POST")
    log("listeners: /metrics, /healthz and /readyz on the admin listener only; the pages, the board and the"
        " player API on the players' one only")


def check_one_writer(binary, first, engine, template):
    second = Server(binary, first.folder, "second", open(first.config).read(), GAME, POST)
    if engine == "postgresql":
        second.start()
        try:
            expect(second.post_form(signed_form(report_with(template, "B" * 32)))[0] == 200, "the second server's post")
        finally:
            second.stop()
        log("one writer: two servers share the PostgreSQL database")
        return
    status, out, err = run_server(binary, "--config", second.config)
    line = one_line(err, "a second server")
    expect(status == 1 and f"process {first.process.pid}" in line and "is served by another hscore-server" in line,
           f"a second server on the SQLite file: exit {status}, {line!r}")
    # The admin command and check run beside the server, and it follows the change.
    uid = "C" * 32
    expect(first.post_form(signed_form(report_with(template, uid, points=999999)))[0] == 200, "a post")
    names = lambda: [entry["name"] for entry in first.board(0)["entries"]]
    status, _, err = run_server(binary, "--config", first.config, "check")
    expect(status == 0, f"check beside the server: {status} {err!r}")
    status, out, err = first.admin("ban", uid.lower(), "beside the server")
    expect(status == 0 and out == f"banned: {uid}\n", f"admin ban beside the server: {status} {out!r} {err!r}")
    expect(first.player(uid)["banned"], "the ban is not the machine's")
    status, out, _ = first.admin("unban", uid)
    expect(status == 0, f"admin unban beside the server: {status}")
    log(f"one writer: {line}; admin and check ran beside it")


def check_access(binary, scratch, template):
    """A SQLite file root made: the server as another user says why it cannot write it."""
    if os.geteuid() != 0 or not shutil.which("setpriv"):
        log("access: skipped (needs root and setpriv to run the server as another user)")
        return
    user = "nobody"
    group = subprocess.run(["id", "-gn", user], capture_output=True, text=True).stdout.strip()
    # A folder and a binary that the user can reach wherever the build is.
    folder = tempfile.mkdtemp(prefix="hscore-access-", dir="/tmp")
    try:
        os.chmod(folder, 0o755)
        server_binary = os.path.join(folder, "hscore-server")
        shutil.copy2(binary, server_binary)
        data = os.path.join(folder, "data")
        os.makedirs(data, mode=0o755)
        config = os.path.join(folder, "server.toml")
        with open(config, "w") as out:
            out.write(config_text("", f"data_folder = {toml_text(data)}"))
        os.chmod(config, 0o644)
        database = os.path.join(data, "hscore.sqlite3")
        # Root runs check first (the README's pitfall): the folder and the file are root's.
        status, _, err = run_server(server_binary, "--config", config, "check")
        expect(status == 0 and os.path.exists(database), f"check as root: {status} {err!r}")
        os.chmod(database, 0o644)
        status, out, err = run_server(server_binary, "--config", config, user=user)
        line = one_line(err, "a database root made")
        expect(status == 1 and not out, f"the server on root's database: exit {status}, {out!r}")
        for part in (database, "is owned by root:root, mode 0644", f"the server runs as {user}:{group}"):
            expect(part in line, f"the line lacks {part!r}: {line!r}")
        log(f"access: {line}")
        # The folder the user's, the file still root's: SQLite would open it
        # for reading alone, and the first write would fail.
        uid, gid = pwd.getpwnam(user).pw_uid, pwd.getpwnam(user).pw_gid
        os.chown(data, uid, gid)
        status, out, err = run_server(server_binary, "--config", config, user=user)
        line = one_line(err, "a file root made")
        expect(status == 1 and f"{database} is owned by root:root, mode 0644; the server runs as {user}" in line and
               "the folder" not in line and "readonly database" in line, f"the server on root's file: {status} {line!r}")
        log(f"access: {line}")
        # Handed to the user, the database serves; posts are kept.
        for path in [data] + [os.path.join(data, name) for name in os.listdir(data)]:
            os.chown(path, uid, gid)
        process = subprocess.Popen(["setpriv", f"--reuid={user}", f"--regid={pwd.getpwnam(user).pw_gid}",
                                    "--clear-groups", "--", server_binary, "--config", config],
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                   stdin=subprocess.DEVNULL)
        try:
            first = process.stdout.readline()
            match = re.search(r"listening on http://127\.0\.0\.1:(\d+) .*admin on http://127\.0\.0\.1:(\d+)", first)
            if not match:
                process.kill()
                raise ServerFailure(f"the server on its own database did not start: {first!r} "
                                    f"{process.communicate()[1][:300]!r}")
            probe = Server(server_binary, folder, "access", "", GAME, POST)
            probe.port, probe.admin_port = int(match.group(1)), int(match.group(2))
            expect(probe.admin_request("GET", "/readyz")[0] == 200, "not ready on its own database")
            expect(probe.post_form(signed_form(report_with(template, "D" * 32)))[0] == 200, "a post on its own database")
        finally:
            process.send_signal(signal.SIGTERM)
            process.communicate(timeout=20)
        log("access: handed to its user, the database serves and is ready")
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def scratch_database(postgres_url_file, scratch, prefix):
    """The test's database: a new one named PREFIX_PID on the scratch
    PostgreSQL server whose URL file is given, else a SQLite file in
    `scratch`. Returns its setting, the server's URL and the name (both None
    for SQLite)."""
    if not postgres_url_file:
        return os.path.join(scratch, "data", "scores.sqlite3"), None, None
    with open(postgres_url_file) as text:
        cluster = text.read().strip()
    name = f"{prefix}_{os.getpid()}"
    psql(cluster, f'DROP DATABASE IF EXISTS "{name}"', f'CREATE DATABASE "{name}"')
    parts = urllib.parse.urlsplit(cluster)
    return urllib.parse.urlunsplit(parts._replace(path="/" + name)), cluster, name


def psql(url, *statements):
    # Writes even while the database's sessions are read-only by default.
    env = dict(os.environ, PGOPTIONS="-c default_transaction_read_only=off")
    for statement in statements:
        subprocess.run(["psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", url, "-c", statement], check=True,
                       capture_output=True, timeout=30, env=env)


def check_readiness(server, url, template):
    """PostgreSQL turned read-only under the running server, then back."""
    database = urllib.parse.urlsplit(url).path.lstrip("/")
    others = ("SELECT pg_terminate_backend(pid) FROM pg_stat_activity"
              f" WHERE datname = '{database}' AND pid <> pg_backend_pid()")
    expect(server.admin_request("GET", "/readyz")[0] == 200, "not ready before")
    psql(url, f'ALTER DATABASE "{database}" SET default_transaction_read_only = on', others)
    try:
        deadline = time.monotonic() + 20
        ready = post = None
        while time.monotonic() < deadline:
            ready = server.admin_request("GET", "/readyz")
            post = server.post_form(signed_form(report_with(template, "E" * 32)))
            if ready[0] == 503 and post[0] == 503:
                break
            time.sleep(0.2)
        expect(ready[0] == 503 and b"read-only transaction" in ready[2], f"/readyz on a read-only database: {ready}")
        expect(post[0] == 503, f"a post on a read-only database: {post[0]}")
        expect(server.admin_request("GET", "/healthz")[0] == 200, "/healthz failed while the server runs")
        # A server started now does not start, and says why in one line.
        status, out, err = run_server(server.binary, "--config", server.config)
        line = one_line(err, "a start on a read-only database")
        expect(status == 1 and "read-only transaction" in line and "postgresql://" not in line,
               f"a start on it: {status} {line!r}")
        log(f"readiness: a start on the read-only database: {line}")
    finally:
        psql(url, f'ALTER DATABASE "{database}" RESET default_transaction_read_only', others)
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline and server.admin_request("GET", "/readyz")[0] != 200:
        time.sleep(0.2)
    expect(server.admin_request("GET", "/readyz")[0] == 200, "not ready again")
    expect(server.post_form(signed_form(report_with(template, "E" * 32)))[0] == 200, "no post after")
    errors = [line for line in server.text().splitlines() if " database_error" in line]
    expect(errors and all('cause="' in line for line in errors), f"database errors without a cause: {errors[:2]}")
    expect(any("read-only transaction" in line for line in errors), f"no cause of the engine's: {errors[:2]}")
    log(f"readiness: /readyz and posts 503 on the read-only database, then 200; the log says: "
        f"{errors[0][errors[0].index('cause='):]}")


def check_moderation(server, template):
    names = {
        b"Ann\x1b[2J\x1b[H": "Ann\\x1B[2J\\x1B[H",
        b"\x1b]0;root@portal\x07Bob": "\\x1B]0;root@portal\\x07Bob",
        b"Eve\x1b[1A\x1b[2K": "Eve\\x1B[1A\\x1B[2K",
        b"Tab\tRow\nFake": "Tab\\x09Row\\x0AFake",
    }
    ids = []
    for index, name in enumerate(names):
        uid = f"F{index:031X}"
        status, _, page = server.post_form(signed_form(report_with(template, uid, name=name)))
        expect(status == 200, f"a post with the name {name!r}: {status} {page[:300]!r}")
        first = min(server.player(uid)["results"], key=lambda result: result["id"])  # the report's first score
        expect(first["name"] == name.decode(), f"the name {name!r} came back as {first['name']!r}")
        ids.append(first["id"])
    status, listing, err = server.admin("list-flagged")
    expect(status == 0, f"list-flagged: {status} {err!r}")
    for index, shown in enumerate(names.values()):
        status, one, _ = server.admin("show", str(ids[index]))
        expect(status == 0 and f"\nname\t{shown}\n" in one, f"show {ids[index]}: {one!r}")
        expect(f"\t{shown}\tF{index:031X}\t" in listing, f"list-flagged lacks {shown!r}")
    expect(not re.search(r"[\x00-\x08\x0b-\x1f\x7f]", listing), "a control character reached the terminal")
    # ban: a machine id in any case, kept upper case; anything else refused.
    uid = "F" + "0" * 30 + "1"
    status, out, err = server.admin("ban", uid.lower())
    expect(status == 0 and out == f"banned: {uid}\n", f"ban in lower case: {status} {out!r} {err!r}")
    status, bans, _ = server.admin("list-bans")
    expect(bans.startswith(uid + "\t"), f"the ban is not kept in upper case: {bans!r}")
    expect(server.player(uid)["banned"], "the machine of the lower-case ban is not banned")
    expect(server.admin("unban", uid.lower())[0] == 0, "unban in lower case")
    for bad in ("F" * 31, "F" * 33, "G" * 32, "0x" + "F" * 30, "\x1b[2J"):
        status, out, err = server.admin("ban", bad)
        expect(status == 2 and not out and "not a machine id" in one_line(err, f"ban {bad!r}") and "\x1b" not in err,
               f"ban {bad!r}: {status} {out!r} {err!r}")
    status, bans, _ = server.admin("list-bans")
    expect(status == 0 and not bans, f"a refused ban was kept: {bans!r}")
    log(f"moderation: {len(names)} names shown escaped; ban in lower case kept as {uid}; malformed ids refused")


# ---------------------------------------------------------------- the test

def run(args):
    scratch = args.scratch
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(scratch)
    with open(args.report, "rb") as report:
        template = report.read()
    engine = "postgresql" if args.postgres_url_file else "sqlite"
    # A database of its own: the test makes it read-only for a while.
    database, cluster, name = scratch_database(args.postgres_url_file, scratch, "hscore_operations")
    server = Server(args.server, os.path.join(scratch, "server"), "main", config_text(database), GAME, POST)
    try:
        server.start()
        check_versions(args.server, args.version, server, engine)
        check_mistakes(args.server, scratch, database, server.port)
        uid = "A" * 32
        expect(server.post_form(signed_form(report_with(template, uid)))[0] == 200, "the first post")
        check_listeners(server, uid)
        check_one_writer(args.server, server, engine, template)
        check_moderation(server, template)
        if engine == "postgresql":
            check_readiness(server, database, template)
    finally:
        status = server.stop()
    expect(status == 0, f"the server exited with {status}")
    if engine == "sqlite":
        check_access(args.server, scratch, template)
    else:
        psql(cluster, f'DROP DATABASE IF EXISTS "{name}"')
    log(f"PASS: operations on {engine}")
    return 0


def main():
    return script_main(__doc__, run, required=[("--version", "the project's version")],
                       optional=[("--postgres-url-file", "the scratch PostgreSQL server's URL file")])


if __name__ == "__main__":
    sys.exit(main())
