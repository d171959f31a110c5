#!/usr/bin/env python3
"""The systemd unit's hardening, checked two ways:

1. `systemd-analyze security --offline=yes` of server/deploy's unit: its
   overall exposure at most MAX_EXPOSURE, and every setting of REQUIRED
   marked as applied; `systemd-analyze verify` of it with the built server;
2. the server itself run under strace through a start, posts, pages, the
   real-time I/O threads and SIGTERM (on SQLite, and on PostgreSQL when a
   URL is given): every system call it makes is one that the unit's
   SystemCallFilter allows (the groups expanded by `systemd-analyze
   syscall-filter`), and it opens nothing under /proc but its own process's
   files (ProtectProc=invisible, ProcSubset=pid).

A part whose tool is missing or not allowed here (strace needs ptrace) is
skipped and says so; exit 77 when both are.

Exit status: 0 passed, 1 failed, 77 skipped, 64 usage.
"""

import argparse
import os
import re
import shutil
import signal
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "faults"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "package"))
from deb_install import unit_service_settings  # noqa: E402
from score_server import Server, ServerFailure, add_library_arguments, expect, log  # noqa: E402
from server_faults import GAME, LIST, Packets, config_text, library_report, post_answer  # noqa: E402

SKIP = 77
RUN_AS = "nobody"
# systemd-analyze's overall exposure (0.0 safest to 10.0), as --threshold
# takes it (tenths). The unit's is 1.5 with systemd 252.
MAX_EXPOSURE = 20
REQUIRED = [
    "SystemCallFilter=~@clock", "SystemCallFilter=~@cpu-emulation", "SystemCallFilter=~@debug",
    "SystemCallFilter=~@module", "SystemCallFilter=~@mount", "SystemCallFilter=~@obsolete",
    "SystemCallFilter=~@privileged", "SystemCallFilter=~@raw-io", "SystemCallFilter=~@reboot",
    "SystemCallFilter=~@swap", "SystemCallArchitectures=", "ProtectProc=", "ProcSubset=",
    "RestrictNamespaces=~user", "RestrictNamespaces=~mnt", "RestrictNamespaces=~net", "LockPersonality=",
    "MemoryDenyWriteExecute=", "NoNewPrivileges=", "ProtectSystem=", "ProtectHome=", "PrivateTmp=",
    "PrivateDevices=", "PrivateMounts=", "ProtectKernelTunables=", "ProtectKernelModules=", "ProtectKernelLogs=",
    "ProtectControlGroups=", "ProtectClock=", "ProtectHostname=", "RestrictRealtime=", "RestrictSUIDSGID=",
    "RemoveIPC=", "RestrictAddressFamilies=~AF_PACKET", "RestrictAddressFamilies=~AF_NETLINK",
    "CapabilityBoundingSet=~CAP_SET(UID|GID|PCAP)", "CapabilityBoundingSet=~CAP_SYS_ADMIN", "User=/DynamicUser=",
]


def check_verify(unit, server, scratch):
    """systemd-analyze verify of the unit, its ExecStart the built server."""
    with open(unit) as text:
        body = text.read()
    expect("ExecStart=/usr/bin/hscore-server " in body, f"{unit} does not run /usr/bin/hscore-server")
    copy = os.path.join(scratch, os.path.basename(unit))
    with open(copy, "w") as out:
        out.write(body.replace("ExecStart=/usr/bin/hscore-server ", f"ExecStart={server} "))
    done = subprocess.run(["systemd-analyze", "verify", copy], capture_output=True, text=True, timeout=120)
    expect(done.returncode == 0 and not done.stderr.strip(),
           f"systemd-analyze verify: status {done.returncode}:\n{done.stdout}{done.stderr}")
    log("systemd-analyze verify: the unit holds")


def check_security(unit):
    done = subprocess.run(["systemd-analyze", "security", "--offline=yes", f"--threshold={MAX_EXPOSURE}", unit],
                          capture_output=True, text=True, timeout=120)
    report = done.stdout + done.stderr
    if "Unknown command verb" in report or "unrecognized option" in report:
        log("SKIP: this systemd-analyze has no offline security check")
        return False
    overall = re.search(r"Overall exposure level for \S+: (\d+\.\d+)", report)
    expect(overall, f"systemd-analyze security gave no overall exposure:\n{report}")
    expect(done.returncode == 0 and float(overall.group(1)) * 10 <= MAX_EXPOSURE,
           f"the unit's exposure is {overall.group(1)}, above {MAX_EXPOSURE / 10} (status {done.returncode}):\n{report}")
    applied = {line.split()[1] for line in report.splitlines() if line.startswith("✓ ")}
    missing = [setting for setting in REQUIRED if setting not in applied]
    expect(not missing, f"systemd-analyze does not find these applied: {missing}\n{report}")
    log(f"systemd-analyze security: exposure {overall.group(1)}, the {len(REQUIRED)} settings applied")
    return True


def expanded(group, seen=None):
    """The system calls of a group of systemd's filter, its groups expanded."""
    seen = set() if seen is None else seen
    if group in seen:
        return set()
    seen.add(group)
    done = subprocess.run(["systemd-analyze", "syscall-filter", group], capture_output=True, text=True, timeout=60)
    expect(done.returncode == 0, f"systemd-analyze syscall-filter {group}: {done.stderr}")
    names = set()
    for line in done.stdout.splitlines()[1:]:
        word = line.strip()
        if not word or word.startswith("#"):
            continue
        names |= expanded(word, seen) if word.startswith("@") else {word}
    return names


def allowed_calls(settings):
    """What the unit's SystemCallFilter lines let through: the first an
    allow list, the others with "~" taken out of it."""
    allowed = None
    for value in settings.get("SystemCallFilter", []):
        deny = value.startswith("~")
        names = set()
        for word in value.lstrip("~").split():
            names |= expanded(word) if word.startswith("@") else {word}
        if deny:
            expect(allowed is not None, "the unit denies calls without an allow list first")
            allowed -= names
        else:
            allowed = names if allowed is None else allowed | names
    expect(allowed, "the unit has no SystemCallFilter allow list")
    return allowed


def traced_run(args, scratch, name, database, packets):
    """The server under strace through a short life; (calls made, /proc
    paths opened, the pids of its process and threads)."""
    trace = os.path.join(scratch, f"{name}.strace")
    wrapper = os.path.join(scratch, f"{name}-traced")
    # As the unit runs it, not as root (SQLite, for one, gives root's
    # files back to their owner with fchown).
    as_user = ""
    if os.geteuid() == 0:
        as_user = f"-u {RUN_AS} "
        shutil.chown(os.path.dirname(database) if name == "sqlite" else scratch, RUN_AS)
    # A sanitizer tree's leak check cannot run under ptrace.
    with open(wrapper, "w") as script:
        script.write('#!/bin/sh\nexport ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"\n'
                     f'exec strace -f -qq -s 256 {as_user}-o "{trace}" "{args.server}" "$@"\n')
    os.chmod(wrapper, 0o755)
    server = Server(wrapper, scratch, name,
                    config_text(database, packets.release, extra="io_threads_realtime = true"), GAME)
    server.start()
    try:
        for index in range(6):
            _, packet = packets.next(0x60 + index)
            answer = post_answer(server.port, packet)
            expect(answer and answer[0] == 200, f"{name}: a post answered {answer and answer[0]}")
        for path in (LIST, "/api/v1/games/Fault%20Miner/scores?mode=0", "/nothing"):
            server.request("GET", path)
        for path in ("/healthz", "/readyz", "/metrics"):
            server.admin_request("GET", path)
        server.request("POST", LIST + "/post", b"Data2=bad", {"Content-Type": "application/x-www-form-urlencoded"})
        # strace holds off the signals meant for the program it runs: the
        # server itself gets the SIGTERM.
        with open(f"/proc/{server.process.pid}/task/{server.process.pid}/children") as children:
            os.kill(int(children.read().split()[0]), signal.SIGTERM)
        server.process.wait(timeout=30)
    finally:
        status = server.stop()
    expect(status == 0, f"{name}: the traced server exited with {status}:\n{server.text()[-2000:]}")
    calls, proc_paths, pids = set(), set(), set()
    with open(trace, errors="replace") as text:
        for line in text:
            match = re.match(r"^(\d+)\s+([a-z_][a-z0-9_]*)\((.*)", line)
            if not match:
                continue
            pids.add(match.group(1))
            calls.add(match.group(2))
            for path in re.findall(r'"(/proc/[^"]*)"', match.group(3)):
                proc_paths.add(path)
    return calls, proc_paths, pids


def check_calls(args, scratch, unit):
    if not shutil.which("strace") or subprocess.run(["strace", "-qq", "-o", "/dev/null", "true"],
                                                    capture_output=True).returncode != 0:
        log("SKIP: strace is missing or may not trace here (ptrace)")
        return False
    if not shutil.which("systemd-analyze"):
        log("SKIP: no systemd-analyze to expand the unit's system call filter")
        return False
    allowed = allowed_calls(unit_service_settings(unit, every=True))
    packets = Packets(library_report(args, scratch))
    runs = [("sqlite", os.path.join(scratch, "data", "scores.sqlite3"))]
    if args.postgres_url_file:
        with open(args.postgres_url_file) as text:
            runs.append(("postgres", text.read().strip()))
    os.makedirs(os.path.join(scratch, "data"), exist_ok=True)
    for name, database in runs:
        calls, proc_paths, pids = traced_run(args, scratch, name, database, packets)
        # Before the server's own code: strace's execve of it.
        refused = sorted(calls - allowed - {"execve"})
        expect(not refused, f"{name}: the server makes system calls the unit's filter refuses: {refused}")
        own = re.compile(r"^/proc/(self|thread-self|" + "|".join(sorted(pids)) + r")(/|$)")
        hidden = sorted(path for path in proc_paths if not own.match(path))
        expect(not hidden, f"{name}: the server opens files of /proc that ProcSubset=pid hides: {hidden}")
        log(f"{name}: {len(calls)} distinct system calls, all allowed by the unit's filter; "
            f"/proc: {sorted(proc_paths) or 'nothing'}")
    return True


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--unit", required=True)
    add_library_arguments(parser)
    parser.add_argument("--postgres-url-file")
    args = parser.parse_args()
    shutil.rmtree(args.scratch, ignore_errors=True)
    os.makedirs(args.scratch)
    try:
        analysed = shutil.which("systemd-analyze") and check_security(args.unit)
        if analysed:
            check_verify(args.unit, args.server, args.scratch)
        if not analysed and not shutil.which("systemd-analyze"):
            log("SKIP: no systemd-analyze")
        traced = check_calls(args, args.scratch, args.unit)
    except (ServerFailure, subprocess.SubprocessError, OSError, ValueError) as problem:
        log(f"FAIL: {problem}")
        return 1
    if not analysed and not traced:
        return SKIP
    log("PASS")
    return 0


if __name__ == "__main__":
    sys.exit(main())
