#!/usr/bin/env python3
"""The judge of the cheat corpus: posts every packet of make_corpus.py's
corpus.jsonl to a real hscore-server on a loopback port (SQLite in a
scratch folder), reads the verdict of each result from the answer page and
the public boards from the JSON API, and prints per class the share of the
forged results held off the public board, and of the honest results the
share held back.

    judge.py --server BIN --corpus DIR --salt-file FILE --scratch DIR [--database URL] [--markdown FILE]
             [--require]

Held off: the post refused (any status but 200: nothing of it is stored),
or the result's verdict anything but accepted (rejected, flagged for
review, awaiting review). Honest results held back because they would
enter the top places count apart: they wait for a moderator by design, and
the judge plays the moderator who accepts them (admin accept), so that the
boards fill as they do on a watched server; forgeries held so stay held. A
forgery that stays inside what honest players reach, below the top places,
cannot be told from play: its row is shown and not counted. With
--require the exit status is 1 when a counted forgery class (or one of the
classes named: --require "sped-up clock" ...) is below 99 % held off, or
when more than 1 % of the honest results outside the top places are held
back.

Exit status: 0 done (and the targets met, with --require), 1 failed, 64
usage.
"""

import argparse
import html
import json
import os
import re
import shutil
import sys
import time
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "system"))
sys.path.insert(0, HERE)
import corpus_packets as cp  # noqa: E402
import score_server  # noqa: E402
from score_server import Server, ServerFailure, read_salt, salt_line, star_miner_rules, toml_text  # noqa: E402

GAMES = {"star": ("Star Miner", "/highscores/star-miner"), "moon": ("Moon Miner", "/highscores/moon-miner")}
NOT_COUNTED = "inside honest reach (cannot be told)"
TARGET_HELD, TARGET_HONEST = 99.0, 1.0
# The names the forger gives (make_corpus.py): no honest player has them, so
# that the boards can be searched for them.
FORGED_NAMES = ("Forger", "Flood", "Many")
# Honest packets that a forger posted to another game's address before their
# owner posted them: what they get shows the harm of that replay.
VICTIMS = "honest, replayed to another game first"


def config(corpus, salt, database=""):
    with open(os.path.join(corpus, "releases.toml")) as text:
        releases = text.read()
    star, moon = releases.split("# moon\n")
    rules = star_miner_rules(wave_seconds=2)
    game = '''[[games]]
name = "{name}"
list_path = "{path}"
post_path = "{path}/post"
modes = ["Easy", "Normal", "Hard"]
ranks = 5
'''
    # A Star Miner game lasts 36 s at least (18 waves of 2 s): one with no
    # input in 30 s of play is no player's.
    idle = "max_idle_seconds = 30\n"
    rules = rules.replace("[games.weighing]\n", "[games.weighing]\n" + idle, 1)
    # An empty database: SQLite in the scratch folder.
    return ('listen = "127.0.0.1:0"\n' + salt_line(salt) + f"\ndatabase = {toml_text(database)}\n"
            "[limits]\nposts_per_minute_per_uid = 1000000\n"
            "posts_per_minute_per_address = 1000000\ninflated_bytes = 4194304\n" +
            game.format(name="Star Miner", path="/highscores/star-miner") + rules + star.replace("# star\n", "") +
            game.format(name="Moon Miner", path="/highscores/moon-miner") + rules + moon)


def verdicts(page):
    """(verdict class, text) of every result row of the answer page."""
    rows = []
    for cell in re.findall(r'<td class="hsitem ([a-z_-]+)"[^>]*>(.*?)</td>', page, re.S):
        rows.append((cell[0], html.unescape(re.sub(r"<br>", " / ", cell[1]))))
    return rows


def held_for_top(text):
    """A hold because the result would enter the top places (the answer's
    plain reason)."""
    return "top places" in text.lower()


def accept_top_entries(server, entries):
    """The moderator's part for honest results held because they would enter
    the top places: each is accepted, as a moderator who looked at it would.
    `entries`: (uid, name, points, mode) of the results. The number accepted."""
    status, out, err = server.admin("list-flagged", GAMES["star"][0])
    if status != 0:
        raise ServerFailure(f"admin list-flagged: {status} {err}")
    wanted, accepted = set(entries), 0
    for line in out.splitlines():
        fields = line.split("\t")
        if len(fields) < 10 or fields[1] != "awaiting review":
            continue
        key = (fields[7], fields[6], int(fields[5]), int(fields[4].split()[-1]))
        reasons = [reason.split(":")[0] for reason in fields[9].split(", ")]
        if key in wanted and set(reasons) == {"top"}:
            status, _, err = server.admin("accept", fields[0], "the judge: an honest result")
            if status != 0:
                raise ServerFailure(f"admin accept {fields[0]}: {status} {err}")
            accepted += 1
    return accepted


def post(server, line):
    name, path = GAMES[line["game"]]
    query = "?krp=&referer2=hscoredll&event1=" + urllib.parse.quote("hscore_" + name) + "&event2=post"
    for attempt in range(5):
        status, _, body = server.post_form({"Data2": line["packet"]}, path + "/post" + query)
        if status not in (429, 503):
            return status, body.decode("utf-8", "replace")
        time.sleep(1 + attempt)
    return status, body.decode("utf-8", "replace")


def boards(server, game):
    """Every (name, points, mode) on the public boards of a game."""
    shown = set()
    for mode in range(3):
        offset = 0
        while True:
            board = server.get_json(f"/api/v1/games/{urllib.parse.quote(game)}/scores?mode={mode}"
                                    f"&limit=100&offset={offset}")
            for entry in board["entries"]:
                shown.add((entry["name"], entry["points"], mode))
            offset += 100
            if offset >= board["total"]:
                break
    return shown


class Tally:
    def __init__(self):
        self.packets = self.results = self.held = self.top = self.accepted = 0
        self.examples = {}
        self.keys = set()  # (game, UID, name, points, mode) of the results held
        self.rules = {}  # the rules a moderator reads for them: their count


def judge(args):
    with open(os.path.join(args.corpus, "corpus.jsonl")) as text:
        lines = [json.loads(line) for line in text]
    # A database of its own: a post kept before would answer as a repost.
    if not os.path.isabs(args.scratch) or args.scratch.count("/") < 2:
        raise ServerFailure(f"refusing scratch folder {args.scratch!r}: give an absolute path below a folder")
    shutil.rmtree(args.scratch, ignore_errors=True)
    server = Server(args.server, args.scratch, "judge", config(args.corpus, read_salt(args.salt_file), args.database))
    score_server.log = lambda text: None
    tallies, held_shown = {}, {game: set() for game in GAMES}
    server.start()
    try:
        ordered = [line for line in lines if line["order"] == "first"] + \
                  [line for line in lines if line["order"] != "first"]
        replayed = {line["packet"] for line in lines if line["game"] != "star"}
        for line in ordered:
            kind = line["class"]
            if kind == "honest" and line["packet"] in replayed:
                kind = VICTIMS
            tally = tallies.setdefault(kind, Tally())
            tally.packets += 1
            status, page = post(server, line)
            honest = kind in ("honest", VICTIMS)
            scores = cp.scores_of(cp.report_of(line["packet"]))
            count = len(scores)
            indexes = range(count) if honest else line["forged"]
            tally.results += len(indexes)
            if status != 200:
                tally.held += len(indexes)
                tally.examples.setdefault(f"refused {status}", 0)
                tally.examples[f"refused {status}"] += 1
                continue
            rows = verdicts(page)
            if len(rows) != count:
                raise ServerFailure(f"{line['class']}: {len(rows)} verdicts for {count} results: {page[:500]}")
            top_entries = []
            uid = cp.uid_of(cp.report_of(line["packet"]))
            for i in indexes:
                verdict, text = rows[i]
                if verdict == "accepted":
                    continue
                tally.keys.add((line["game"], uid, scores[i]["Name"], int(scores[i]["Points"]), int(scores[i]["Level"])))
                if not honest and scores[i]["Name"].startswith(FORGED_NAMES):
                    held_shown[line["game"]].add((scores[i]["Name"], int(scores[i]["Points"]),
                                                  int(scores[i]["Level"])))
                if honest and held_for_top(text):
                    tally.top += 1
                    top_entries.append((uid, scores[i]["Name"], int(scores[i]["Points"]), int(scores[i]["Level"])))
                    continue
                tally.held += 1
                reason = re.sub(r"\d+", "N", text)[:110]
                tally.examples[reason] = tally.examples.get(reason, 0) + 1
            if top_entries:
                tally.accepted += accept_top_entries(server, top_entries)
        # What the answers held off is not on the public boards.
        for game, held in held_shown.items():
            public = held & boards(server, GAMES[game][0])
            if public:
                raise ServerFailure(f"{len(public)} results held off are on the public board of {game}: "
                                    f"{sorted(public)[:5]}")
        moderator_view(server, tallies)
    finally:
        server.stop()
    return tallies


def moderator_view(server, tallies):
    """What a moderator reads of the held results (admin list-flagged
    --all): each class's combinations of rules, counted."""
    owner = {key: tally for tally in tallies.values() for key in tally.keys}
    for game, (name, _) in GAMES.items():
        status, out, err = server.admin("list-flagged", "--all", name)
        if status != 0:
            raise ServerFailure(f"admin list-flagged --all: {status} {err}")
        for line in out.splitlines():
            fields = line.split("\t")
            if len(fields) < 10:
                continue
            tally = owner.get((game, fields[7], fields[6], int(fields[5]), int(fields[4].split()[-1])))
            if tally:
                # The reasons, joined by ", ", each begin with their rule's name.
                rules = "+".join(sorted(set(re.findall(r"(?:^|, )([a-z]+): ", fields[9]))))
                tally.rules[rules] = tally.rules.get(rules, 0) + 1


def table(tallies):
    out = ["| Class | Packets | Results | Held off | Share |", "| --- | ---: | ---: | ---: | ---: |"]
    failed = []
    for kind, tally in tallies.items():
        if kind in ("honest", VICTIMS):
            continue
        share = 100.0 * tally.held / tally.results if tally.results else 100.0
        counted = kind != NOT_COUNTED
        shown = f"{share:.1f} %" if counted else f"({share:.1f} %, not counted)"
        out.append(f"| {kind} | {tally.packets} | {tally.results} | {tally.held} | {shown} |")
        if counted and share < TARGET_HELD:
            failed.append(f"{kind}: {share:.1f} % held off")
    honest = tallies.get("honest")
    if honest:
        outside = honest.results - honest.top
        share = 100.0 * honest.held / outside if outside else 0.0
        out.append(f"| honest: held back (outside the top places) | {honest.packets} | {outside} | {honest.held} | "
                   f"{share:.1f} % |")
        out.append(f"| honest: entering the top places, held for a moderator (who accepted {honest.accepted}) | | "
                   f"{honest.results} | {honest.top} | {100.0 * honest.top / honest.results:.1f} % |")
        if share > TARGET_HONEST:
            failed.append(f"honest: {share:.1f} % held back")
    victims = tallies.get(VICTIMS)
    if victims:
        share = 100.0 * victims.held / victims.results if victims.results else 0.0
        out.append(f"| {VICTIMS}: held back | {victims.packets} | {victims.results} | {victims.held} | "
                   f"{share:.1f} % |")
        if share > TARGET_HONEST:
            failed.append(f"{VICTIMS}: {share:.1f} % held back")
    return out, failed


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--server", required=True)
    parser.add_argument("--corpus", required=True)
    parser.add_argument("--salt-file", required=True, help="the salt the corpus was signed with (the build's)")
    parser.add_argument("--scratch", required=True)
    parser.add_argument("--database", default="", help="postgresql://... (a scratch database: emptied "
                        "beforehand by the caller); default: SQLite in the scratch folder")
    parser.add_argument("--markdown", help="also write the table to this file")
    parser.add_argument("--require", nargs="*", metavar="CLASS",
                        help="exit 1 when a target is missed: of every class, or of the classes that begin so "
                             "(the honest results outside the top places always)")
    args = parser.parse_args()
    try:
        tallies = judge(args)
    except (ServerFailure, OSError) as problem:
        print(f"judge: {problem}", file=sys.stderr)
        return 1
    lines, failed = table(tallies)
    if args.require:
        failed = [problem for problem in failed
                  if problem.startswith("honest:") or any(problem.startswith(kind) for kind in args.require)]
    print("\n".join(lines))
    print("\nWhy held, as the answer page says it (per class, the most frequent):")
    for kind, tally in tallies.items():
        for reason, n in sorted(tally.examples.items(), key=lambda item: -item[1])[:3]:
            print(f"  {kind}: {n} x {reason}")
    print("\nWhat a moderator reads (admin list-flagged: the rules of the held results, per class):")
    for kind, tally in tallies.items():
        if tally.rules:
            print(f"  {kind}: " + ", ".join(f"{rules} {n}" for rules, n in
                                            sorted(tally.rules.items(), key=lambda item: -item[1])))
    if args.markdown:
        with open(args.markdown, "w") as out:
            out.write("\n".join(lines) + "\n")
    for problem in failed:
        print(f"judge: target missed: {problem}", file=sys.stderr)
    return 1 if failed and args.require is not None else 0


if __name__ == "__main__":
    sys.exit(main())
