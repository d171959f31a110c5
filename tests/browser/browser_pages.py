#!/usr/bin/env python3
"""The library's pages in a real browser (headless Chromium), with the real
score server behind them.

The look page and the empty page come from hscore_host, the send page from
the demo game after it has played. Each page is opened in Chromium from the
file address that the library handed to its browser, checked (title, every
image loaded, on the send page the result table), photographed, and then
used as a player would: "Continue" on the look page, "Go to Highscores" on
the empty page, "Send" on the send page. The links and the form go to the
portal's home address; Chromium resolves its host to hscore-server on
127.0.0.1 (with TLS and a throw-away certificate when the address is
https), configured for the demo's game with the release that `hscore
manifest` prints for the demo's files. The links must arrive with the query
keys krp, referer2, event1 and event2; the form's post must be answered with
the demo's results, accepted; and the look page's link must then lead to an
online list that shows them. Given the send page of HScoreDll.dll that the
Wine test wine.pages keeps, Chromium presses its "Send" too, and the server
answers with its results accepted (a game "WinePages" with the DLL's
release).

Exit status: 0 passed, 1 failed, 77 skipped (no chromium, or no openssl for
an https portal address), 64 usage.

The screenshots go to SCRATCH/screenshots, or to the folder that
HSCORE_BROWSER_SCREENSHOTS names (docs/screenshots holds the ones the README
shows).
"""

import argparse
import base64
import html
import os
import re
import shutil
import subprocess
import sys
import time
import urllib.parse
import xml.etree.ElementTree as ElementTree
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "server", "system"))
from cdp_browser import Browser, BrowserError  # noqa: E402
from score_server import NO_REVIEW, Server, ServerFailure as Failure, expect, log, make_certificate, read_salt, salt_line  # noqa: E402

SKIP = 77
DMARK = "D-4711"
WINDOW = (760, 640)
PAGE_WAIT = 20  # seconds for the server's page to load in the browser


# ---------------------------------------------------------------- the player's machine

class Player:
    """A scratch home with the demo's game folder, in which the library and
    its hosts run; the page opener only records the address it is given."""

    def __init__(self, scratch, demo, host, glb_cfg_path):
        self.root = scratch
        shutil.rmtree(scratch, ignore_errors=True)
        for folder in ("home/.local/share", "home/.config", "etc/xdg", "tmp", "bin", "log", "profile"):
            os.makedirs(os.path.join(scratch, folder))
        os.mkdir(os.path.join(scratch, "runtime"), 0o700)
        self.game = os.path.join(scratch, "game")
        shutil.copytree(os.path.dirname(os.path.abspath(demo)), self.game)
        self.demo = os.path.join(self.game, os.path.basename(demo))
        self.library = os.path.join(self.game, "libHScoreDll.so")
        self.host = host
        self.opened = os.path.join(scratch, "log", "opened-urls")
        opener = os.path.join(scratch, "bin", "open-url")
        with open(opener, "w") as out:
            out.write('#!/bin/sh\nprintf "%%s\\n" "$1" >>"%s"\n' % self.opened)
        os.chmod(opener, 0o755)

        # The portal's game-center key with DMark (the registry stand-in of
        # the Linux build: a text value is the text of <name>.txt).
        key = os.path.join(scratch, "etc/xdg/HScoreDll/registry",
                           *[part.lower() for part in glb_cfg_path.split("\\") if part])
        os.makedirs(key)
        with open(os.path.join(key, "dmark.txt"), "w") as out:
            out.write(DMARK + "\n")

        self.env = {name: value for name, value in os.environ.items()
                    if name not in ("DISPLAY", "WAYLAND_DISPLAY", "BROWSER")}
        self.env.update({
            "HOME": f"{scratch}/home",
            "XDG_DATA_HOME": f"{scratch}/home/.local/share",
            "XDG_CONFIG_HOME": f"{scratch}/home/.config",
            "XDG_CONFIG_DIRS": f"{scratch}/etc/xdg",
            "HSCORE_MACHINE_DATA_DIR": f"{scratch}/no-machine-folder",
            "TMPDIR": f"{scratch}/tmp",
            "XDG_RUNTIME_DIR": f"{scratch}/runtime",
            "HSCORE_URL_OPENER": opener,
        })
        self.runs = 0

    def settings(self):
        """The entries of the demo's settings file (plain key = value lines)."""
        entries = {}
        with open(os.path.join(self.game, "HScoreDll.ini"), encoding="ascii") as text:
            for line in text:
                key, equals, value = line.partition("=")
                if equals and not line.lstrip().startswith(("#", ";", "//")):
                    entries[key.strip()] = value.strip()
        return entries

    def run(self, command):
        """Runs a command in the game folder; returns its output. The page
        it shows is the address handed to the opener, returned too."""
        self.runs += 1
        before = self.opened_urls()
        done = subprocess.run(command, cwd=self.game, env=self.env, stdin=subprocess.DEVNULL,
                              capture_output=True, text=True, timeout=60)
        log(f"--- run {self.runs}: {' '.join(os.path.basename(c) if i == 0 else c for i, c in enumerate(command))}"
            f" (exit {done.returncode})")
        for line in done.stdout.splitlines():
            log(f"    out| {line}")
        for line in done.stderr.splitlines():
            log(f"    err| {line}")
        expect(done.returncode == 0, f"run {self.runs} exited with {done.returncode}")
        # The library starts the opener without waiting for it.
        for _ in range(100):
            urls = self.opened_urls()
            if len(urls) > len(before):
                break
            time.sleep(0.1)
        expect(len(urls) == len(before) + 1, f"run {self.runs} did not open exactly one page")
        return done.stdout, urls[-1]

    def opened_urls(self):
        try:
            with open(self.opened) as text:
                return text.read().splitlines()
        except FileNotFoundError:
            return []


# ---------------------------------------------------------------- checks

def check_page(browser, url, title, screenshot):
    """Opens the page, checks its title and images, takes its picture."""
    browser.navigate(url)
    state = browser.evaluate(
        "({title: document.title,"
        " images: [...document.images].map(i => ({src: i.src, ok: i.complete && i.naturalWidth > 0}))})")
    expect(state["title"] == title, f"{url}: title {state['title']!r}, expected {title!r}")
    expect(state["images"], f"{url}: no images")
    broken = [image["src"] for image in state["images"] if not image["ok"]]
    expect(not broken, f"{url}: images not loaded: {broken}")
    browser.screenshot(screenshot)
    log(f"page {title!r}: {len(state['images'])} images loaded; picture {screenshot}")


def wait_for_page(browser, title, what):
    """Waits until the browser shows the page titled `title` (after a click);
    returns its address."""
    deadline = time.monotonic() + PAGE_WAIT
    while True:
        try:
            state = browser.evaluate("({title: document.title, ready: document.readyState, href: location.href})")
            if state["title"] == title and state["ready"] == "complete":
                return state["href"]
        except BrowserError:
            state = None  # the old document went away while it was asked
        expect(time.monotonic() < deadline, f"{what}: the page {title!r} did not come, the browser shows {state}")
        time.sleep(0.1)


def check_server_page(browser, title, screenshot=None):
    """The server's page the browser shows: every image loaded."""
    images = browser.evaluate("[...document.images].map(i => ({src: i.src, ok: i.complete && i.naturalWidth > 0}))")
    expect(images, f"{title}: no images")
    broken = [image["src"] for image in images if not image["ok"]]
    expect(not broken, f"{title}: images not loaded: {broken}")
    if screenshot:
        browser.screenshot(screenshot)
        log(f"page {title!r}: {len(images)} images loaded; picture {screenshot}")


def check_link(href, path, event2, settings):
    """The address a link or the form of a page led to on the portal."""
    url = urllib.parse.urlsplit(href)
    log(f"server: {href}")
    expect(url.path == path, f"{event2}: path {url.path!r}, expected {path!r}")
    expected = {"krp": [DMARK], "referer2": ["hscoredll"], "event1": ["hscore_" + settings["GName"]],
                "event2": [event2]}
    query = urllib.parse.parse_qs(url.query, keep_blank_values=True)
    expect(query == expected, f"{event2}: query {query}, expected {expected}")


def demo_table(output):
    """The final table the demo printed: (player, mode name, score) per filled slot."""
    rows, mode, inside = [], None, False
    for line in output.splitlines():
        if line == "High scores:":
            inside = True
        elif inside and not line:
            break
        elif inside and re.fullmatch(r"  \S.*", line):
            mode = line.strip()
        elif inside:
            match = re.fullmatch(r"    \d+\. (.+?) +(-?\d+)", line)
            if match:
                rows.append((match.group(1), mode, match.group(2)))
    return rows


def verify_packet(hscore, packet_or_page, from_stdin):
    """`hscore verify-packet` on the bare packet (standard input) or on a page
    file; returns its summary and its report."""
    command = [hscore, "verify-packet", "-" if from_stdin else packet_or_page]
    done = subprocess.run(command, input=packet_or_page if from_stdin else None,
                          capture_output=True, text=True, timeout=60)
    expect(done.returncode == 0,
           f"hscore verify-packet exited with {done.returncode}: {done.stderr.strip()}")
    xml = subprocess.run(command[:2] + ["--xml"] + command[2:], input=packet_or_page if from_stdin else None,
                         capture_output=True, text=True, timeout=60)
    expect(xml.returncode == 0, f"hscore verify-packet --xml exited with {xml.returncode}")
    return done.stdout, xml.stdout


# ---------------------------------------------------------------- the test

def release_entry(hscore, game_folder, demo):
    """The [[games.releases]] entry of the demo's files, as a portal makes it."""
    done = subprocess.run([hscore, "manifest", demo, os.path.join(game_folder, "libHScoreDll.so"),
                           os.path.join(game_folder, "HScoreDll.ini")], capture_output=True, text=True, timeout=60)
    expect(done.returncode == 0, f"hscore manifest exited with {done.returncode}: {done.stderr.strip()}")
    return done.stdout


def dll_page_game(page_file, base_path):
    """The server's game entry for the DLL's send page: the game and paths
    of the settings of wine.pages, the release of the DLL's report."""
    with open(page_file, encoding="windows-1252") as text:
        packet = html.unescape(re.search(r'name="Data2" value="([^"]*)"', text.read()).group(1))
    score = ElementTree.fromstring(zlib.decompress(base64.b64decode(packet[32:]))).find("Score")
    rex, rdl, rin = (score.findtext(key) for key in ("REx", "RDl", "RIn"))
    return (f'[[games]]\nname = "WinePages"\nlist_path = "{base_path}/scores/list"\n'
            f'post_path = "{base_path}/scores/post"\n{NO_REVIEW}[games.weighing]\nmin_play_tenths = 0\n'
            'max_same_interval_percent = 0\n'
            f'[[games.releases]]\nname = "dll"\nexe = {rex}\nlibrary = {rdl}\nsettings = {rin}\n')


def server_config(settings, base_path, home_url, certificate, releases, salt):
    """The embedded default: no database setting, so one SQLite file beside
    the configuration file; the salt of the library's build."""
    modes = [settings[f"HScoreLvl{i}"] for i in range(10) if f"HScoreLvl{i}" in settings] or ["Normal"]
    tls = f'[tls]\ncertificate = "{certificate[0]}"\nkey = "{certificate[1]}"\n' if certificate else ""
    return (f'listen = "127.0.0.1:0"\nhome_url = "{home_url}"\n{salt_line(salt)}\n{tls}'
            f'[[games]]\nname = "{settings["GName"]}"\nlist_path = "{base_path + settings["HScoreUrl"]}"\n'
            f'post_path = "{base_path + settings["HScorePostUrl"]}"\n'
            f'modes = [{", ".join(chr(34) + mode + chr(34) for mode in modes)}]\n'
            # Its results on the list at once: no moderator looks first.
            f'{NO_REVIEW}'
            # The demo plays its games in no time at all.
            f'[games.weighing]\nmin_play_tenths = 0\nmax_same_interval_percent = 0\n{releases}')


def run(args):
    chromium = os.environ.get("HSCORE_CHROMIUM") or shutil.which("chromium") or shutil.which("chromium-browser")
    if not chromium:
        log("SKIP: chromium is not installed (apt-get install chromium)")
        return SKIP
    home = urllib.parse.urlsplit(args.home_url)
    if home.scheme == "https" and not shutil.which("openssl"):
        log("SKIP: openssl is not installed; the https server needs a certificate")
        return SKIP
    screenshots = os.environ.get("HSCORE_BROWSER_SCREENSHOTS") or os.path.join(args.scratch, "screenshots")

    player = Player(args.scratch, args.demo, args.host, args.glb_cfg_path)
    os.makedirs(screenshots, exist_ok=True)
    settings = player.settings()
    base_path = home.path.rstrip("/")

    certificate = make_certificate(home.hostname, player.root) if home.scheme == "https" else None
    dll_page = args.wine_page if args.wine_page and os.path.exists(args.wine_page) else None
    if args.wine_page and not dll_page:
        log(f"note: {args.wine_page} is missing (wine.pages did not run): the DLL's page is not sent")
    config = server_config(settings, base_path, args.home_url, certificate,
                           release_entry(args.hscore, player.game, player.demo), read_salt(args.salt_file))
    if dll_page:
        config += dll_page_game(dll_page, base_path)
    server = Server(args.server, os.path.join(player.root, "server"), "server", config)
    list_title = settings["GName"] + " - ONLINE HIGHSCORES"
    list_path = base_path + settings["HScoreUrl"]
    browser = None
    try:
        server.start()
        port = home.port or (443 if home.scheme == "https" else 80)
        log(f"hscore-server for {home.scheme}://{home.hostname}:{port} on 127.0.0.1:{server.port}")
        # The portal's host goes to the server; every other host is unknown.
        flags = [f"--host-resolver-rules=MAP {home.hostname} 127.0.0.1:{server.port}, MAP * ~NOTFOUND",
                 "--ignore-certificate-errors", f"--window-size={WINDOW[0]},{WINDOW[1]}"]
        browser = Browser(chromium, os.path.join(player.root, "profile"), flags,
                          log_path=os.path.join(player.root, "log", "chromium.log"))
        browser.attach_page(*WINDOW)

        # The look page: "Continue" leads to the online high-score list.
        _, look_url = player.run([player.host, player.library, "look"])
        check_page(browser, look_url, "HIGHSCORE", os.path.join(screenshots, "look.png"))
        browser.click_link("Continue")
        check_link(wait_for_page(browser, list_title, "Continue"), list_path, "look_game", settings)
        check_server_page(browser, list_title)

        # An empty table: the empty page, whose button leads there too.
        _, url = player.run([player.host, player.library, "init", "5", "3", "Nobody", "send"])
        check_page(browser, url, "SEND YOUR HIGH SCORE", os.path.join(screenshots, "empty.png"))
        browser.click_link("Go to Highscores")
        check_link(wait_for_page(browser, list_title, "Go to Highscores"), list_path, "look_game_empty", settings)

        # The demo plays and sends: the send page with its table and form.
        output, url = player.run([player.demo])
        page_file = urllib.parse.unquote(urllib.parse.urlsplit(url).path)
        check_page(browser, url, "POST YOUR HIGHSCORE", os.path.join(screenshots, "send.png"))
        table = demo_table(output)
        expect(len(table) >= 4, f"the demo's table has {len(table)} results")
        shown = browser.evaluate(
            "[...document.querySelectorAll('table[width=\"522\"] tr')].slice(1)"
            ".map(r => [...r.cells].map(c => c.textContent.trim()))")
        expect(shown == [list(row) for row in table],
               f"the send page shows {shown}, the demo printed {table}")
        in_page = browser.evaluate("document.querySelector('input[name=\"Data2\"]').value")

        # The packet in the page: signed, and carrying the library's report.
        summary, report = verify_packet(args.hscore, in_page, from_stdin=True)
        expect(re.search(r"^digest +[0-9A-F]{32}: holds ", summary, re.M), f"digest not good:\n{summary}")
        _, built = verify_packet(args.hscore, page_file, from_stdin=False)
        expect(report == built, "the form's report differs from the one in the library's page")
        results = list(ElementTree.fromstring(report).iter("Score"))
        quiet = [s.findtext("Name") for s in results if s.findtext("MKNum") == "0" or s.findtext("KKNum") == "0"]
        expect(not quiet, f"results without clicks or key repeats in the report: {quiet}")

        # "Send": the server answers with each result, its verdict and rank.
        browser.click_link("Send")
        check_link(wait_for_page(browser, "HIGHSCORE RECEIVED", "Send"), base_path + settings["HScorePostUrl"],
                   "post", settings)
        answered = browser.evaluate(
            "[...document.querySelectorAll('#results tr')].slice(1)"
            ".map(r => [...r.cells].map(c => c.textContent.trim()))")
        expect([row[:3] for row in answered] == [list(row) for row in table],
               f"the server answered {answered}, the demo printed {table}")
        expect(all(row[4] == "accepted" and row[3].isdigit() for row in answered),
               f"not every result was accepted with a rank: {answered}")
        check_server_page(browser, "HIGHSCORE RECEIVED", os.path.join(screenshots, "answer.png"))
        log(f"posted: {len(answered)} results accepted, ranks {[row[3] for row in answered]}")

        # The look page again (every page has the same file): its link
        # leads to the list with the results.
        _, look_url = player.run([player.host, player.library, "look"])
        check_page(browser, look_url, "HIGHSCORE", os.path.join(player.root, "log", "look-again.png"))
        browser.click_link("Continue")
        wait_for_page(browser, list_title, "Continue")
        boards = browser.evaluate(
            "Object.fromEntries([...document.querySelectorAll('table.board')].map(t => [t.dataset.mode,"
            " [...t.querySelectorAll('tr')].slice(1).map(r => [...r.cells].map(c => c.textContent.trim()))]))")
        for name, mode, points in table:
            expect(any(row[1:3] == [name, points] for row in boards.get(mode, [])),
                   f"{name} {points} is not on the online list of {mode}: {boards}")
        check_server_page(browser, list_title, os.path.join(screenshots, "list.png"))
        log(f"online list: {sum(len(rows) for rows in boards.values())} results in {len(boards)} modes")

        if dll_page:
            # The DLL's send page, as Wine left it: its form to the server.
            browser.navigate("file://" + urllib.parse.quote(os.path.abspath(dll_page)))
            expect(browser.evaluate("document.title") == "POST YOUR HIGHSCORE", "the DLL's page is no send page")
            browser.click_link("Send")
            href = wait_for_page(browser, "HIGHSCORE RECEIVED", "Send on the DLL's page")
            expect(urllib.parse.urlsplit(href).path == base_path + "/scores/post", f"the DLL's form went to {href}")
            answered = browser.evaluate(
                "[...document.querySelectorAll('#results tr')].slice(1)"
                ".map(r => [...r.cells].map(c => c.textContent.trim()))")
            expect(answered and all(row[-1] == "accepted" for row in answered),
                   f"the DLL's results were not all accepted: {answered}")
            log(f"the DLL's page posted: {answered}")
    finally:
        if browser:
            browser.close()
        status = server.stop()
    expect(status == 0, f"hscore-server exited with {status}:\n{server.text()}")
    expect(os.path.isfile(os.path.join(server.folder, "hscore.sqlite3")), "no SQLite file beside the configuration")
    log("PASS: pages in the browser, with the score server")
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--host", required=True, help="hscore_host (tests/system)")
    parser.add_argument("--demo", required=True, help="hscore-demo in its game folder (examples)")
    parser.add_argument("--hscore", required=True, help="the hscore tool (tools/hscore)")
    parser.add_argument("--server", required=True, help="hscore-server (server/)")
    parser.add_argument("--home-url", required=True, help="the build's HSCORE_GLB_HOME_URL")
    parser.add_argument("--glb-cfg-path", required=True, help="the build's HSCORE_GLB_CFG_PATH")
    parser.add_argument("--scratch", required=True, help="a folder to empty and use")
    parser.add_argument("--salt-file", required=True, help="the build's salt (its first line)")
    parser.add_argument("--wine-page", help="the send page of the DLL that the Wine test wine.pages keeps")
    args = parser.parse_args()
    if not os.path.isabs(args.scratch) or os.path.dirname(args.scratch) in ("", "/"):
        parser.error("give an absolute scratch folder below a folder")
    try:
        return run(args)
    except (Failure, BrowserError, subprocess.SubprocessError, OSError) as problem:
        log(f"FAIL: {problem}")
        return 1


if __name__ == "__main__":
    sys.exit(main())
