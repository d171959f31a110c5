#!/usr/bin/env python3
"""The library's pages in a real browser (headless Chromium).

The look page and the empty page come from hscore_host, the send page from
the demo game after it has played. Each page is opened in Chromium from the
file address that the library handed to its browser, checked (title, every
image loaded, on the send page the result table), photographed, and then
used as a player would: "Continue" on the look page, "Go to Highscores" on
the empty page, "Send" on the send page. The links and the form go to the
portal's home address; Chromium resolves its host to a stand-in server on
127.0.0.1 (score_endpoint.py), so no special build is needed. The server
checks the query keys krp, referer2, event1 and event2, and the posted
field Data2 is checked with `hscore verify-packet`: its digest holds, and
its report is the one in the page that the library wrote.

Exit status: 0 passed, 1 failed, 77 skipped (no chromium, or no openssl for
an https portal address), 64 usage.

The screenshots go to SCRATCH/screenshots, or to the folder that
HSCORE_BROWSER_SCREENSHOTS names (docs/screenshots holds the ones the README
shows).
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import time
import urllib.parse
import xml.etree.ElementTree as ElementTree

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cdp_browser import Browser, BrowserError  # noqa: E402
from score_endpoint import ScoreEndpoint, make_certificate  # noqa: E402

SKIP = 77
DMARK = "D-4711"
WINDOW = (760, 640)
REQUEST_WAIT = 20  # seconds for the browser's request to reach the server


class Failure(Exception):
    pass


def expect(condition, what):
    if not condition:
        raise Failure(what)


def log(text):
    print(text, flush=True)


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
        # the Linux build: a text value is type 1, then the terminated text).
        key = os.path.join(scratch, "etc/xdg/HScoreDll/registry",
                           *[part.lower() for part in glb_cfg_path.split("\\") if part])
        os.makedirs(key)
        with open(os.path.join(key, "dmark.value"), "wb") as out:
            out.write(b"\x01\x00\x00\x00" + DMARK.encode() + b"\x00")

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


def check_link_request(request, method, path, event2, settings):
    """What a link or the form of a page brought to the portal."""
    expect(request is not None, f"no request reached the server for event2={event2}")
    log(f"server: {request}")
    expect(request.method == method, f"{event2}: method {request.method}, expected {method}")
    expect(request.path == path, f"{event2}: path {request.path!r}, expected {path!r}")
    expected = {"krp": [DMARK], "referer2": ["hscoredll"], "event1": ["hscore_" + settings["GName"]],
                "event2": [event2]}
    expect(request.query == expected, f"{event2}: query {request.query}, expected {expected}")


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

def run(args):
    chromium = os.environ.get("HSCORE_CHROMIUM") or shutil.which("chromium") or shutil.which("chromium-browser")
    if not chromium:
        log("SKIP: chromium is not installed (apt-get install chromium)")
        return SKIP
    home = urllib.parse.urlsplit(args.home_url)
    if home.scheme == "https" and not shutil.which("openssl"):
        log("SKIP: openssl is not installed; the https stand-in server needs a certificate")
        return SKIP
    screenshots = os.environ.get("HSCORE_BROWSER_SCREENSHOTS") or os.path.join(args.scratch, "screenshots")

    player = Player(args.scratch, args.demo, args.host, args.glb_cfg_path)
    os.makedirs(screenshots, exist_ok=True)
    settings = player.settings()
    base_path = home.path.rstrip("/")

    certificate = make_certificate(home.hostname, player.root) if home.scheme == "https" else None
    endpoint = ScoreEndpoint(certificate)
    port = home.port or (443 if home.scheme == "https" else 80)
    log(f"stand-in for {home.scheme}://{home.hostname}:{port} on 127.0.0.1:{endpoint.port}")
    # The portal's host goes to the stand-in; every other host is unknown.
    flags = [f"--host-resolver-rules=MAP {home.hostname} 127.0.0.1:{endpoint.port}, MAP * ~NOTFOUND",
             "--ignore-certificate-errors", f"--window-size={WINDOW[0]},{WINDOW[1]}"]
    browser = Browser(chromium, os.path.join(player.root, "profile"), flags,
                      log_path=os.path.join(player.root, "log", "chromium.log"))
    try:
        browser.attach_page(*WINDOW)

        # The look page: "Continue" leads to the online high-score list.
        _, url = player.run([player.host, player.library, "look"])
        check_page(browser, url, "HIGHSCORE", os.path.join(screenshots, "look.png"))
        browser.click_link("Continue")
        check_link_request(endpoint.next_request(REQUEST_WAIT), "GET", base_path + settings["HScoreUrl"],
                           "look_game", settings)

        # An empty table: the empty page, whose button leads there too.
        _, url = player.run([player.host, player.library, "init", "5", "3", "Nobody", "send"])
        check_page(browser, url, "SEND YOUR HIGH SCORE", os.path.join(screenshots, "empty.png"))
        browser.click_link("Go to Highscores")
        check_link_request(endpoint.next_request(REQUEST_WAIT), "GET", base_path + settings["HScoreUrl"],
                           "look_game_empty", settings)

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
        browser.click_link("Send")
        request = endpoint.next_request(REQUEST_WAIT)
        check_link_request(request, "POST", base_path + settings["HScorePostUrl"], "post", settings)
        expect(sorted(request.form) == ["Data2"], f"the form posted {sorted(request.form)}, expected Data2 only")
        posted = request.form["Data2"][0]
        expect(posted == in_page, "the posted Data2 differs from the page's field")

        # The posted packet: signed, and carrying the library's report.
        summary, report = verify_packet(args.hscore, posted, from_stdin=True)
        expect(re.search(r"^digest +[0-9A-F]{32}: holds ", summary, re.M), f"digest not good:\n{summary}")
        _, built = verify_packet(args.hscore, page_file, from_stdin=False)
        expect(report == built, "the posted report differs from the one in the library's page")
        results = list(ElementTree.fromstring(report).iter("Score"))
        scores = [(s.findtext("Name"), s.findtext("Points")) for s in results]
        expect(scores == [(name, points) for name, _, points in table],
               f"the report holds {scores}, the demo printed {table}")
        # The demo reports clicks and key repeats through the Linux input calls.
        quiet = [s.findtext("Name") for s in results if s.findtext("MKNum") == "0" or s.findtext("KKNum") == "0"]
        expect(not quiet, f"results without clicks or key repeats in the report: {quiet}")
        log(f"posted packet: digest holds, report of {len(scores)} results equals the library's")

        leftover = endpoint.next_request(1)
        expect(leftover is None, f"an unexpected request reached the server: {leftover}")
    finally:
        browser.close()
        endpoint.stop()
    log("PASS: pages in the browser")
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--host", required=True, help="hscore_host (tests/system)")
    parser.add_argument("--demo", required=True, help="hscore-demo in its game folder (examples)")
    parser.add_argument("--hscore", required=True, help="the hscore tool (tools/hscore)")
    parser.add_argument("--home-url", required=True, help="the build's HSCORE_GLB_HOME_URL")
    parser.add_argument("--glb-cfg-path", required=True, help="the build's HSCORE_GLB_CFG_PATH")
    parser.add_argument("--scratch", required=True, help="a folder to empty and use")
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
