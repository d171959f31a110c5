#!/usr/bin/env python3
"""The moderators' console in headless Firefox (Debian's firefox-esr,
driven through Marionette) against a real hscore-server on SQLite: the
same set-up as console_browser.py. Firefox logs in with the login form,
opens the queue, the two held-back results, the audit trail and the
password page, and each page is no wider than the window at 1280 x 800
and at a phone's width (500 px, the narrowest window of Firefox, with the
phone's layout); the pictures of the evidence are drawn (each SVG has a
size).

Exit status: 0 passed, 1 failed, 77 skipped (no firefox-esr), 64 usage.

The screenshots go to SCRATCH/screenshots (desk-N.png, phone-N.png).
"""

import os
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "server", "system"))
from console_browser import DESK, NAME, PASSWORD, PHONE, SKIP, WAIT, WIDTHS, console_server, fill_console  # noqa: E402
from marionette_browser import Firefox, FirefoxError  # noqa: E402
from score_server import ServerFailure as Failure, expect, log, script_main  # noqa: E402


def wait_for(firefox, script, what, *args, seconds=WAIT):
    """Until the script (a function body of `args`) returns true."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        try:
            if firefox.evaluate(script, *args):
                return
        except FirefoxError:
            pass  # a document going away while it was asked
        time.sleep(0.1)
    raise Failure(f"{what}: not seen in {seconds} s (at {firefox.evaluate('return location.href')})")


def check_page(firefox, url, what, shot):
    """Nothing outside the scrolled tables wider than the window, every
    picture drawn."""
    firefox.navigate(url)
    wait_for(firefox, "return document.readyState === 'complete'", what)
    here = firefox.evaluate("return location.href")
    expect(here == url, f"{what}: sent on to {here}")
    wide = firefox.evaluate(f"return (d => {WIDTHS})(document)")
    expect(wide[0] <= wide[1] and not wide[2], f"{what} is wider than the window: {wide}")
    undrawn = firefox.evaluate("return [...document.querySelectorAll('svg')].filter(s => {"
                               " const r = s.getBoundingClientRect(); return r.width < 50 || r.height < 30; }).length")
    expect(undrawn == 0, f"{what}: {undrawn} pictures without a size")
    firefox.screenshot(shot)


def log_in(firefox, console):
    firefox.navigate(console)
    wait_for(firefox, "return location.pathname === '/console/login' && !!document.querySelector('input[name=name]')",
             "the login form after the console's address")
    firefox.evaluate("document.querySelector('input[name=name]').value = arguments[0];"
                     " document.querySelector('input[name=password]').value = arguments[1];"
                     " document.querySelector('form.login button').click();", NAME, PASSWORD)
    wait_for(firefox, "return location.pathname === '/console/queue' && document.readyState === 'complete'"
             " && document.querySelectorAll('article.entry').length === 2", "the queue of two after the login")
    expect(firefox.evaluate("return document.cookie") == "", "the session cookie is readable by a script")


# (name, window size). Firefox's window is 500 px wide at least (and its
# headless window draws one CSS pixel on one screen pixel): the phone's is
# that narrowest, with the phone's layout (below 640 px), as a large phone's.
SCREENS = (("desk", DESK), ("phone", (500, PHONE[1])))


def run(args):
    firefox_path = os.environ.get("HSCORE_FIREFOX") or shutil.which("firefox-esr") or shutil.which("firefox")
    if not firefox_path:
        log("SKIP: firefox is not installed (apt-get install firefox-esr)")
        return SKIP
    scratch = args.scratch
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(scratch)
    screenshots = os.path.join(scratch, "screenshots")
    os.makedirs(screenshots)
    server = console_server(args, scratch)
    firefox = None
    try:
        honest, forged = fill_console(server, args.report)
        console = f"http://127.0.0.1:{server.admin_port}/console/"
        for screen, size in SCREENS:
            firefox = Firefox(firefox_path, os.path.join(scratch, f"profile-{screen}"),
                              os.path.join(scratch, f"firefox-{screen}.log"))
            firefox.resize(*size)
            log_in(firefox, console)
            shown = firefox.evaluate("return [window.innerWidth, window.matchMedia('(max-width: 640px)').matches]")
            expect(shown[0] == size[0] and shown[1] == (size[0] <= 640), f"the {screen}'s window: {shown}")
            pages = [("queue?order=highest", "the queue"), (f"results/{forged}", "the forged result's page"),
                     (f"results/{honest}", "the honest result's page"), ("actions", "the audit trail"),
                     ("password", "the password page")]
            for i, (path, what) in enumerate(pages):
                check_page(firefox, console + path, f"{what} at the {screen}'s width",
                           os.path.join(screenshots, f"{screen}-{i}.png"))
            expect(firefox.evaluate("return document.querySelectorAll('section.evidence svg').length") == 0,
                   "the audit trail has pictures")
            firefox.navigate(console + f"results/{forged}")
            expect(firefox.evaluate("return document.querySelectorAll('section.evidence svg').length") >= 4,
                   "the result's page has not its pictures")
            firefox.close()
            firefox = None
        log(f"console in Firefox: logged in, the queue, results {forged} and {honest} the audit trail and the password page fit at"
            f" {DESK[0]} and {SCREENS[1][1][0]} px; screenshots in {screenshots}")
    finally:
        if firefox:
            firefox.close()
        server.stop()
    log("PASS: the console in Firefox")
    return 0


def main():
    return script_main(__doc__, run, problems=(FirefoxError,))


if __name__ == "__main__":
    sys.exit(main())
