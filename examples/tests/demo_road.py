#!/usr/bin/env python3
"""The demo's road (tools/demo_road.py) run twice as tools/demo.sh runs it,
without a display, in a scratch user environment.

    demo_road.py --server BIN --hscore BIN --demo PROGRAM --home-url URL
                 --glb-cfg-path KEY --scratch FOLDER --salt-file FILE
                 [--wine WINE --wine-prefix FOLDER]

PROGRAM is the built demo in its game folder (hscore-demo, or with --wine
hscore-demo.exe beside HScoreDll.dll); URL the library's home address, to
which headless Chromium's post goes.

Checked: the first run starts with no online results, plays, and headless
Chromium's "Send" is answered with every result of the table accepted; the
online list printed after it holds the best of each player of the local
table, mode by mode, and the server has stopped. The second run shows the
local table kept from the first and the online tables the server kept, and
the list grows. Started from a terminal, the road prints the list's
address while the server serves it, until Enter. Under Wine, the prefix sends with the machine identifier
that native runs of the same user keep, and gives its own to a user who
has none yet, so that the server counts one machine. A game that fails (its settings file edited) ends the road
with the game's status, and the server stops all the same (not under
Wine, where the DLL's error box would wait for a click).

Exit status: 0 passed, 1 failed, 77 skipped (no chromium), 64 usage.
"""

import argparse
import os
import pty
import re
import shutil
import ssl
import subprocess
import sys
import urllib.request

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
ROAD = os.path.join(ROOT, "tools", "demo_road.py")
sys.path.insert(0, os.path.join(ROOT, "tests", "browser"))
from browser_pages import Player  # noqa: E402
from score_server import ServerFailure as Failure, expect  # noqa: E402 (on the path browser_pages sets)

SKIP = 77


def tables_after(title, output):
    """{mode: [(name, points)]} of the table printed after the line `title`."""
    tables, mode, inside = {}, None, False
    for line in output.splitlines():
        if line == title:
            inside = True
        elif inside and not line.strip():
            break
        elif inside and re.fullmatch(r"  \S.*", line):
            mode = line.strip()
            tables[mode] = []
        elif inside:
            match = re.fullmatch(r"    \d+\. (.+?) +(-?\d+)", line)
            if match:
                tables[mode].append((match.group(1), int(match.group(2))))
    return tables


def online_after(title, output):
    """{mode: [(name, points)]} of the online list printed after the line
    `title`: a table with the header row Mode, Rank, Name, Points."""
    lines = output.split(title + "\n", 1)[-1].split("\n\n", 1)[0].splitlines() if title in output else []
    expect(lines and lines[0].split() == ["Mode", "Rank", "Name", "Points"] or lines == ["  (no results)"],
           f"the online list after {title!r} has no header row: {lines[:1]}")
    header = lines[0]
    name_at, points_end = header.index("Name"), header.index("Points") + len("Points")
    tables = {}
    for line in lines[1:]:
        expect(len(line) == points_end, f"the online list's row {line!r} is not aligned under {header!r}")
        mode, rank = line[:name_at].split()
        tables.setdefault(mode, []).append((line[name_at:points_end - 8].strip(), int(line[points_end - 8:])))
    return tables


def best_of_each(table):
    best = {}
    for name, points in table:
        best[name] = max(points, best.get(name, points))
    return best


def check_one_message(output):
    """Without a display one message says that headless Chromium presses
    Send, and nothing asks the player to."""
    lines = output.splitlines()
    expect(lines.count("No display here: headless Chromium opens the send page and presses \"Send\".") == 1,
           "the run does not say once that headless Chromium presses Send")
    expect(not any("press" in line.lower() for line in lines if "headless Chromium" not in line),
           "the run asks the player to press Send as well")


def check_started_again(output, road):
    """The road ends by saying how to start the stopped server again to
    look at the list; started so, the server serves the list."""
    match = re.search(r"^The server has stopped\. To look at the online list again, start it with\n  (.+)\n"
                      r"and open .*(/highscores/star-miner)\b.*\(Ctrl-C stops it\)\.$", output, re.M)
    expect(match, "the run does not end by saying how to start the server again")
    server = subprocess.Popen(match.group(1).split(), env=road.env, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, text=True)
    try:
        started = None
        for line in server.stdout:
            started = re.search(r"listening on (https?)://127\.0\.0\.1:(\d+)", line)
            if started:
                break
        expect(started, "the server started as the road says did not listen")
        context = ssl._create_unverified_context() if started.group(1) == "https" else None
        with urllib.request.urlopen(f"{started.group(1)}://127.0.0.1:{started.group(2)}{match.group(2)}",
                                    timeout=30, context=context) as page:
            expect(page.status == 200 and b"Alice" in page.read(), "the restarted server does not serve the list")
    finally:
        server.terminate()
        server.wait(timeout=30)


# A machine identifier as a native run leaves it (README, "Running on Linux").
SEEDED_ID = "00112233445566778899aabbccddeeff"


def native_id_path(road):
    return os.path.join(road.env["XDG_CONFIG_HOME"], "HScoreDll/registry/software/tarnwick/krgplayer/dataid.hex")


def write_native_id(road, value):
    os.makedirs(os.path.dirname(native_id_path(road)), exist_ok=True)
    with open(native_id_path(road), "w") as out:
        out.write(value + "\n")


def sent_machine_id(output, args):
    """The machine identifier of the report on the send page the run shows."""
    page = output.split("presses \"Send\".\n  ", 1)[-1].split("\n", 1)[0]
    done = subprocess.run([args.hscore, "verify-packet", "--xml", page], capture_output=True, text=True, timeout=60)
    match = re.search(r"<UID>([0-9A-Fa-f]{32})</UID>", done.stdout)
    expect(done.returncode == 0 and match, f"the send page {page} carries no report with a machine id")
    return match.group(1).lower()


class Road:
    """A player's scratch machine (the browser test's) on which the road runs;
    no display and no page opener, as on a server without a desktop."""

    def __init__(self, args, scratch):
        player = Player(scratch, args.demo, None, args.glb_cfg_path)
        self.game, self.program = player.game, player.demo
        self.data = os.path.join(scratch, "home/.local/share/hscore-demo/server")
        self.args, self.runs = args, 0
        self.env = dict(player.env)
        del self.env["HSCORE_URL_OPENER"]
        if args.wine:
            self.library = os.path.join(self.game, "HScoreDll.dll")
            self.command = [args.wine, "./" + os.path.basename(args.demo)]
            self.env.update({"WINEPREFIX": args.wine_prefix, "WINEARCH": "win32", "WINEDEBUG": "-all",
                             "WINEDLLOVERRIDES": "mscoree,mshtml=;winemenubuilder.exe,winebrowser.exe=d"})
        else:
            self.library = os.path.join(self.game, "libHScoreDll.so")
            self.command = ["./" + os.path.basename(args.demo)]

    def road_command(self):
        return [sys.executable, ROAD, "--server", self.args.server, "--hscore", self.args.hscore,
                "--data", self.data, "--home-url", self.args.home_url, "--salt-file", self.args.salt_file,
                "--program", self.program, "--library", self.library, "--", *self.command]

    def run_on_terminal(self):
        """The road with a terminal for its input, as a player starts it: the
        list's address, printed at the end, answers until Enter is pressed."""
        self.runs += 1
        master, slave = pty.openpty()
        road = subprocess.Popen(self.road_command(), env=self.env, stdin=slave, stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, text=True)
        os.close(slave)
        lines, address = [], None
        try:
            for line in road.stdout:
                lines.append(line)
                found = re.fullmatch(r"The online list: (https?://127\.0\.0\.1:\d+/highscores/star-miner)\n", line)
                address = found.group(1) if found else address
                if line.startswith("Open it in a browser; press Enter to stop the server."):
                    break
            print(f"--- run {self.runs} (on a terminal)")
            for line in lines:
                print(f"    out| {line.rstrip()}")
            expect(address, "the run on a terminal did not print the online list's address before its end")
            context = ssl._create_unverified_context() if address.startswith("https") else None
            with urllib.request.urlopen(address, timeout=30, context=context) as page:
                expect(page.status == 200 and b"Alice" in page.read(), f"{address} does not serve the list")
            os.write(master, b"\n")
            rest = road.communicate(timeout=60)[0]
            for line in rest.splitlines():
                print(f"    out| {line}")
            expect(road.returncode == 0, f"the run on a terminal exited with {road.returncode}")
            expect("The server has stopped." in rest, "the run on a terminal did not stop the server after Enter")
        finally:
            if road.poll() is None:
                road.terminate()  # the road stops its server on SIGTERM
                road.wait(timeout=30)
            os.close(master)

    def run(self):
        self.runs += 1
        road = subprocess.Popen(self.road_command(), env=self.env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        try:
            stdout, stderr = road.communicate(timeout=120)
        except subprocess.TimeoutExpired:
            road.terminate()  # the road stops its server on SIGTERM
            stdout, stderr = road.communicate(timeout=30)
            stderr += "\n(the road did not finish in 120 s)"
        done = subprocess.CompletedProcess(road.args, road.returncode, stdout, stderr)
        print(f"--- run {self.runs} (exit {done.returncode})")
        for line in done.stdout.splitlines():
            print(f"    out| {line}")
        for line in done.stderr.splitlines():
            print(f"    err| {line}")
        return done


def check_online_holds_local(output):
    local = tables_after("High scores:", output)
    online = online_after("Online high scores, the best of each player:", output)
    expect(local and set(online) == set(local), f"the online modes {sorted(online)}, the local {sorted(local)}")
    for mode, table in local.items():
        shown = best_of_each(online[mode])
        for name, points in best_of_each(table).items():
            expect(shown.get(name, points - 1) >= points,
                   f"{mode}: {name} {points} of the local table is not on the online list {online[mode]}")
    return online


def run(args):
    chromium = shutil.which("chromium") or shutil.which("chromium-browser")
    if not chromium:
        print("SKIP: chromium is not installed (apt-get install chromium)")
        return SKIP
    road = Road(args, args.scratch)
    if args.wine:
        # As a native run of the same user leaves it.
        write_native_id(road, SEEDED_ID)

    first = road.run()
    expect(first.returncode == 0, f"the first run exited with {first.returncode}")
    out = first.stdout
    expect("No online high scores yet." in out.splitlines(), "the first run found online results")
    expect("No high scores yet: this is the first run." in out.splitlines(), "the first run found local results")
    check_one_message(out)
    answer = out.split("The server's answer:\n", 1)[-1].split("\n\n", 1)[0].splitlines()
    expect(answer and answer[0].split() == ["Nickname", "Game", "Mode", "Score", "Online", "rank", "Verdict"],
           f"the answer has no header row: {answer[:1]}")
    verdict_at = answer[0].index("Verdict")
    expect(len(answer) >= 5 and all(line[verdict_at:] == "accepted" for line in answer[1:]),
           f"not every result of the table was accepted, or the verdicts are not aligned: {answer}")
    online = check_online_holds_local(out)
    check_started_again(out, road)
    expect(os.path.isfile(os.path.join(road.data, "hscore.sqlite3")), "no SQLite file in the demo's data folder")

    second = road.run()
    expect(second.returncode == 0, f"the second run exited with {second.returncode}")
    kept_local = tables_after("High scores kept from the last run:", second.stdout)
    expect(kept_local == tables_after("High scores:", out), "the second run does not show the local table of the first")
    expect(online_after("Online high scores kept by the server:", second.stdout) == online,
           "the second run does not show the online tables of the first")
    grown = check_online_holds_local(second.stdout)
    expect(sum(map(len, grown.values())) >= sum(map(len, online.values())), "the online list shrank")

    if args.wine:
        # One machine with the native runs: the Wine prefix sent with their
        # identifier; and a user without native runs yet gets the prefix's.
        expect(f"The Wine prefix sends with the machine identifier of the native runs ({SEEDED_ID[:8]}...): "
               "the server counts one machine." in first.stdout.splitlines(),
               "the Wine road does not say that it sends with the native runs' machine identifier")
        expect(sent_machine_id(out, args) == SEEDED_ID, "the Wine road's report does not carry the native machine id")
        os.remove(native_id_path(road))
        third = road.run()
        expect(third.returncode == 0, f"the third run exited with {third.returncode}")
        expect(f"The native runs will send with the machine identifier of this Wine prefix ({SEEDED_ID[:8]}...): "
               "the server counts one machine." in third.stdout.splitlines(),
               "the Wine road does not give its machine identifier to the native runs")
        with open(native_id_path(road)) as kept:
            expect(kept.read().strip() == SEEDED_ID, "the native runs did not get the Wine prefix's machine id")
        print("PASS: the demo's road under Wine")
        return 0  # (a failing game would wait at the DLL's error box)
    road.run_on_terminal()
    # A game that fails: its status, and no server left behind.
    with open(os.path.join(road.game, "HScoreDll.ini"), "a") as settings:
        settings.write("GameVer = 2\n")
    failed = road.run()
    expect(failed.returncode == 1, f"a failing game: the road exited with {failed.returncode}")
    expect(failed.stderr.strip().splitlines()[-1].startswith("hscore-demo: no usable settings file"),
           "a failing game: not its own message last")
    stopped = subprocess.run(["pgrep", "-f", "--", "--config " + os.path.join(road.data, "server.toml")],
                             capture_output=True)
    expect(stopped.returncode == 1, "a failing game: the server was left running")
    print("PASS: the demo's road")
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--server", required=True)
    parser.add_argument("--hscore", required=True)
    parser.add_argument("--demo", required=True)
    parser.add_argument("--home-url", required=True)
    parser.add_argument("--glb-cfg-path", required=True, help="the build's HSCORE_GLB_CFG_PATH")
    parser.add_argument("--scratch", required=True)
    parser.add_argument("--salt-file", required=True, help="the salt of the library's build")
    parser.add_argument("--wine")
    parser.add_argument("--wine-prefix")
    args = parser.parse_args()
    if not os.path.isabs(args.scratch) or os.path.dirname(args.scratch) in ("", "/"):
        parser.error("give an absolute scratch folder below a folder")
    if args.wine and not args.wine_prefix:
        parser.error("--wine needs --wine-prefix")
    try:
        return run(args)
    except (Failure, subprocess.SubprocessError, OSError) as problem:
        print(f"FAIL: {problem}")
        return 1


if __name__ == "__main__":
    sys.exit(main())
