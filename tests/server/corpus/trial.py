#!/usr/bin/env python3
"""The moderators' trial: held-back results of the cheat corpus, forged and
honest, shuffled, for a person to decide from the console alone, and the
score of those decisions against the answers.

    trial.py prepare --server BIN --player BIN --hscore BIN --library FILE --salt-file FILE
                     --scratch DIR [--machines N] [--sessions N] [--forgeries N] [--seed N]
                     [--count N] [--top N] [--jobs N]
    trial.py shoot   --server BIN --scratch DIR [ID...]
    trial.py decide  --server BIN --scratch DIR ID accept|reject [NOTE]
    trial.py score   --server BIN --scratch DIR [--markdown FILE]

prepare   makes a corpus (make_corpus.py) in DIR/corpus and posts it, as the
          judge does (judge.py), to a server in DIR/server with the console
          on its admin listener. The judge's moderator accepts the honest
          results held because they would enter the top places, except half
          of those posted in the second half of the corpus, which wait. The
          forgers' names of the corpus ("Forger00012", ...) are replaced by
          names such as players give (the packets signed again). Of the
          results awaiting review it draws --count forged ones (at least --top
          of them "inflated into the top places", the others from as many
          other classes as there are; none of the class that cannot be told
          from play) and --count honest ones, shuffled. It writes DIR/trial.txt
          (the result ids, in the order to decide them, and nothing else),
          DIR/answers.json (what each is: not to be read before the
          decisions are made) and the console account "moderator" with a
          random password in DIR/moderator.password (both files readable by
          their owner only).
shoot     Chromium (chromium, or HSCORE_CHROMIUM) logs in as the moderator
          and keeps, for each result id (all of trial.txt by default), the
          page at 1280 px as DIR/shots/ID.png and its HTML as
          DIR/pages/ID.html, and the queue as DIR/shots/queue.png.
decide    logs in over HTTP as the moderator and posts the result page's
          form: accept (NOTE for the audit trail) or reject (NOTE, the reason
          the player may see, required).
score     reads the moderator's decisions from `admin actions` and sets
          them against the answers: a forgery is decided right when it is
          rejected, an honest result when it is accepted.

Each step starts the server and stops it again; nothing is left running.

Exit status: 0 done, 1 failed, 64 usage.
"""

import argparse
import json
import os
import random
import secrets
import shutil
import sqlite3
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "system"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "browser"))
sys.path.insert(0, HERE)
import corpus_packets as cp  # noqa: E402
import judge  # noqa: E402
import score_server  # noqa: E402
from score_server import Server, ServerFailure, read_salt  # noqa: E402

MODERATOR = "moderator"
# Names as players give them, for the forgers' (blinded below).
PLAYER_NAMES = ["Alex", "Bruno", "Carla", "Dev", "Elin", "Femi", "Greta", "Hiro", "Ilse", "Joao", "Kasia", "Lars",
                "Mina", "Nico", "Oona", "Pavel", "Rhea", "Sven", "Tara", "Uma", "Vlad", "Wren", "Yara", "Zeno"]
TOP_CLASS = "inflated into the top places"
DESK = (1280, 900)


def paths(scratch):
    return {name: os.path.join(scratch, name) for name in
            ("corpus", "server", "trial.txt", "answers.json", "moderator.password", "shots", "pages")}


def private_file(path, text):
    with open(os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600), "w") as out:
        out.write(text)


def server_of(args, scratch, salt=None):
    """The trial's server: the judge's configuration over SQLite in
    DIR/server (written once, by prepare)."""
    folder = paths(scratch)["server"]
    config = os.path.join(folder, "trial.toml")
    if salt is not None:
        return Server(args.server, folder, "trial", judge.config(paths(scratch)["corpus"], salt))
    with open(config) as text:
        return Server(args.server, folder, "trial", text.read())


def prepare(args):
    scratch = args.scratch
    if not os.path.isabs(scratch) or scratch.count("/") < 2:
        raise ServerFailure(f"refusing scratch folder {scratch!r}: give an absolute path below a folder")
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(scratch)
    where = paths(scratch)
    make = [sys.executable, os.path.join(HERE, "make_corpus.py"), "--player", args.player, "--hscore", args.hscore,
            "--library", args.library, "--salt-file", args.salt_file, "--out", where["corpus"],
            "--machines", str(args.machines), "--sessions", str(args.sessions), "--forgeries", str(args.forgeries),
            "--seed", str(args.seed), "--jobs", str(args.jobs)]
    if subprocess.run(make).returncode != 0:
        raise ServerFailure("make_corpus.py failed")
    with open(os.path.join(where["corpus"], "corpus.jsonl")) as text:
        lines = [json.loads(line) for line in text]
    chance = random.Random(args.seed + 1)
    server = server_of(args, scratch, read_salt(args.salt_file))
    score_server.log = lambda text: None
    classes = {}  # (game, uid, name, points, mode) -> class, of the results a class counts
    server.start()
    try:
        ordered = [line for line in lines if line["order"] == "first"] + \
                  [line for line in lines if line["order"] != "first"]
        honest_count = sum(1 for line in ordered if line["class"] == "honest")
        honest_seen = 0
        salt = read_salt(args.salt_file)
        blind = {}
        for line in ordered:
            if line["class"] != "honest":
                line["packet"] = blinded(line["packet"], salt, blind, chance)
            report = cp.report_of(line["packet"])
            scores, uid = cp.scores_of(report), cp.uid_of(report)
            honest = line["class"] == "honest"
            game = judge.GAMES[line["game"]][0]
            for i in (range(len(scores)) if honest else line["forged"]):
                key = (game, uid, scores[i]["Name"], int(scores[i]["Points"]), int(scores[i]["Level"]))
                classes.setdefault(key, line["class"])
            status, page = judge.post(server, line)
            if not honest or status != 200:
                continue
            honest_seen += 1
            waiting = honest_seen > honest_count // 2 and chance.random() < 0.5
            entries = [(uid, scores[i]["Name"], int(scores[i]["Points"]), int(scores[i]["Level"]))
                       for i, (verdict, text) in enumerate(judge.verdicts(page))
                       if verdict != "accepted" and judge.held_for_top(text)]
            if entries and not waiting:
                judge.accept_top_entries(server, entries)
        password = secrets.token_urlsafe(18)
        status, _, err = server_user(server, "add", MODERATOR, "--role", "moderator", password=password + "\n")
        if status != 0:
            raise ServerFailure(f"admin user add: {err}")
    finally:
        server.stop()
    private_file(where["moderator.password"], password + "\n")

    db = sqlite3.connect(os.path.join(where["server"], "hscore.sqlite3"))
    rows = db.execute("SELECT r.id, g.name, r.uid, r.name, r.points, r.mode FROM results r"
                      " JOIN games g ON g.id = r.game_id WHERE r.review = 'pending' AND r.same_play_of = 0"
                      " ORDER BY r.id").fetchall()
    db.close()
    forged, honest = {}, []
    for result_id, game, uid, name, points, mode in rows:
        kind = classes.get((game, uid, name, points, mode))
        if kind == "honest":
            honest.append(result_id)
        elif kind and kind != judge.NOT_COUNTED:
            forged.setdefault(kind, []).append(result_id)
    tops = forged.pop(TOP_CLASS, [])
    if len(tops) < args.top or len(honest) < args.count:
        raise ServerFailure(f"too few held results: {len(tops)} of the top class, {len(honest)} honest")
    chosen = {result_id: TOP_CLASS for result_id in chance.sample(tops, args.top)}
    others = sorted(forged)
    chance.shuffle(others)
    while len(chosen) < args.count and any(forged.values()):
        for kind in others:
            left = [r for r in forged[kind] if r not in chosen]
            if left and len(chosen) < args.count:
                chosen[chance.choice(left)] = kind
    for result_id in chance.sample(honest, args.count):
        chosen[result_id] = "honest"
    order = list(chosen)
    chance.shuffle(order)
    private_file(where["answers.json"], json.dumps({str(r): chosen[r] for r in order}, indent=1) + "\n")
    with open(where["trial.txt"], "w") as out:
        out.write("".join(f"{r}\n" for r in order))
    print(f"trial: {len(order)} results to decide in {where['trial.txt']}; {len(rows)} awaiting review in all")


def blinded(packet, salt, names, chance):
    """The packet with the names that make_corpus.py gives its forgers
    (judge.FORGED_NAMES: "Forger00012", ...) replaced by names such as
    players give, the same one for the same name, signed again: the trial
    decides by the evidence, not by a name."""
    report = cp.report_of(packet)
    scores = cp.scores_of(report)
    if not any(s["Name"].startswith(judge.FORGED_NAMES) for s in scores):
        return packet
    for s in scores:
        if s["Name"].startswith(judge.FORGED_NAMES):
            if s["Name"] not in names:
                names[s["Name"]] = chance.choice(PLAYER_NAMES) + chance.choice(["", "", str(chance.randrange(100))])
            s["Name"] = names[s["Name"]]
    return cp.sign(cp.with_scores(report, scores), salt)


def server_user(server, *args, password=""):
    done = subprocess.run([server.binary, "--config", server.config, "admin", "user", *args], input=password,
                          capture_output=True, text=True, timeout=60)
    return done.returncode, done.stdout, done.stderr


def trial_ids(scratch):
    with open(paths(scratch)["trial.txt"]) as text:
        return [line.strip() for line in text if line.strip()]


def password_of(scratch):
    with open(paths(scratch)["moderator.password"]) as text:
        return text.read().strip()


def shoot(args):
    from cdp_browser import Browser  # noqa: E402 (the browser tests' client)
    import console_browser as cb  # noqa: E402
    chromium = os.environ.get("HSCORE_CHROMIUM") or shutil.which("chromium") or shutil.which("chromium-browser")
    if not chromium:
        raise ServerFailure("chromium is not installed")
    where = paths(args.scratch)
    ids = args.ids or trial_ids(args.scratch)
    os.makedirs(where["shots"], exist_ok=True)
    os.makedirs(where["pages"], exist_ok=True)
    server = server_of(args, args.scratch)
    score_server.log = lambda text: None
    server.start()
    browser = None
    try:
        profile = os.path.join(args.scratch, "profile")
        shutil.rmtree(profile, ignore_errors=True)  # a new session each time: logged in below
        browser = Browser(chromium, profile,
                          log_path=os.path.join(args.scratch, "chromium.log"))
        browser.attach_page(*DESK)
        console = f"http://127.0.0.1:{server.admin_port}/console/"
        cb.go(browser, console)
        cb.wait_for(browser, "!!document.querySelector('input[name=name]')", "the login form")
        cb.type_into(browser, "input[name=name]", MODERATOR)
        cb.type_into(browser, "input[name=password]", password_of(args.scratch))
        cb.press(browser, "form.login button")
        cb.wait_for(browser, "location.pathname === '/console/queue' && document.readyState === 'complete'",
                    "the queue")
        browser.screenshot(os.path.join(where["shots"], "queue.png"))
        for result_id in ids:
            browser.navigate(console + f"results/{result_id}")
            browser.screenshot(os.path.join(where["shots"], f"{result_id}.png"))
            with open(os.path.join(where["pages"], f"{result_id}.html"), "w") as out:
                out.write(browser.evaluate("document.documentElement.outerHTML"))
        print(f"trial: {len(ids)} pages in {where['shots']} and {where['pages']}")
    finally:
        if browser:
            browser.close()
        server.stop()


def decide(args):
    from server_console import Console  # noqa: E402
    import re
    if args.decision not in ("accept", "reject"):
        raise ServerFailure(f"a decision is accept or reject, not {args.decision!r}")
    server = server_of(args, args.scratch)
    score_server.log = lambda text: None
    server.start()
    try:
        client = Console(server)
        client.login(MODERATOR, password_of(args.scratch))
        status, _, page = client.get(f"/console/results/{args.id}")
        if status != 200:
            raise ServerFailure(f"result {args.id}: {status}")
        csrf = re.search(r'name="csrf" value="([0-9a-f]+)"', page)[1]
        status, _, page = client.post(f"/console/results/{args.id}/{args.decision}",
                                      {"csrf": csrf, "note": args.note})
        if status != 303:
            raise ServerFailure(f"{args.decision} of {args.id}: {status} {page[:300]!r}")
        print(f"trial: result {args.id}: {args.decision}ed")
    finally:
        server.stop()


def score(args):
    where = paths(args.scratch)
    server = server_of(args, args.scratch)
    status, out, err = server.admin("actions", "--actor", MODERATOR)
    if status != 0:
        raise ServerFailure(f"admin actions: {err}")
    decided = {}
    for line in reversed(out.splitlines()):  # oldest first: the last decision counts
        fields = line.split("\t")
        if len(fields) >= 5 and fields[1] in ("accept", "reject"):
            decided[fields[2]] = (fields[1], fields[4] if len(fields) > 4 else "")
    with open(where["answers.json"]) as text:
        answers = json.load(text)
    rows = ["| # | Result | Decision | What it was | Right |", "| ---: | ---: | --- | --- | --- |"]
    right = 0
    for n, result_id in enumerate(trial_ids(args.scratch), 1):
        kind = answers[result_id]
        decision = decided.get(result_id, ("none", ""))[0]
        ok = (decision == "accept") == (kind == "honest") and decision != "none"
        right += ok
        rows.append(f"| {n} | {result_id} | {decision} | {kind} | {'yes' if ok else 'NO'} |")
    rows.append(f"\n{right} of {len(answers)} decided right.")
    print("\n".join(rows))
    if args.markdown:
        with open(args.markdown, "w") as out:
            out.write("\n".join(rows) + "\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    steps = parser.add_subparsers(dest="step", required=True)
    for name in ("prepare", "shoot", "decide", "score"):
        step = steps.add_parser(name)
        step.add_argument("--server", required=True)
        step.add_argument("--scratch", required=True)
        if name == "prepare":
            for option in ("player", "hscore", "library", "salt-file"):
                step.add_argument(f"--{option}", required=True)
            for option, default in (("machines", 30), ("sessions", 3), ("forgeries", 10), ("seed", 2027),
                                    ("count", 10), ("top", 2), ("jobs", 4)):
                step.add_argument(f"--{option}", type=int, default=default)
        elif name == "shoot":
            step.add_argument("ids", nargs="*")
        elif name == "decide":
            step.add_argument("id")
            step.add_argument("decision")
            step.add_argument("note", nargs="?", default="")
        else:
            step.add_argument("--markdown")
    args = parser.parse_args()
    try:
        {"prepare": prepare, "shoot": shoot, "decide": decide, "score": score}[args.step](args)
    except (ServerFailure, OSError) as problem:
        print(f"trial: {problem}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
