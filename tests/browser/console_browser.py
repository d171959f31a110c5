#!/usr/bin/env python3
"""The moderators' console in a real browser (headless Chromium) against a
real hscore-server on SQLite, as a moderator uses it.

The server holds every result that would enter the top three of its game
for review. Three results are let through with the admin command first,
five below them go on the board by the rules alone; two more, above them,
wait. Chromium then opens the console on the admin
listener, logs in with the keyboard's fields and the mouse, opens the queue
(1280 x 800, and at a phone's width: nothing wider than the screen),
opens the held-back result with the most points, photographs it, accepts
it, opens the other one and rejects it with a reason, and reads the public
online list on the players' listener: the accepted result is on it, the
rejected one is not, and the player API gives the rejection's reason. Last,
the moderator gives their account a new password on the console's page
(which fits at both widths) and logs out.

Exit status: 0 passed, 1 failed, 77 skipped (no chromium), 64 usage.

The screenshots go to SCRATCH/screenshots, or to the folder that
HSCORE_BROWSER_SCREENSHOTS names (docs/screenshots holds the ones the README
shows: console-queue.png, console-result.png, console-queue-phone.png).
"""

import base64
import json
import os
import re
import shutil
import subprocess
import sys
import time
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "server", "system"))
from cdp_browser import Browser, BrowserError  # noqa: E402
from score_server import Server, ServerFailure as Failure, expect, log, script_main  # noqa: E402
from server_console import config, one_score  # noqa: E402
from server_operations import GAME, POST, signed_form  # noqa: E402

SKIP = 77
NAME, PASSWORD = "moderator", "a long moderator's password"
DESK, PHONE = (1280, 800), (390, 844)
WAIT = 20


def wait_for(browser, expression, what, seconds=WAIT):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        try:
            if browser.evaluate(expression):
                return
        except BrowserError:
            pass  # a document going away while it was asked
        time.sleep(0.1)
    raise Failure(f"{what}: not seen in {seconds} s (at {browser.evaluate('location.href')})")


def press(browser, selector):
    """A click of the mouse on the element, scrolled into the window."""
    where = browser.evaluate(
        f"(() => {{ const e = document.querySelector({json.dumps(selector)}); if (!e) return null;"
        " e.scrollIntoView({block: 'center'}); const r = e.getBoundingClientRect();"
        " return {x: r.left + r.width / 2, y: r.top + r.height / 2}; })()")
    expect(where, f"the page has no {selector}")
    browser.click(where["x"], where["y"])


def type_into(browser, selector, text):
    """Clicks into the field and types the text with the keyboard."""
    press(browser, selector)
    browser.send("Input.insertText", {"text": text})


def as_phone(browser):
    """A phone's screen: its width, and scroll bars over the page as a
    phone draws them."""
    browser.send("Emulation.setDeviceMetricsOverride",
                 {"width": PHONE[0], "height": PHONE[1], "deviceScaleFactor": 1, "mobile": True})
    time.sleep(0.3)


def window_shot(browser, path):
    """A PNG of what the window shows."""
    data = browser.send("Page.captureScreenshot", {"format": "png"})["data"]
    with open(path, "wb") as out:
        out.write(base64.b64decode(data))


def go(browser, url):
    """Opens `url`, which may send the browser on elsewhere (a login)."""
    answer = browser.send("Page.navigate", {"url": url})
    expect(not answer.get("errorText"), f"cannot open {url}: {answer.get('errorText')}")
    time.sleep(0.2)


def text_of(browser):
    return browser.evaluate("document.body.innerText")


# [the page's width, the window's, up to three elements (outside the scrolled
# tables) whose right edge is past the window's] of the document `d`.
WIDTHS = ("[d.documentElement.scrollWidth, d.documentElement.clientWidth,"
          " [...d.querySelectorAll('body *')].filter(e => !e.closest('.scroll') && e.getBoundingClientRect().right >"
          " d.documentElement.clientWidth + 0.5).slice(0, 3).map(e => e.tagName + '.' +"
          " e.className + ' ' + Math.round(e.getBoundingClientRect().right))]")


def check_fits(browser, what):
    wide = browser.evaluate(f"(d => {WIDTHS})(document)")
    expect(wide[0] <= wide[1] and not wide[2], f"{what} is wider than the window: {wide[0]} > {wide[1]} px: {wide[2]}")


def post(server, template, uid, name, points):
    status, _, page = server.post_form(signed_form(one_score(template, uid, name.encode(), points)))
    expect(status == 200, f"a post of {name}: {status} {page[:200]!r}")
    return min(r["id"] for r in server.player(uid)["results"])


def fewer_changes(report, fewer):
    """The report's one score without the `fewer` smallest kinds of its
    changes (PStat's first lines, SStat's with them, TStat counted again),
    its points what the rest adds up to: a lesser game, every rule agreeing."""
    def stat(name):
        return re.search(rb"<%s type=\"text\">([^<]*)</%s>" % (name, name), report)[1].decode()

    steps = [tuple(map(int, line.split(":"))) for line in stat(b"PStat").split(";\n") if line][fewer:]
    rates = [line for line in stat(b"SStat").split(";\n") if line][fewer:]
    changes = sum(count for _, count in steps)
    for name, text in ((b"PStat", "".join(f"{k}:{n};\n" for k, n in steps)),
                       (b"SStat", "".join(f"{line};\n" for line in rates)), (b"TStat", f"0:{changes};\n")):
        report = re.sub(rb"(<%s type=\"text\">)[^<]*" % name, lambda m: m[1] + text.encode(), report, count=1)
    return re.sub(rb"<Points>\d+</Points>", b"<Points>%d</Points>" % sum(k * n for k, n in steps), report, count=1)


def console_server(args, scratch):
    """A server of the console's test whose demo release is a known one:
    what holds a result is its place and its play."""
    release = ("[[games.releases]]\nname = \"demo 1.0\"\nexe = -1956273836\nlibrary = -2071434398\n"
               "settings = -85687918\n")
    return Server(args.server, os.path.join(scratch, "server"), "console",
                  config(os.path.join(scratch, "data", "scores.sqlite3")) + release, GAME, POST)


def fill_console(server, report_path):
    """Starts the server, adds the moderator's account, lets three results
    onto the board by hand, posts five below them that the rules let on and
    two above them that wait: (the honest one's id, the forged one's id)."""
    with open(report_path, "rb") as report:
        template = report.read()
    server.start()
    done = subprocess.run([server.binary, "--config", server.config, "admin", "user", "add", NAME, "--role",
                           "moderator"], input=PASSWORD + "\n", capture_output=True, text=True, timeout=60)
    expect(done.returncode == 0, f"admin user add: {done.stderr}")
    for i, (name, points) in enumerate((("Ada", 3100), ("Bruno", 2900), ("Chiara", 2700))):
        held = post(server, template, f"{i + 1:032X}", name, points)
        expect(server.admin("accept", str(held), "let through")[0] == 0, "admin accept")
    # Below the top three, as the rules alone let them on: the median that
    # a held result is set beside is of these.
    for i, (name, fewer) in enumerate((("Gita", 13), ("Hal", 15), ("Ines", 17), ("Jun", 19), ("Kofi", 22))):
        report = fewer_changes(one_score(template, f"{i + 0x41:032X}", name.encode(), 0), fewer)
        expect(server.post_form(signed_form(report))[0] == 200, f"a post of {name}")
    honest = post(server, template, "A1" * 16, "Dmitri", 3698)  # the report's own points
    forged = post(server, template, "F0" * 16, "Ev\x1b[2Je <b>", 39000)
    expect(sorted([honest, forged]) == sorted(int(line.split("\t")[0]) for line in
                                              server.admin("list-flagged")[1].splitlines() if "\t" in line),
           "the two results are not the ones awaiting review")
    return honest, forged


def run(args):
    chromium = os.environ.get("HSCORE_CHROMIUM") or shutil.which("chromium") or shutil.which("chromium-browser")
    if not chromium:
        log("SKIP: chromium is not installed (apt-get install chromium)")
        return SKIP
    scratch = args.scratch
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(scratch)
    screenshots = os.environ.get("HSCORE_BROWSER_SCREENSHOTS") or os.path.join(scratch, "screenshots")
    os.makedirs(screenshots, exist_ok=True)
    server = console_server(args, scratch)
    browser = None
    try:
        honest, forged = fill_console(server, args.report)
        browser = Browser(chromium, os.path.join(scratch, "profile"),
                          log_path=os.path.join(scratch, "chromium.log"))
        browser.attach_page(*DESK)
        console = f"http://127.0.0.1:{server.admin_port}/console/"
        go(browser, console)
        wait_for(browser, "location.pathname === '/console/login' && !!document.querySelector('input[name=name]')",
                 "the login form after the console's address")
        type_into(browser, "input[name=name]", NAME)
        type_into(browser, "input[name=password]", PASSWORD)
        press(browser, "form.login button")
        wait_for(browser, "location.pathname === '/console/queue' && document.readyState === 'complete'", "the queue")
        wait_for(browser, "document.querySelectorAll('article.entry').length === 2", "two results in the queue")
        queue = text_of(browser)
        expect("2 awaiting review" in queue and "would take rank 1" in queue, f"the queue says: {queue[:400]!r}")
        expect(browser.evaluate("document.cookie") == "", "the session cookie is readable by a script")
        browser.evaluate("document.querySelector('select[name=order]').value = 'highest'")
        press(browser, "form.filters button")
        wait_for(browser, "location.search.includes('order=highest') && document.readyState === 'complete'",
                 "the queue, highest first")
        first = browser.evaluate("document.querySelector('article.entry h2 a').getAttribute('href')")
        expect(first == f"/console/results/{forged}", f"the highest result first: {first}")
        shown = browser.evaluate("document.querySelector('article.entry .name').textContent")
        expect(shown == "Ev\\x1B[2Je <b>", f"the name as text: {shown!r}")
        browser.screenshot(os.path.join(screenshots, "console-queue.png"))
        check_fits(browser, "the queue at 1280 px")
        as_phone(browser)
        check_fits(browser, "the queue at a phone's width")
        browser.screenshot(os.path.join(screenshots, "console-queue-phone.png"))
        browser.resize(*DESK)

        # The forged result: looked at, photographed, rejected with a reason.
        browser.click_link(f"Result {forged}")
        wait_for(browser, f"location.pathname === '/console/results/{forged}' && document.readyState === 'complete'",
                 "the held-back result's page")
        page = text_of(browser)
        for words in ("39000 points", "Held by", "Decision", "The machine", "Every field of the report"):
            expect(words in page, f"the result's page lacks {words!r}")
        expect("26:12:31:10:13:17" not in page, "the report's every field is not folded away")
        press(browser, "details.every summary")
        wait_for(browser, "document.querySelector('details.every').open", "the report's every field unfolded")
        expect("26:12:31:10:13:17" in text_of(browser), "the report's time stamp is not among its fields")
        press(browser, "details.every summary")
        expect(browser.evaluate("!!document.querySelector('section.evidence')"), "the result's page has no evidence")
        browser.evaluate("window.scrollTo(0, 0)")
        window_shot(browser, os.path.join(screenshots, "console-result.png"))
        check_fits(browser, "the result's page at 1280 px")
        as_phone(browser)
        check_fits(browser, "the result's page at a phone's width")
        browser.resize(*DESK)
        type_into(browser, f"form[action='/console/results/{forged}/reject'] input[name=note]",
                  "Your score's changes are not ones the game makes.")
        press(browser, f"form[action='/console/results/{forged}/reject'] button")
        wait_for(browser, "location.search.includes('done=reject') && document.readyState === 'complete'",
                 "the page after the rejection")
        expect("Rejected: the result stays off the boards." in text_of(browser), "no word of the rejection")

        # The honest one, from the queue: accepted.
        browser.navigate(console + "queue")
        wait_for(browser, "document.querySelectorAll('article.entry').length === 1", "one result left in the queue")
        browser.click_link(f"Result {honest}")
        wait_for(browser, f"location.pathname === '/console/results/{honest}' && document.readyState === 'complete'",
                 "the honest result's page")
        type_into(browser, f"form[action='/console/results/{honest}/accept'] input[name=note]", "a real play")
        press(browser, f"form[action='/console/results/{honest}/accept'] button")
        wait_for(browser, "location.search.includes('done=accept') && document.readyState === 'complete'",
                 "the page after the acceptance")
        expect("Accepted: the result is on the boards." in text_of(browser), "no word of the acceptance")

        # The public list, on the players' listener.
        browser.navigate(f"http://127.0.0.1:{server.port}/highscores/star-miner")
        listed = text_of(browser)
        expect("Dmitri" in listed and "3698" in listed, f"the accepted result is not on the public list: {listed[:300]!r}")
        expect("39000" not in listed, "the rejected result is on the public list")
        rejected = next(r for r in server.player("F0" * 16)["results"] if r["id"] == forged)
        expect(rejected["status"] == "not accepted" and rejected["reason"].startswith("Your score's changes"),
               f"the player API of the rejected result: {rejected}")
        trail = server.admin("actions", "--actor", NAME)[1].splitlines()
        expect([line.split("\t")[1] for line in trail] == ["accept", "reject"], f"admin actions: {trail}")

        # A new password from the console's own page: the session goes on.
        browser.navigate(console + "password")
        wait_for(browser, "document.readyState === 'complete' && !!document.querySelector('input[name=again]')",
                 "the password page")
        check_fits(browser, "the password page at 1280 px")
        as_phone(browser)
        check_fits(browser, "the password page at a phone's width")
        browser.resize(*DESK)
        type_into(browser, "input[name=current]", PASSWORD)
        type_into(browser, "input[name=password]", PASSWORD + " of now")
        type_into(browser, "input[name=again]", PASSWORD + " of now")
        press(browser, "form[action='/console/password'] button")
        wait_for(browser, "location.search.includes('done=password') && document.readyState === 'complete'",
                 "the page after the new password")
        expect("Your password was changed" in text_of(browser), "no word of the new password")
        trail = server.admin("actions", "--action", "user-passwd")[1]
        expect(f"\tuser-passwd\t{NAME}\t{NAME}" in trail and PASSWORD not in trail, f"the new password's record: {trail!r}")

        # Logged out: the console asks for a login again.
        browser.navigate(console + "queue")
        press(browser, "form.logout button")
        wait_for(browser, "location.pathname === '/console/login'", "the login form after logging out")
        go(browser, console + "queue")
        wait_for(browser, "location.pathname === '/console/login'", "the login form for the queue after logging out")
        log(f"console: logged in, queue of 2, result {forged} rejected, result {honest} accepted and listed; "
            f"screenshots in {screenshots}")
    finally:
        if browser:
            browser.close()
        server.stop()
    log("PASS: the console in Chromium")
    return 0


def main():
    return script_main(__doc__, run, problems=(BrowserError,))


if __name__ == "__main__":
    sys.exit(main())
