#!/usr/bin/env python3
"""The demo's road from the game to the online list (tools/demo.sh runs it).

    demo_road.py --server BIN --hscore BIN --data FOLDER --home-url URL
                 --salt-file FILE --program FILE --library FILE
                 [--chromium BIN] [--headless]
                 -- GAME_COMMAND...

The game command runs in the folder of the game's program (the game
folder, with the library and the signed HScoreDll.ini). Before it, hscore-server starts
on loopback, with its configuration and its SQLite file in the data folder:
the game of the settings file, its modes, and the release entry that
`hscore manifest` prints for the game's program, library and settings. The
server listens at the library's home address when that is
http://127.0.0.1:PORT (as the demo builds it), else on a free port, and then
only headless Chromium can reach it (the home's host is mapped to it, with a
throw-away certificate for https).

The road prints the online tables the server already holds, runs the game
(which prints its local tables), and submits the table the game wrote: when
the game opened the send page in the user's browser, the road waits for the
player to press Send there; without a display, with --headless (the game
then runs without one) or when the game could open no browser, headless
Chromium opens the page and presses Send (the one message then says so).
Then it prints the server's answer and the online list (the best result of
each player in each mode, read from the JSON API) as tables with headers.
On a terminal it prints the list's address and serves it until Enter is
pressed; then it stops the server and says how to start it again to look.

Under Wine (the game command starts with wine) the Wine prefix sends with
the machine identifier of the native runs of the same user, or gives them
its own when they have none yet, so that the server counts one machine and
lists each player once; when that cannot be done it says that the two are
counted as two machines.

Exit status: 0 done; the game's status when it fails; 1 when the server,
the browser or the post fails; 64 usage.
"""

import argparse
import http.client
import json
import os
import re
import shutil
import signal
import ssl
import subprocess
import sys
import time
import urllib.parse

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "browser"))
sys.path.insert(0, os.path.join(ROOT, "tests", "server", "system"))
from cdp_browser import Browser, BrowserError  # noqa: E402
import score_server  # noqa: E402
from score_server import Server, ServerFailure, make_certificate, read_salt, star_miner_rules  # noqa: E402

score_server.log = lambda text: None  # the road says itself where the server is

DEMO_RANKS = 5  # the ranks of each mode of the demo's table (examples/demo_game.c)
SEND_WAIT = 600  # seconds the player has to press Send in the browser
ANSWER_WAIT = 30  # seconds for the server's answer in headless Chromium


class RoadFailure(Exception):
    pass


def say(text=""):
    print(text, flush=True)


def settings_of(game_folder):
    """The entries of the game's settings file (plain key = value lines)."""
    entries = {}
    with open(os.path.join(game_folder, "HScoreDll.ini"), encoding="latin-1") as text:
        for line in text:
            key, equals, value = line.partition("=")
            if equals and not line.lstrip().startswith(("#", ";", "//")):
                entries[key.strip()] = value.strip().strip('"')
    for key in ("GName", "HScoreUrl", "HScorePostUrl"):
        if not entries.get(key):
            raise RoadFailure(f"the settings file of {game_folder} gives no {key}")
    return entries


def release_entry(hscore, program, library, game_folder):
    done = subprocess.run([hscore, "manifest", program, library, os.path.join(game_folder, "HScoreDll.ini")],
                          capture_output=True, text=True, timeout=60)
    if done.returncode != 0:
        raise RoadFailure(f"hscore manifest failed: {done.stderr.strip()}")
    return done.stdout


def quoted(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def server_config(settings, home, listen, certificate, release, salt):
    modes = [settings[f"HScoreLvl{i}"] for i in range(10) if settings.get(f"HScoreLvl{i}")] or ["Normal"]
    base = home.path.rstrip("/")
    lines = [
        "# hscore-server for the demo game, written by tools/demo.sh on every run.",
        f"listen = {quoted(listen)}",
        f"home_url = {quoted(urllib.parse.urlunsplit((home.scheme, home.netloc, home.path, '', '')))}",
        # The salt the demo's library was built with (its build's upload-salt).
        f"salt = {quoted(salt)}",
    ]
    # The metrics and health checks on a free port beside the players'.
    lines += ["[admin]", 'listen = "127.0.0.1:0"']
    if certificate:
        lines += ["[tls]", f"certificate = {quoted(certificate[0])}", f"key = {quoted(certificate[1])}"]
    lines += [
        "[[games]]",
        f"name = {quoted(settings['GName'])}",
        f"list_path = {quoted(base + settings['HScoreUrl'])}",
        f"post_path = {quoted(base + settings['HScorePostUrl'])}",
        f"modes = [{', '.join(quoted(mode) for mode in modes)}]",
        f"ranks = {DEMO_RANKS}",
        # The demo's results go on the list at once; a real server holds the
        # top places and the outliers for a moderator (review_top, ...).
        "review_top = 0",
        "max_names_per_machine = 0",
        # What the demo game's play can produce; it plays in no time at all.
        star_miner_rules(),
    ]
    return "\n".join(lines) + release


def fetch(server, tls, path):
    """GET `path` from the server; its status and body."""
    if tls:  # the throw-away certificate of a mapped https home
        connection = http.client.HTTPSConnection("127.0.0.1", server.port, timeout=30,
                                                 context=ssl._create_unverified_context())
    else:
        connection = http.client.HTTPConnection("127.0.0.1", server.port, timeout=30)
    try:
        connection.request("GET", path)
        response = connection.getresponse()
        return response.status, response.read()
    finally:
        connection.close()


def online_boards(server, tls, settings):
    """The boards of every mode as the server holds them (JSON API)."""
    game = urllib.parse.quote(settings["GName"])
    boards, mode = [], 0
    while True:
        status, body = fetch(server, tls, f"/api/v1/games/{game}/scores?mode={mode}&limit=10")
        if status == 400 and mode > 0:
            return boards  # past the last mode
        if status != 200:
            raise RoadFailure(f"the online list of mode {mode}: status {status}")
        boards.append(json.loads(body))
        mode += 1


def say_table(headers, rows, numeric):
    """A table with its header row, each column as wide as its widest cell,
    the columns of `numeric` (their headers) aligned to the right."""
    widths = [max(len(str(cell)) for cell in column) for column in zip(headers, *rows)]
    for cells in [headers, *rows]:
        say("  " + "  ".join(str(cell).rjust(width) if header in numeric else str(cell).ljust(width)
                             for cell, width, header in zip(cells, widths, headers)).rstrip())


def print_online(boards, title):
    """The best result of each player per mode, one row each."""
    say(title)
    rows = [(board["mode_name"], entry["rank"], entry["name"][:32], entry["points"])
            for board in boards for entry in board["entries"]]
    if rows:
        say_table(("Mode", "Rank", "Name", "Points"), rows, ("Rank", "Points"))
    else:
        say("  (no results)")


# What the game prints when no browser of the user's can show its send page.
NO_BROWSER = re.compile(r"^No browser can be opened here .*\n  (.+)\n(Open it in a browser and press .*\n)?", re.M)


def page_file(output):
    """The send page's file, as the game printed it."""
    match = re.search(r"^The send page is opening in your browser \((.+)\)\.$", output, re.M) or \
        NO_BROWSER.search(output)
    if not match:
        raise RoadFailure("the game did not say where its send page is")
    return match.group(1)


def pressed_by_chromium(output):
    """The game's output as the player reads it when headless Chromium
    presses Send: one message where the game asked the player to."""
    return NO_BROWSER.sub(lambda match: "No display here: headless Chromium opens the send page and presses "
                          f"\"Send\".\n  {match.group(1)}\n", output, count=1)


def press_send(chromium, profile, page, flags):
    """Headless Chromium opens the page and presses Send; returns the rows
    of the server's answer."""
    browser = Browser(chromium, profile, flags, log_path=os.path.join(profile, "chromium.log"))
    try:
        browser.attach_page(760, 640)
        browser.navigate("file://" + urllib.parse.quote(page))
        browser.click_link("Send")
        deadline = time.monotonic() + ANSWER_WAIT
        while True:
            try:
                state = browser.evaluate("({title: document.title, ready: document.readyState})")
            except BrowserError:
                state = None  # the send page went away while it was asked
            if state and state["ready"] == "complete" and state["title"] != "POST YOUR HIGHSCORE":
                break
            if time.monotonic() > deadline:
                raise RoadFailure(f"no answer from the server after Send (the browser shows {state})")
            time.sleep(0.1)
        if state["title"] != "HIGHSCORE RECEIVED":
            raise RoadFailure(f"the server answered the page {state['title']!r}")
        # The header row first; a cell's lines (a verdict and its reason) on one.
        return browser.evaluate(
            "[...document.querySelectorAll('#results tr')]"
            ".map(r => [...r.cells].map(c => c.innerText.trim().split(/\\s*\\n\\s*/).join(': ')))")
    finally:
        browser.close()


def wait_for_post(server, post_path, before):
    """Waits until the server's log shows a post that came after `before`
    bytes of it; returns its log line."""
    deadline = time.monotonic() + SEND_WAIT
    pattern = re.compile(r"^\S+ \S+ POST " + re.escape(post_path) + r" (\d+) .*$", re.M)
    while time.monotonic() < deadline:
        match = pattern.search(server.text()[before:])
        if match:
            return match
        time.sleep(0.3)
    raise RoadFailure(f"no post arrived in {SEND_WAIT} s (was Send pressed?)")


# The machine identifier the library sends in every report, kept per user:
# natively in a value file below XDG_CONFIG_HOME (README, "Running on
# Linux"), under Wine in the prefix's registry. A Wine prefix is another
# machine unless it keeps the same identifier.
MACHINE_KEY = r"HKCU\Software\Tarnwick\KRGPlayer"
MACHINE_ID = re.compile(r"^[0-9a-f]{32}$")


def native_id_file():
    config = os.environ.get("XDG_CONFIG_HOME") or os.path.join(os.path.expanduser("~"), ".config")
    return os.path.join(config, "HScoreDll", "registry", "software", "tarnwick", "krgplayer", "dataid.hex")


def native_machine_id():
    try:
        with open(native_id_file()) as text:
            value = text.read().strip().lower()
    except OSError:
        return None
    return value if MACHINE_ID.match(value) else None


def wine_machine_id(wine, env):
    done = subprocess.run([wine, "reg", "query", MACHINE_KEY, "/v", "DataID"], env=env, capture_output=True,
                          text=True, errors="replace", timeout=60)
    match = re.search(r"DataID\s+REG_BINARY\s+([0-9A-Fa-f]{32})\s*$", done.stdout, re.M)
    return match.group(1).lower() if done.returncode == 0 and match else None


def share_machine_id(wine, env, before):
    """Gives the Wine prefix the native runs' machine identifier (before the
    game runs), or the native runs the prefix's when they have none yet
    (after it), so that the server counts one machine; says which, or that
    the two are counted as two machines."""
    native = native_machine_id()
    try:
        if before:
            if not native:
                return
            if wine_machine_id(wine, env) != native:
                done = subprocess.run([wine, "reg", "add", MACHINE_KEY, "/v", "DataID", "/t", "REG_BINARY",
                                       "/d", native, "/f"], env=env, capture_output=True, timeout=60)
                if done.returncode != 0 or wine_machine_id(wine, env) != native:
                    raise OSError("the Wine prefix's registry took no machine identifier")
            say(f"The Wine prefix sends with the machine identifier of the native runs ({native[:8]}...): "
                "the server counts one machine.")
        elif not native:
            prefix = wine_machine_id(wine, env)
            if not prefix:
                raise OSError("the Wine prefix holds no machine identifier")
            os.makedirs(os.path.dirname(native_id_file()), exist_ok=True)
            with open(native_id_file(), "w") as out:
                out.write(prefix + "\n")
            say(f"The native runs will send with the machine identifier of this Wine prefix ({prefix[:8]}...): "
                "the server counts one machine.")
        say()
    except (OSError, subprocess.SubprocessError) as problem:
        say(f"The Wine prefix and the native runs keep machine identifiers of their own ({problem}): the server "
            "counts them as two machines, and a player of both is listed once for each.")
        say()


def road(args, game_command):
    program = os.path.abspath(args.program)
    game_folder = os.path.dirname(program)
    settings = settings_of(game_folder)
    home = urllib.parse.urlsplit(args.home_url)
    direct = home.scheme == "http" and home.hostname == "127.0.0.1" and home.port
    display = bool(os.environ.get("DISPLAY") or os.environ.get("WAYLAND_DISPLAY")) and not args.headless
    chromium = args.chromium or shutil.which("chromium") or shutil.which("chromium-browser")
    if not direct and display:
        raise RoadFailure(f"the library's home address {args.home_url} is not the demo's server; "
                          "only headless Chromium can reach it (--headless)")
    if not chromium and not display:
        raise RoadFailure("no display and no chromium to press Send (apt-get install chromium)")

    os.makedirs(args.data, exist_ok=True)
    certificate = make_certificate(home.hostname, args.data) if home.scheme == "https" else None
    listen = f"127.0.0.1:{home.port}" if direct else "127.0.0.1:0"
    config = server_config(settings, home, listen, certificate,
                           release_entry(args.hscore, program, args.library, game_folder), read_salt(args.salt_file))
    server = Server(args.server, args.data, "server", config, game=settings["GName"])
    base = home.path.rstrip("/")
    post_path = base + settings["HScorePostUrl"]
    try:
        server.start()
        list_url = f"{home.scheme}://127.0.0.1:{server.port}{base}{settings['HScoreUrl']}"
        say(f"hscore-server: {list_url} (data in {args.data})")
        boards = online_boards(server, bool(certificate), settings)
        if any(board["entries"] for board in boards):
            print_online(boards, "Online high scores kept by the server:")
        else:
            say("No online high scores yet.")
        say()

        log_mark = len(server.text())
        game_env = dict(os.environ)
        if not display:
            # No browser of the user's: the game says where the page is.
            for name in ("DISPLAY", "WAYLAND_DISPLAY", "HSCORE_URL_OPENER"):
                game_env.pop(name, None)
        wine = game_command[0] if os.path.basename(game_command[0]).startswith("wine") else None
        if wine:
            share_machine_id(wine, game_env, before=True)
        done = subprocess.run(game_command, cwd=game_folder, env=game_env, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, text=True, errors="replace")
        if wine and done.returncode == 0:
            share_machine_id(wine, game_env, before=False)
        output = done.stdout.replace("\r\n", "\n")
        pressing = not (display and re.search(r"^The send page is opening in your browser ", output, re.M))
        sys.stdout.write(pressed_by_chromium(output) if pressing and chromium else output)
        sys.stdout.flush()
        if done.returncode != 0:
            return done.returncode

        if not pressing:
            say(f"Waiting for the post (press \"Send\" on the page in your browser; {SEND_WAIT} s at most) ...")
            match = wait_for_post(server, post_path, log_mark)
            if not match.group(1).startswith("2"):
                raise RoadFailure(f"the server refused the post: {match.group(0)}")
            say("The server received the table.")
        else:
            if not chromium:
                raise RoadFailure("no browser could be opened and no chromium is there to press Send "
                                  "(apt-get install chromium)")
            page = page_file(output)
            profile = os.path.join(args.data, "chromium-profile")
            shutil.rmtree(profile, ignore_errors=True)
            os.makedirs(profile)
            flags = ["--ignore-certificate-errors"]
            if not direct:
                flags.append(f"--host-resolver-rules=MAP {home.hostname} 127.0.0.1:{server.port}, MAP * ~NOTFOUND")
            rows = press_send(chromium, profile, page, flags)
            shutil.rmtree(profile, ignore_errors=True)
            say("The server's answer:")
            headers = tuple(rows[0]) if rows else ()
            say_table(headers, [tuple(row) for row in rows[1:]], ("Score", "Online rank"))
        say()
        print_online(online_boards(server, bool(certificate), settings), "Online high scores, the best of each player:")
        say()
        if sys.stdin.isatty():
            say(f"The online list: {list_url}")
            say("Open it in a browser; press Enter to stop the server.")
            sys.stdin.readline()
    finally:
        status = server.stop()
    if status != 0:
        raise RoadFailure(f"hscore-server exited with {status}; its log: {server.log_path}")
    # The list's address is no use once the server has stopped without the
    # way to start it again.
    again = f"{args.server} --config {server.config}"
    if direct:
        say(f"The server has stopped. To look at the online list again, start it with\n  {again}\n"
            f"and open {list_url} (Ctrl-C stops it).")
    else:
        say(f"The server has stopped. To look at the online list again, start it with\n  {again}\n"
            f"and open the list page at the address it prints, {base}{settings['HScoreUrl']} (Ctrl-C stops it).")
    return 0


def stop_on_signal(number, _frame):
    """SIGTERM or SIGHUP ends the road as Ctrl-C does: the server is stopped."""
    raise KeyboardInterrupt(f"signal {number}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--server", required=True, help="hscore-server")
    parser.add_argument("--hscore", required=True, help="the hscore tool (its manifest command)")
    parser.add_argument("--data", required=True, help="the server's folder: configuration, SQLite file, log")
    parser.add_argument("--home-url", required=True, help="the library's home address (GlbGPlayerHomeUrl)")
    parser.add_argument("--salt-file", required=True, help="the library's salt, the first line (its build's upload-salt)")
    parser.add_argument("--program", required=True, help="the game's program in its game folder")
    parser.add_argument("--library", required=True, help="the game's library (libHScoreDll.so or HScoreDll.dll)")
    parser.add_argument("--chromium", help="Chromium for pressing Send without a display")
    parser.add_argument("--headless", action="store_true", help="headless Chromium presses Send even with a display")
    parser.add_argument("game", nargs="+", help="the command that runs the game")
    args = parser.parse_args()
    for number in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(number, stop_on_signal)
    try:
        return road(args, args.game)
    except KeyboardInterrupt:
        print("demo: interrupted; the server has stopped", file=sys.stderr, flush=True)
        return 130
    except (RoadFailure, ServerFailure, BrowserError, subprocess.SubprocessError, OSError) as problem:
        print(f"demo: {problem}", file=sys.stderr, flush=True)
        return 1


if __name__ == "__main__":
    sys.exit(main())
