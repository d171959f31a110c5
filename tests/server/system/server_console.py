#!/usr/bin/env python3
"""The moderators' console of hscore-server for real, on free loopback ports
over SQLite in a scratch folder or over the scratch PostgreSQL server, as a
moderator and as an attacker use it:

  accounts    admin user add/passwd/remove/list: the password from standard
              input only, weak ones and bad names or roles refused, kept as
              an Argon2id hash; a new password or a removal ends sessions
  security    a table of cases, each checked to change nothing: no page or
              action without a session; a moderator manages no account; a
              POST without its CSRF token, with a wrong one or another
              session's is refused; a cookie copied before logout, or used
              past its idle or absolute expiry, opens nothing; the console
              is not on the players' listener; a name and a note full of
              HTML and control characters are shown as text on every page;
              the cookie's attributes (HttpOnly, SameSite=Strict, Secure
              with secure_cookie)
  throttle    failed logins for one name and from one address are slowed
              (429 with Retry-After, even for the right password) and logged
  password    an account's own new password in the console: the current
              one first (a wrong one refused, logged and slowed as a failed
              login), the new one twice and long enough; its other
              sessions end, this one goes on; in the audit trail, never in
              the log or the record
  sent again  a held play that its game sends again in later packets
              waits once; accepted or rejected, sent again it follows that
  rank        a held result's rank now beside its rank at arrival where the
              board moved since
  decisions   accept, reject (its reason in the player API), ban and unban
              from the console, each at once on the public board and in the
              audit trail and `admin actions` with the moderator's name; a
              held result's evidence pictures never beside those of one a
              moderator accepted (the median is of what the rules alone
              put on the board)

The packets are the demo's report (bench/data), one score each, signed with
the test's own salt; the game holds every result entering its top 3 for
review.

Exit status: 0 passed, 1 failed, 64 usage.
"""

import html
import http.client
import os
import re
import shutil
import subprocess
import sys
import time
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from score_server import Server, ServerFailure, expect, log, script_main  # noqa: E402
from server_operations import GAME, POST, psql, scratch_database, signed_form  # noqa: E402
from server_operations import config_text as operations_config  # noqa: E402

ADMIN, ADMIN_PASSWORD = "root-admin", "an admin's long password"
MODERATOR, MODERATOR_PASSWORD = "mod.erator", "a moderator's password"
# A name that is HTML and terminal control at once, as the library lets it
# through (windows-1252 bytes), and how the console must show it.
# (at most 32 characters, as the library keeps them).
HOSTILE_NAME = b"<script>alert(1)</script>\x1b[2J\x07"
HOSTILE_SHOWN = "&lt;script&gt;alert(1)&lt;/script&gt;<span class=\"ctl\">\\x1B</span>[2J<span class=\"ctl\">\\x07</span>"
HOSTILE_NAME_2 = b"<b>x</b>&amp;\"'\x1b]0;t\x07"
HOSTILE_SHOWN_2 = "&lt;b&gt;x&lt;/b&gt;&amp;amp;&quot;&#39;<span class=\"ctl\">\\x1B</span>]0;t<span class=\"ctl\">\\x07</span>"
HOSTILE_NOTE = "<img src=x onerror=alert(1)>\x1b]0;pwned\x07 \u202eevil"


def config(database, console=""):
    """The operations test's configuration with review of the top 3 places
    and the console's settings."""
    text = operations_config(database, extra=console)
    return text.replace("review_top = 0\n", "review_top = 3\n")


def one_score(template, uid, name, points, mode=0):
    """The demo's report with one score: its first, under this UID, name,
    points and mode."""
    text = template
    head, rest = text[:text.index(b"<Score>")], text[text.index(b"<Score>"):]
    score = rest[:rest.index(b"</Score>") + len(b"</Score>")]
    head = re.sub(rb"<UID>[^<]*</UID>", b"<UID>" + uid.encode() + b"</UID>", head, count=1)
    text_of_name = name.replace(b"&", b"&amp;").replace(b"<", b"&lt;").replace(b">", b"&gt;")
    score = re.sub(rb"<Name>[^<]*</Name>", lambda _: b"<Name>" + text_of_name + b"</Name>", score, count=1)
    score = re.sub(rb"<Points>\d+</Points>", b"<Points>%d</Points>" % points, score, count=1)
    score = re.sub(rb"<Level>\d+</Level>", b"<Level>%d</Level>" % mode, score, count=1)
    return head + score + b"\n</Data>\n"


def scores(template, uid, plays):
    """The demo's report under this UID with one score a play (name, points,
    mode), each the demo's first score otherwise: a game's table as it
    sends it with each new score."""
    one = [one_score(template, uid, name, points, mode) for name, points, mode in plays]
    head = one[0][:one[0].index(b"<Score>")]
    return head + b"".join(o[o.index(b"<Score>"):o.index(b"</Score>") + len(b"</Score>")] for o in one) + b"\n</Data>\n"


class Console:
    """A browser's side of the console: its cookies, the pages asked."""

    def __init__(self, server, source=None, port=None):
        self.server, self.source = server, source
        self.port = port or server.admin_port
        self.cookies = {}
        self.set_cookies = []  # every Set-Cookie header answered

    def request(self, method, path, fields=None, cookies=None):
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=30,
                                                source_address=(self.source, 0) if self.source else None)
        jar = self.cookies if cookies is None else cookies
        headers = {}
        if jar:
            headers["Cookie"] = "; ".join(f"{k}={v}" for k, v in jar.items())
        body = None
        if fields is not None:
            body = urllib.parse.urlencode(fields)
            headers["Content-Type"] = "application/x-www-form-urlencoded"
        try:
            connection.request(method, path, body=body, headers=headers)
            response = connection.getresponse()
            answer = response.read().decode("utf-8", "replace")
            for name, value in response.getheaders():
                if name.lower() == "set-cookie":
                    self.set_cookies.append(value)
                    if cookies is None:
                        pair = value.split(";")[0]
                        key, _, val = pair.partition("=")
                        if val and "Max-Age=0" not in value:
                            self.cookies[key] = val
                        else:
                            self.cookies.pop(key, None)
            return response.status, dict(response.getheaders()), answer
        finally:
            connection.close()

    def get(self, path, cookies=None):
        return self.request("GET", path, cookies=cookies)

    def post(self, path, fields, cookies=None):
        return self.request("POST", path, fields, cookies=cookies)

    def login(self, name, password, expect_status=303):
        status, _, page = self.get("/console/login")
        expect(status == 200, f"the login form: {status}")
        token = re.search(r'name="login" value="([0-9a-f]+)"', page)[1]
        status, headers, page = self.post("/console/login", {"login": token, "name": name, "password": password})
        expect(expect_status is None or status == expect_status,
               f"login of {name}: {status} (wanted {expect_status}) {page[:300]!r}")
        return status, headers

    def csrf(self, path="/console/queue"):
        status, _, page = self.get(path)
        expect(status == 200, f"GET {path}: {status}")
        return re.search(r'name="csrf" value="([0-9a-f]+)"', page)[1]


def admin_user(server, *args, password=None):
    done = subprocess.run([server.binary, "--config", server.config, "admin", "user", *args],
                          input=password if password is not None else "", capture_output=True, text=True, timeout=60)
    return done.returncode, done.stdout, done.stderr


def pending(server):
    status, out, err = server.admin("list-flagged")
    expect(status == 0, f"list-flagged: {err}")
    return sorted(int(line.split("\t")[0]) for line in out.splitlines() if "\t" in line)


def actions(server):
    status, out, err = server.admin("actions", "1000")
    expect(status == 0, f"actions: {err}")
    return out


def board(server):
    return [(entry["name"], entry["points"]) for entry in server.board(0)["entries"]]


def account_rows(server):
    """The accounts as the export holds them, their password hashes too."""
    status, out, err = server.admin("export", "-")
    expect(status == 0, f"export: {err}")
    return [line for line in out.splitlines() if line.startswith('{"table":"console_users"')]


def state(server):
    """What no refused request may change: the queue, the moderation
    record, the accounts (their passwords too), the board and the bans."""
    return (pending(server), actions(server), account_rows(server), board(server),
            server.admin("list-bans")[1])


def result_id(server, uid):
    return min(r["id"] for r in server.player(uid)["results"])


# ---------------------------------------------------------------- parts

def check_accounts(server):
    status, out, err = admin_user(server, "add", ADMIN, "--role", "admin", password=ADMIN_PASSWORD + "\n")
    expect(status == 0 and "added" in out, f"user add: {status} {out!r} {err!r}")
    status, out, err = admin_user(server, "add", MODERATOR, "--role", "moderator", password=MODERATOR_PASSWORD + "\n")
    expect(status == 0, f"user add moderator: {status} {err!r}")
    cases = [  # (arguments, standard input, status, words of the error)
        (("add", "weak", "--role", "moderator"), "short\n", 2, "at least 10"),
        (("add", "nobody", "--role", "moderator"), "", 2, "no password"),
        (("add", "x<y>", "--role", "moderator"), "long enough pass\n", 2, "letters"),
        (("add", "someone", "--role", "root"), "long enough pass\n", 2, "moderator or admin"),
        (("add", "someone", "--role", "moderator", "--password", "on-the-command-line"), "", 2, "add takes"),
        (("add", ADMIN, "--role", "moderator"), "long enough pass\n", 1, "already"),
        (("passwd", "ghost"), "long enough pass\n", 1, "no account"),
        (("remove", "ghost"), "", 1, "no account"),
    ]
    for args, stdin, wanted, words in cases:
        status, out, err = admin_user(server, *args, password=stdin)
        expect(status == wanted and words in err, f"user {' '.join(args)}: {status} {out!r} {err!r}")
    status, out, _ = admin_user(server, "list")
    expect(out == f"{MODERATOR}\tmoderator\n{ADMIN}\tadmin\n", f"user list: {out!r}")
    expect(ADMIN_PASSWORD not in server.admin("export", "-")[1], "a password is kept in the clear")
    log(f"accounts: added an admin and a moderator; {len(cases)} bad commands refused; no password in the clear")


def check_listener_and_cookie(server, secure):
    for method, path in (("GET", "/console/login"), ("GET", "/console/queue"), ("POST", "/console/login"),
                         ("GET", "/console/style.css")):
        public = Console(server, port=server.port)
        status, headers, _ = public.request(method, path, {"x": "y"} if method == "POST" else None)
        expect(status in (404, 405) and "Set-Cookie" not in headers,
               f"{method} {path} on the players' listener: {status} {headers}")
    client = Console(server)
    client.login(ADMIN, ADMIN_PASSWORD)
    cookie = next(c for c in client.set_cookies if c.startswith("hscore_console="))
    parts = {p.strip().split("=")[0] for p in cookie.split(";")}
    expect({"HttpOnly", "SameSite", "Path"} <= parts and "SameSite=Strict" in cookie and "Path=/console" in cookie,
           f"the session cookie: {cookie}")
    expect(("Secure" in parts) == secure, f"the session cookie's Secure with secure_cookie = {secure}: {cookie}")
    status, headers, page = client.get("/console/queue")
    expect(status == 200 and "script-src" not in headers.get("Content-Security-Policy", "x")
           and "default-src 'none'" in headers.get("Content-Security-Policy", "")
           and headers.get("Cache-Control") == "no-store", f"the queue's headers: {headers}")
    return client


def check_security(server, template, admin, moderator):
    victim_uid = "C" * 32
    expect(server.post_form(signed_form(one_score(template, victim_uid, b"Victim", 5000)))[0] == 200, "a post")
    held = result_id(server, victim_uid)
    expect(held in pending(server), "the top result is not held for review")
    csrf = admin.csrf()
    other_csrf = moderator.csrf()
    expect(csrf != other_csrf, "two sessions share a CSRF token")
    posts = [  # (path, fields without csrf)
        (f"/console/results/{held}/accept", {"note": "x"}),
        (f"/console/results/{held}/reject", {"note": "x"}),
        (f"/console/machines/{victim_uid}/ban", {"note": "x", "back": str(held)}),
        (f"/console/machines/{victim_uid}/unban", {"note": "x"}),
        ("/console/users/add", {"name": "intruder", "role": "admin", "password": "intruders password"}),
        ("/console/users/remove", {"name": MODERATOR}),
        ("/console/password", {"current": ADMIN_PASSWORD, "password": "a new long password", "again": "a new long password"}),
        ("/console/logout", {}),
    ]
    gets = ["/console/queue", f"/console/results/{held}", "/console/actions", "/console/users", "/console/password",
            "/console/"]
    nobody = Console(server)
    stolen_before = dict(admin.cookies)
    before = state(server)
    table = []  # (case, request, status)

    def refused(case, client, method, path, fields=None, cookies=None, wanted=(403,)):
        status, headers, page = client.request(method, path, fields, cookies=cookies)
        ok = status in wanted
        if status == 303:
            ok = ok and headers.get("Location") == "/console/login"
        table.append((case, f"{method} {path}", status, ok))
        expect(ok, f"{case}: {method} {path} answered {status} {page[:200]!r}")
        return page

    for path in gets:
        refused("no session", nobody, "GET", path, wanted=(303,))
    for path, fields in posts:
        refused("no session", nobody, "POST", path, fields)
        refused("no session, a made-up token", nobody, "POST", path, dict(fields, csrf="0" * 64),
                cookies={"hscore_console": "f" * 64})
    refused("moderator", moderator, "GET", "/console/users")
    for path, fields in posts[4:6]:
        refused("moderator", moderator, "POST", path, dict(fields, csrf=other_csrf))
    for path, fields in posts:
        refused("no CSRF token", admin, "POST", path, fields)
        refused("a wrong CSRF token", admin, "POST", path, dict(fields, csrf=csrf[:-1] + ("0" if csrf[-1] != "0" else "1")))
        refused("another session's CSRF token", admin, "POST", path, dict(fields, csrf=other_csrf))
    expect(state(server) == before, "a refused request changed something")
    expect(admin.get("/console/queue")[0] == 200, "the admin's session ended by a refused logout")

    # A cookie copied before logout opens nothing after it.
    status, _, _ = admin.post("/console/logout", {"csrf": csrf})
    expect(status == 303 and "hscore_console" not in admin.cookies, f"logout: {status}")
    thief = Console(server)
    for path in gets[:2]:
        refused("cookie stolen before logout", thief, "GET", path, cookies=stolen_before, wanted=(303,))
    refused("cookie stolen before logout", thief, "POST", posts[0][0], dict(posts[0][1], csrf=csrf),
            cookies=stolen_before)
    after = state(server)
    expect(after == before, f"a stolen cookie changed something: {[(a, b) for a, b in zip(before, after) if a != b]}")

    # A new password ends the moderator's session; so does a removal.
    stolen = dict(moderator.cookies)
    expect(admin_user(server, "passwd", MODERATOR, password=MODERATOR_PASSWORD + "!\n")[0] == 0, "user passwd")
    refused("cookie after a new password", thief, "GET", "/console/queue", cookies=stolen, wanted=(303,))
    moderator.cookies.clear()
    moderator.login(MODERATOR, MODERATOR_PASSWORD, expect_status=403)
    moderator.login(MODERATOR, MODERATOR_PASSWORD + "!")
    log("security: " + "; ".join(f"{case}: {request} -> {status}" for case, request, status, _ in table[:3]) + " ...")
    return table, held, victim_uid


def check_hostile_text(server, template, admin):
    uid = "D" * 32
    for name, points in ((HOSTILE_NAME, 6000), (HOSTILE_NAME_2, 5900)):
        status, _, answer = server.post_form(signed_form(one_score(template, uid, name, points)))
        expect(status == 200, f"the hostile post: {status} {answer[:200]!r}")
    held = result_id(server, uid)
    csrf = admin.csrf()
    status, _, _ = admin.post(f"/console/machines/{uid}/ban", {"csrf": csrf, "note": HOSTILE_NOTE, "back": str(held)})
    expect(status == 303, f"ban with a hostile note: {status}")
    status, _, _ = admin.post(f"/console/machines/{uid}/unban", {"csrf": csrf, "note": HOSTILE_NOTE})
    expect(status == 303, f"unban: {status}")
    pages = {path: admin.get(path) for path in ("/console/queue", f"/console/queue?uid={uid}", f"/console/results/{held}",
                                                "/console/actions", f"/console/actions?target={uid}")}
    for path, (status, _, page) in pages.items():
        expect(status == 200, f"GET {path}: {status}")
        expect("<script>" not in page and "<img" not in page and "<b>x" not in page,
               f"{path}: a player's or moderator's HTML is markup")
        expect(not re.search(r"[\x00-\x08\x0b\x0c\x0e-\x1f\x7f\u202e]", page), f"{path}: a control character raw")
    for path in ("/console/queue", f"/console/results/{held}"):
        for shown in (HOSTILE_SHOWN, HOSTILE_SHOWN_2):
            expect(shown in pages[path][2], f"{path}: the name is not shown as text: "
                   f"{re.findall(r'class=.name.>(.*?)</span></span>', pages[path][2])[:2]}")
    expect("&lt;img src=x onerror=alert(1)&gt;<span class=\"ctl\">\\x1B</span>]0;pwned" in pages["/console/actions"][2],
           "the audit trail does not show the note as text")
    expect(r"\u202E" in pages["/console/actions"][2], "the bidirectional override is not shown")
    result_page = pages[f"/console/results/{held}"][2]
    pictures = re.findall(r'<svg [^>]*role="img"', result_page)
    expect(len(pictures) == 6 and 'class="score-line"' in result_page and "shows no result yet" in result_page,
           f"the result's page has not its evidence alone (its mode shows none): {len(pictures)} pictures")
    log(f"hostile text: the name and note shown as text on {len(pages)} pages")
    return held


def check_no_account_oracle(server):
    """A wrong password answers alike whether the name has an account."""
    pages = []
    for name in (MODERATOR, "ghost.one"):
        client = Console(server, source="127.0.0.4")
        status, _, page = client.get("/console/login")
        token = re.search(r'name="login" value="([0-9a-f]+)"', page)[1]
        status, headers, page = client.post("/console/login", {"login": token, "name": name, "password": "not it at all"})
        pages.append((status, re.sub(r'value="[0-9a-f]{64}"', "", page).replace(html.escape(name), "NAME")))
    expect(pages[0] == pages[1], f"a wrong password answers otherwise for an account: {pages[0][0]} {pages[1][0]}")
    Console(server, source="127.0.0.4").login(MODERATOR, MODERATOR_PASSWORD + "!")


def check_throttle(server, address="127.0.0.2"):
    attacker = Console(server, source=address)
    # Seven failures counted (a try while the wait lasts is refused 429 and
    # not counted): the next waits 4 s, of which at least 3 are left for the
    # tries below (the wait is of whole seconds: after the fifth failure of
    # 1 s, it may be over before the next try comes on a loaded machine).
    failures = 0
    while failures < 7:
        status, headers = attacker.login(ADMIN, "wrong password!", expect_status=None)
        if status == 429:
            time.sleep(int(headers["Retry-After"]) + 0.2)
            continue
        expect(status == 403, f"a wrong password: {status}")
        failures += 1
    status, headers = attacker.login(ADMIN, ADMIN_PASSWORD, expect_status=429)
    expect(int(headers.get("Retry-After", "0")) >= 1, f"no Retry-After: {headers}")
    # From another address the name waits too; the address waits for another name.
    Console(server, source="127.0.0.3").login(ADMIN, ADMIN_PASSWORD, expect_status=429)
    attacker.login(MODERATOR, MODERATOR_PASSWORD + "!", expect_status=429)
    time.sleep(int(headers["Retry-After"]) + 0.2)
    attacker.login(ADMIN, ADMIN_PASSWORD)
    logged = [line for line in server.text().splitlines() if "failed login for " + ADMIN in line]
    expect(len(logged) >= 7 and address in logged[-1] and ADMIN_PASSWORD not in server.text(),
           f"the failures are not logged: {logged[-1:]}")
    log(f"throttle: after 7 failures 429 for {headers['Retry-After']} s; logged: {logged[-1].split(' ', 1)[1]}")


def check_decisions(server, template, admin, moderator_client):
    uids = ["E" * 31 + str(i) for i in range(3)]
    for i, uid in enumerate(uids):
        expect(server.post_form(signed_form(one_score(template, uid, f"Player{i}".encode(), 7000 + i)))[0] == 200, "post")
    ids = [result_id(server, uid) for uid in uids]
    queue = admin.get("/console/queue?order=highest")[2]
    positions = [queue.find(f'href="/console/results/{i}"') for i in ids]
    expect(all(p >= 0 for p in positions) and positions[2] < positions[1] < positions[0],
           "the queue, highest first, is not in order")
    newest = admin.get("/console/queue")[2]
    expect(newest.find(f'/console/results/{ids[2]}"') < newest.find(f'/console/results/{ids[0]}"'), "newest first")
    only = admin.get(f"/console/queue?uid={uids[1].lower()}&rule=top")[2]
    expect(f"/console/results/{ids[1]}\"" in only and f"/console/results/{ids[0]}\"" not in only, "the machine filter")
    expect("would take rank" in only, "the queue does not say the rank it would take")
    csrf = moderator_client.csrf()
    status, headers, _ = moderator_client.post(f"/console/results/{ids[0]}/accept", {"csrf": csrf, "note": "looks played"})
    expect(status == 303, f"accept: {status}")
    expect(("Player0", 7000) in board(server), f"the accepted result is not on the board: {board(server)}")
    # The accepted result is on the board, but not the yardstick that a
    # held one is set beside: the evidence stands alone.
    page = admin.get(f"/console/results/{ids[2]}")[2]
    pictures = re.findall(r'<svg [^>]*role="img"', page)
    expect(len(pictures) == 6 and "Median shown result" not in page and "shows no result yet" in page,
           f"the evidence of a held result is set beside a result a moderator accepted: {len(pictures)} pictures")
    # ... and on the picture of the board as what it is: a moderator's.
    expect(re.search(r'class="board-moderated" data-id="%d"' % ids[0], page) and 'class="board-play"' not in page,
           "the board's picture does not show the accepted result as a moderator's")
    status, _, _ = moderator_client.post(f"/console/results/{ids[1]}/reject", {"csrf": csrf, "note": ""})
    expect(status == 400, f"a rejection without a reason: {status}")
    status, _, _ = moderator_client.post(f"/console/results/{ids[1]}/reject",
                                         {"csrf": csrf, "note": "Impossible score changes"})
    expect(status == 303, f"reject: {status}")
    rejected = next(r for r in server.player(uids[1])["results"] if r["id"] == ids[1])
    expect(rejected["status"] == "not accepted" and rejected["reason"] == "Impossible score changes",
           f"the player API of a rejected result: {rejected}")
    status, _, _ = moderator_client.post(f"/console/machines/{uids[0]}/ban", {"csrf": csrf, "note": "bot", "back": str(ids[0])})
    expect(status == 303 and ("Player0", 7000) not in board(server), f"ban: {status} {board(server)}")
    status, _, page = moderator_client.get(f"/console/results/{ids[0]}?done=ban")
    expect("machine banned" in page and "Unban the machine" in page, "the result page after the ban")
    status, _, _ = moderator_client.post(f"/console/machines/{uids[0]}/unban", {"csrf": csrf, "note": "not a bot"})
    expect(status == 303 and ("Player0", 7000) in board(server), f"unban: {status} {board(server)}")
    status, out, _ = server.admin("actions", "--actor", MODERATOR)
    lines = out.splitlines()
    expect([line.split("\t")[1] for line in lines[:4]] == ["unban", "ban", "reject", "accept"],
           f"admin actions --actor: {lines[:4]}")
    trail = moderator_client.get(f"/console/actions?actor={MODERATOR}")[2]
    for word in ("unban", "ban", "reject", "accept", "Impossible score changes", "looks played"):
        expect(f">{word}<" in trail or word in trail, f"the audit trail lacks {word}")
    page = moderator_client.get(f"/console/results/{ids[0]}")[2]
    expect("looks played" in page and "not a bot" in page, "the result page lacks its machine's earlier moderation")
    log(f"decisions: accept, reject with a reason, ban, unban of results {ids}, on the board and in the trail")


def check_sent_again(server, template, moderator_client):
    """A game sends its whole table with each new score: a held play comes
    again in the next packets. The queue shows it once; decided, it stays
    decided when it comes again; every packet is kept."""
    uid, other = "A" * 31 + "1", "A" * 31 + "2"
    play, second = (b"Again", 9000, 0), (b"Again", 8000, 1)

    def send(machine, plays):
        status, _, answer = server.post_form(signed_form(scores(template, machine, plays)))
        expect(status == 200, f"a post: {status} {answer[:200]!r}")
        return answer

    def results(machine):
        return sorted(server.player(machine)["results"], key=lambda r: r["id"])

    def queue(machine):
        page = moderator_client.get(f"/console/queue?uid={machine}")[2]
        return [int(i) for i in re.findall(r'<h2><a href="/console/results/(\d+)">', page)], page

    send(uid, [play])
    first = results(uid)[0]["id"]
    send(uid, [play, second])  # the play again beside a new score
    send(uid, [second, play])  # and both again
    kept = results(uid)
    expect(len(kept) == 5, f"every packet's results are kept: {len(kept)}")
    copies = [r["id"] for r in kept if r["points"] == 9000 and r["id"] != first]
    second_first = min(r["id"] for r in kept if r["points"] == 8000)
    waiting, page = queue(uid)
    expect(sorted(waiting) == [first, second_first], f"the queue shows each play once: {waiting} of {kept}")
    expect(first in pending(server) and not set(copies) & set(pending(server)),
           f"admin list-flagged lists a copy: {pending(server)}")
    expect(f"Sent again by its machine 2 times" in page, "the queue does not say the play was sent again")
    copy_page = moderator_client.get(f"/console/results/{copies[0]}")[2]
    expect(f'The same play as <a href="/console/results/{first}">' in copy_page, "a copy's page does not name its play")
    shown = server.admin("show", str(copies[0]))[1]
    expect(f"\nagain\tthe same play as result {first} of this machine and name" in shown, f"admin show of a copy: {shown}")

    csrf = moderator_client.csrf()
    status, _, _ = moderator_client.post(f"/console/results/{first}/accept", {"csrf": csrf, "note": "played"})
    expect(status == 303, f"accept: {status}")
    expect(all(r["status"] == "accepted" for r in results(uid) if r["points"] == 9000), f"the copies: {results(uid)}")
    send(uid, [play, second, (b"Again", 7000, 1)])  # accepted, then sent again: of it nothing waits
    newest = results(uid)[-3:]
    expect(sorted(queue(uid)[0]) == [second_first, newest[2]["id"]] and newest[0]["status"] == "accepted",
           f"an accepted play sent again waits: {queue(uid)[0]} {newest}")
    expect(("Again", 9000) in board(server) and board(server).count(("Again", 9000)) == 1,
           f"the accepted play on the board: {board(server)}")

    send(other, [(b"Forged", 9500, 0)])
    forged = results(other)[0]["id"]
    status, _, _ = moderator_client.post(f"/console/results/{forged}/reject", {"csrf": csrf, "note": "Not played"})
    expect(status == 303, f"reject: {status}")
    before = pending(server)
    send(other, [(b"Forged", 9500, 0), (b"Forged", 20, 2)])
    send(other, [(b"Forged", 20, 2), (b"Forged", 9500, 0)])
    again = [r for r in results(other) if r["points"] == 9500]
    expect(len(again) == 3 and all(r["status"] == "not accepted" and r["reason"] == "Not played" for r in again),
           f"a rejected play sent again: {again}")
    expect([i for i in pending(server) if i not in before] == [min(r["id"] for r in results(other) if r["points"] == 20)],
           f"a rejected play sent again waits: {pending(server)} against {before}")
    expect(("Forged", 9500) not in board(server), "the rejected play is on the board")

    # Accepted, then taken off the board by hand: its copy and that packet
    # posted again answer alike, as the player API says it.
    hidden_uid = "A" * 31 + "3"
    send(hidden_uid, [(b"Hidden", 600, 0)])
    hidden = results(hidden_uid)[0]["id"]
    status, _, _ = moderator_client.post(f"/console/results/{hidden}/accept", {"csrf": csrf, "note": ""})
    expect(status == 303 and server.admin("hide", str(hidden), "a complaint")[0] == 0, f"accept, hide: {status}")
    table = [(b"Hidden", 600, 0), (b"Hidden", 50, 1)]
    for what, answer in (("the copy", send(hidden_uid, table)), ("its packet again", send(hidden_uid, table))):
        first_line = re.findall(rb'<td class="hsitem (\w+)" align="center">([^<]*)<br><small>([^<]*)', answer)[0]
        expect(first_line == (b"hidden", b"not shown", b"It is not shown: a moderator took it off the list."),
               f"{what} of a play hidden by hand: {first_line}")
    expect([r["status"] for r in results(hidden_uid) if r["points"] == 600] == ["not shown"] * 2,
           f"a hidden play sent again: {results(hidden_uid)}")
    log(f"sent again: a held play sent in 3 packets waits once (result {first}, copies {copies}); "
        "accepted, rejected or hidden by hand, sent again it follows the decision and answers as the player API")


def check_rank_moved(server, template, moderator_client):
    """The rank a held result would take is of the board now, and where the
    board moved since it arrived, the rank its "top" hold gave it then is
    beside it: the two never stand against each other unexplained."""
    mover, ahead, still = ("B" * 31 + str(i) for i in range(3))
    mode = 2

    def send(machine, name, points, mode=mode):
        status, _, answer = server.post_form(signed_form(one_score(template, machine, name, points, mode)))
        expect(status == 200, f"a post: {status} {answer[:200]!r}")
        return max(r["id"] for r in server.player(machine)["results"])

    def rank_line(machine, held):
        for path in (f"/console/queue?uid={machine}", f"/console/results/{held}"):
            page = moderator_client.get(path)[2]
            lines = {html.unescape(line) for line in re.findall(r"<b>Rank</b>(.*?)</div>", page)}
            expect(len(lines) == 1, f"{path}: the rank lines {lines}")
            if path.startswith("/console/results/"):
                expect("(rank 1), when it arrived</li>" in page, f"{path}: the top hold is not said to be of its arrival")
        return lines.pop()

    csrf = moderator_client.csrf()

    def accept(held):
        status, _, _ = moderator_client.post(f"/console/results/{held}/accept", {"csrf": csrf, "note": "played"})
        expect(status == 303, f"accept: {status}")

    held = send(mover, b"Mover", 9990)
    expect(rank_line(mover, held) == "would take rank 1 now, as when it arrived", f"unmoved: {rank_line(mover, held)}")
    accept(send(ahead, b"Ahead", 9995))
    moved = rank_line(mover, held)
    expect(moved == "would take rank 2 now; rank 1 when it arrived: the board has moved since", f"moved: {moved}")
    better = send(mover, b"Mover", 9999)
    accept(better)
    passed = rank_line(mover, held)
    expect(passed == f"would not enter the board now: its player's shown 9999 points (result {better}) are ahead of it;"
           " rank 1 when it arrived: the board has moved since", f"passed by its own player: {passed}")
    other = send(still, b"Still", 500, mode=3)
    expect(rank_line(still, other) == "would take rank 1 now, as when it arrived", "another board")
    log(f"rank: a held result's rank now beside its rank at arrival: {moved!r}; {passed!r}")


def check_password_change(server):
    """A logged-in account changes its own password: the current one first
    (a wrong one refused, counted and slowed as a failed login), the new one
    twice and as long as the admin command wants it; its other sessions
    end, this one goes on; the audit trail has it, no log or record the
    password."""
    name, old, new = "pw.user", "the password of old", "the password of now"
    expect(admin_user(server, "add", name, "--role", "moderator", password=old + "\n")[0] == 0, "user add")
    here, elsewhere = Console(server, source="127.0.0.6"), Console(server, source="127.0.0.7")
    here.login(name, old)
    elsewhere.login(name, old)
    page = here.get("/console/password")[2]
    expect('action="/console/password"' in page and 'name="again"' in page and 'aria-current="page">Password' in page,
           "the password page")
    csrf = here.csrf("/console/password")
    before = account_rows(server)
    refused = [  # (case, fields, status)
        ("the new password twice, not alike", {"current": old, "password": new, "again": new + "!"}, 400),
        ("a new password too short", {"current": old, "password": "short one", "again": "short one"}, 400),
        ("a new password of a control character", {"current": old, "password": new + "\x1b", "again": new + "\x1b"}, 400),
    ]
    table = []
    for case, fields, wanted in refused:
        status, headers, answer = here.post("/console/password", dict(fields, csrf=csrf))
        expect(status == wanted, f"{case}: {status} (wanted {wanted}) {answer[:200]!r}")
        table.append((case, "POST /console/password", status, True))
    # Six wrong ones counted (a try while the wait lasts is refused 429 and
    # not counted): the next waits 2 s, of which at least one is left for
    # the right one sent at once (the wait is of whole seconds).
    wrong = 0
    while wrong < 6:
        status, headers, answer = here.post("/console/password",
                                            {"csrf": csrf, "current": old + "?", "password": new, "again": new})
        if status == 429:
            time.sleep(int(headers["Retry-After"]) + 0.2)
            continue
        expect(status == 403, f"a wrong current password: {status} {answer[:200]!r}")
        table.append(("a wrong current password", "POST /console/password", status, True))
        wrong += 1
    status, headers, answer = here.post("/console/password", {"csrf": csrf, "current": old, "password": new, "again": new})
    expect(status == 429 and int(headers.get("Retry-After", "0")) >= 1,
           f"the right one after 6 wrong is not slowed: {status} {headers}")
    table.append(("the right one after 6 wrong: slowed", "POST /console/password", status, True))
    expect(account_rows(server) == before, "a refused password change changed the account")
    expect(elsewhere.get("/console/queue")[0] == 200 and here.get("/console/queue")[0] == 200,
           "a refused password change ended a session")
    logged = [line for line in server.text().splitlines() if "failed password change for " + name in line]
    expect(len(logged) == 6 and "127.0.0.6" in logged[-1], f"the failures are not logged: {logged}")

    time.sleep(int(headers["Retry-After"]) + 0.2)
    status, headers, _ = here.post("/console/password", {"csrf": csrf, "current": old, "password": new, "again": new})
    expect(status == 303 and headers.get("Location") == "/console/password?done=password", f"the change: {status}")
    status, _, page = here.get("/console/password?done=password")
    expect(status == 200 and "Your password was changed" in page, f"this session after the change: {status}")
    expect(elsewhere.get("/console/queue")[0] == 303, "the account's other session goes on after a new password")
    table.append(("its other session after the change", "GET /console/queue", 303, True))
    Console(server, source="127.0.0.8").login(name, old, expect_status=403)
    Console(server, source="127.0.0.8").login(name, new)
    changes = [line for line in actions(server).splitlines() if "\tuser-passwd\t" + name + "\t" + name in line]
    expect(len(changes) == 1, f"the audit trail lacks the change: {changes}")
    for place, text in (("the log", server.text()), ("the record", server.admin("export", "-")[1])):
        expect(old not in text and new not in text, f"a password in {place}")
    log(f"password change: {len(table)} refused ({', '.join(sorted({str(row[2]) for row in table}))}), "
        "then changed; the other session ended, this one goes on; in the audit trail")
    return table


def check_accounts_in_console(server, admin):
    csrf = admin.csrf("/console/users")
    status, _, _ = admin.post("/console/users/add", {"csrf": csrf, "name": "second", "role": "moderator",
                                                     "password": "second's password"})
    expect(status == 303 and "second\tmoderator" in admin_user(server, "list")[1], f"add in the console: {status}")
    status, _, _ = admin.post("/console/users/add", {"csrf": csrf, "name": "third", "role": "moderator",
                                                     "password": "short"})
    expect(status == 400, f"a short password in the console: {status}")
    status, _, _ = admin.post("/console/users/remove", {"csrf": csrf, "name": "second"})
    expect(status == 303 and "second" not in admin_user(server, "list")[1], f"remove in the console: {status}")
    log("accounts in the console: an admin adds and removes a moderator")


def check_expiry(server, template):
    """The server restarted with sessions of 2 s idle and 5 s at most."""
    client = Console(server)
    client.login(ADMIN, ADMIN_PASSWORD)
    stolen = dict(client.cookies)
    time.sleep(3)
    status, headers, _ = Console(server).get("/console/queue", cookies=stolen)
    expect(status == 303, f"a cookie idle past session_idle_seconds: {status}")
    client = Console(server)
    client.login(ADMIN, ADMIN_PASSWORD)
    started = time.time()
    while time.time() - started < 4.5:  # used every second: never idle
        expect(client.get("/console/queue")[0] == 200, "a session in use ended before session_max_seconds")
        time.sleep(1)
    # The limits are of whole seconds: past 5 s by a second at most.
    time.sleep(max(0.0, 6.5 - (time.time() - started)))
    status, _, _ = client.get("/console/queue")
    expect(status == 303, f"a session past session_max_seconds: {status}")
    log("expiry: a cookie idle for 3 s and a session used past 6 s open nothing")
    return [("expired (idle)", "GET /console/queue", 303, True), ("expired (absolute)", "GET /console/queue", 303, True)]


# ---------------------------------------------------------------- the test

def run(args):
    scratch = args.scratch
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(scratch)
    with open(args.report, "rb") as report:
        template = report.read()
    engine = "postgresql" if args.postgres_url_file else "sqlite"
    database, cluster, name = scratch_database(args.postgres_url_file, scratch, "hscore_console")
    folder = os.path.join(scratch, "server")
    server = Server(args.server, folder, "main", config(database), GAME, POST)
    table = []
    try:
        server.start()
        check_accounts(server)
        admin = check_listener_and_cookie(server, secure=False)
        moderator = Console(server)
        moderator.login(MODERATOR, MODERATOR_PASSWORD)
        rows, _, _ = check_security(server, template, admin, moderator)
        table += rows
        admin = Console(server)
        admin.login(ADMIN, ADMIN_PASSWORD)
        check_hostile_text(server, template, admin)
        check_decisions(server, template, admin, moderator)
        check_sent_again(server, template, moderator)
        check_rank_moved(server, template, moderator)
        check_accounts_in_console(server, admin)
        table += check_password_change(server)
        check_no_account_oracle(server)
        check_throttle(server)
        expect(server.stop() == 0, "the server did not stop cleanly")
        server = Server(args.server, folder, "short", config(
            database, "[console]\nsession_idle_seconds = 2\nsession_max_seconds = 5\nsecure_cookie = true\n"),
            GAME, POST)
        server.start()
        check_listener_and_cookie(server, secure=True)
        table += check_expiry(server, template)
    finally:
        status = server.stop()
        if name:
            psql(cluster, f'DROP DATABASE IF EXISTS "{name}"')
    expect(status == 0, f"the server exited with {status}")
    cases = {}
    for case, _, status, ok in table:
        cases.setdefault(case, []).append(status)
    log("security table (" + engine + "):")
    for case, statuses in cases.items():
        log(f"  {case:38} {len(statuses):2} requests refused: " + ", ".join(str(s) for s in sorted(set(statuses))))
    log(f"PASS: console on {engine}")
    return 0


def main():
    return script_main(__doc__, run, optional=[("--postgres-url-file", "the scratch PostgreSQL server's URL file")])


if __name__ == "__main__":
    sys.exit(main())
