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
the list grows. A game that fails (its settings file edited) ends the road
with the game's status, and the server stops all the same (not under
Wine, where the DLL's error box would wait for a click).

Exit status: 0 passed, 1 failed, 77 skipped (no chromium), 64 usage.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys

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


def best_of_each(table):
    best = {}
    for name, points in table:
        best[name] = max(points, best.get(name, points))
    return best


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

    def run(self):
        self.runs += 1
        road = subprocess.Popen([sys.executable, ROAD, "--server", self.args.server, "--hscore", self.args.hscore,
                                 "--data", self.data, "--home-url", self.args.home_url,
                                 "--salt-file", self.args.salt_file, "--program", self.program,
                                 "--library", self.library, "--", *self.command],
                                env=self.env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True)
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
    online = tables_after("Online high scores, the best of each player:", output)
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

    first = road.run()
    expect(first.returncode == 0, f"the first run exited with {first.returncode}")
    out = first.stdout
    expect("No online high scores yet." in out.splitlines(), "the first run found online results")
    expect("No high scores yet: this is the first run." in out.splitlines(), "the first run found local results")
    answer = out.split("The server's answer:\n", 1)[-1].split("\n\n", 1)[0].splitlines()
    expect(len(answer) >= 4 and all(line.split()[-1] == "accepted" for line in answer),
           f"not every result of the table was accepted: {answer}")
    online = check_online_holds_local(out)
    expect(re.search(r"^The online list: https?://127\.0\.0\.1:\d+/highscores/star-miner$", out, re.M),
           "the run did not print the online list's address")
    expect(os.path.isfile(os.path.join(road.data, "hscore.sqlite3")), "no SQLite file in the demo's data folder")

    second = road.run()
    expect(second.returncode == 0, f"the second run exited with {second.returncode}")
    kept_local = tables_after("High scores kept from the last run:", second.stdout)
    expect(kept_local == tables_after("High scores:", out), "the second run does not show the local table of the first")
    expect(tables_after("Online high scores kept by the server:", second.stdout) == online,
           "the second run does not show the online tables of the first")
    grown = check_online_holds_local(second.stdout)
    expect(sum(map(len, grown.values())) >= sum(map(len, online.values())), "the online list shrank")

    if args.wine:
        print("PASS: the demo's road under Wine")
        return 0  # (a failing game would wait at the DLL's error box)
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
