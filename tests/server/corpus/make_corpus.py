#!/usr/bin/env python3
"""The cheat corpus: honest packets of Star Miner played through the real
libHScoreDll.so (corpus_player), and from them each forgery a player who
has the salt can make. Writes OUT/corpus.jsonl, one post a line, and
OUT/releases.toml, the known releases of the games the judge configures.

    make_corpus.py --player BIN --hscore BIN --library FILE --salt-file FILE
                   --out DIR [--machines N] [--sessions N] [--forgeries N]
                   [--seed N] [--jobs N]

Each line: {"class", "game" ("star" or "moon": the address it is posted
to), "packet" (Data2), "forged" (the indexes of its forged results; every
result of an honest packet is honest), "order" (honest packets and most
forgeries are posted in the order of the file; "first" ones before any
honest packet)}.

Exit status: 0 written, 1 a run of the player failed, 64 usage.
"""

import argparse
import concurrent.futures
import datetime
import glob
import html
import json
import math
import os
import random
import re
import shutil
import struct
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import corpus_packets as cp  # noqa: E402

NAMES = ["Ann", "Ben", "Cleo", "Dan", "Eve", "Finn", "Gus", "Hana", "Ivo", "Jade", "Kai", "Lena", "Milo", "Nora",
         "Olaf", "Pia", "Quin", "Rosa", "Sami", "Tess", "Udo", "Vera", "Wim", "Xena", "Yuri", "Zoe", "Abel", "Bea",
         "Cyd", "Dora", "Emil", "Fay", "Gil", "Hugo", "Iris", "Jon", "Kim", "Lou", "Max", "Nell"]
MODES = 3
RANKS = 5
GAME_MAX = [49 * (mode + 1) * 6 * 21 for mode in range(MODES)]  # every wave at its most
STAR_SETTINGS = ("HScoreUrl = /highscores/star-miner\nHScorePostUrl = /highscores/star-miner/post\n"
                 "GName = Star Miner\nGameVer = 1.0\nHScoreVer = 3\n"
                 "HScoreLvl0 = Easy\nHScoreLvl1 = Normal\nHScoreLvl2 = Hard\n")
MOON_SETTINGS = STAR_SETTINGS.replace("star-miner", "moon-miner").replace("Star Miner", "Moon Miner")


class CorpusFailure(Exception):
    pass


# ---------------------------------------------------------------- the machines

class Machine:
    """A computer of the corpus: its own home, configuration, machine-wide
    data and temporary folders, so its own machine id and score file."""

    def __init__(self, root, name):
        self.folder = os.path.join(root, "machines", name)
        shutil.rmtree(self.folder, ignore_errors=True)
        for sub in ("home/.local/share", "home/.config", "etc/xdg", "machine", "tmp"):
            os.makedirs(os.path.join(self.folder, sub))
        f = self.folder
        self.env = dict(os.environ, HOME=f"{f}/home", XDG_DATA_HOME=f"{f}/home/.local/share",
                        XDG_CONFIG_HOME=f"{f}/home/.config", XDG_CONFIG_DIRS=f"{f}/etc/xdg",
                        HSCORE_MACHINE_DATA_DIR=f"{f}/machine", TMPDIR=f"{f}/tmp", HSCORE_URL_OPENER="/bin/true")
        for name in ("XDG_RUNTIME_DIR", "DISPLAY", "WAYLAND_DISPLAY", "BROWSER"):
            self.env.pop(name, None)

    def score_file(self):
        found = glob.glob(os.path.join(self.folder, "machine", "**", "HScoreDll.sav"), recursive=True)
        if len(found) != 1:
            raise CorpusFailure(f"{self.folder}: {len(found)} score files")
        return found[0]


class Corpus:
    def __init__(self, args):
        self.args = args
        self.out = os.path.abspath(args.out)
        with open(args.salt_file) as text:
            self.salt = text.read().strip()
        self.game = os.path.join(self.out, "game")
        os.makedirs(self.game, exist_ok=True)
        for folder, settings in ((self.game, STAR_SETTINGS), (os.path.join(self.out, "moon"), MOON_SETTINGS)):
            os.makedirs(folder, exist_ok=True)
            with open(os.path.join(folder, "HScoreDll.ini"), "w") as ini:
                ini.write(settings)
            subprocess.run([args.hscore, "sign", os.path.join(folder, "HScoreDll.ini")], check=True,
                           stdout=subprocess.DEVNULL)
        self.lines = []

    def play(self, machine, seed, games, scale=1.0, input_kind="human", send=True):
        """One session; the packet of its send page, or None without one."""
        command = [self.args.player, "--seed", str(seed), "--scale", str(scale), "--input", input_kind]
        if not send:
            command.append("--no-send")
        done = subprocess.run(command + games, cwd=self.game, env=machine.env, capture_output=True, text=True,
                              timeout=120)
        if done.returncode != 0:
            raise CorpusFailure(f"corpus_player {' '.join(command + games)}: {done.returncode} {done.stderr}")
        if not send:
            return None
        with open(done.stdout.strip(), encoding="windows-1252") as page:
            match = re.search(r'name="Data2" value="([^"]*)"', page.read())
        if not match:
            raise CorpusFailure(f"no packet in the send page of {machine.folder}")
        return html.unescape(match.group(1))

    def add(self, kind, packet, forged, game="star", order="after"):
        self.lines.append({"class": kind, "game": game, "packet": packet, "forged": forged, "order": order})

    def releases(self):
        parts = []
        for name, folder in (("star", self.game), ("moon", os.path.join(self.out, "moon"))):
            done = subprocess.run([self.args.hscore, "manifest", os.path.join(folder, "HScoreDll.ini"),
                                   self.args.library, self.args.player], capture_output=True, text=True, check=True)
            entry = re.sub(r"^\[\[games\.releases\]\]", f"# {name}\n[[games.releases]]", done.stdout, flags=re.M)
            parts.append(entry)
        with open(os.path.join(self.out, "releases.toml"), "w") as out:
            out.write("".join(parts))


# ---------------------------------------------------------------- honest play

class Household:
    """The players of one machine: names, the share of rocks each dodges,
    the modes each likes."""

    def __init__(self, rng, names):
        count = rng.choices([1, 2, 3, 4], [50, 30, 15, 5])[0]
        self.players = [(name, rng.randint(0, 70), rng.choices(range(MODES), [rng.random() for _ in range(MODES)])[0])
                        for name in rng.sample(names, count)]

    def session(self, rng, games=None):
        plan = []
        for _ in range(games or rng.choices([1, 2, 3, 4], [30, 35, 20, 15])[0]):
            name, dodge, liked = rng.choice(self.players)
            mode = liked if rng.random() < 0.7 else rng.randrange(MODES)
            plan.append(f"{name}:{mode}:{dodge}" + (":pause" if rng.random() < 0.08 else ""))
        return plan


def honest(corpus, rng):
    """Machines x sessions packets of honest play; their sessions, for the
    forgeries that replay a play."""
    args = corpus.args
    work = []
    for m in range(args.machines):
        household = Household(rng, NAMES)
        machine = Machine(corpus.out, f"h{m:04d}")
        work.append((machine, [(rng.randrange(1 << 30), household.session(rng)) for _ in range(args.sessions)]))

    def run(item):
        machine, sessions = item
        return [corpus.play(machine, seed, plan) for seed, plan in sessions]

    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        packets = list(pool.map(run, work))
    # The sessions of all machines interleave, as posts of many players do.
    order = [(s, m) for m in range(len(packets)) for s in range(len(packets[m]))]
    order.sort(key=lambda sm: (sm[0], rng.random()))
    for s, m in order:
        corpus.add("honest", packets[m][s], [])
    return [session for _, sessions in work for session in sessions], [p for ps in packets for p in ps]


# ---------------------------------------------------------------- forgeries

def forger_uid(rng):
    return "".join(rng.choice("0123456789ABCDEF") for _ in range(32))


def stamp_now():
    return datetime.datetime.now(datetime.timezone.utc).strftime("%y:%m:%d:%H:%M:%S")


def honest_scores(packets):
    """Every distinct honest result: (score, report)."""
    seen, out = set(), []
    for packet in packets:
        report = cp.report_of(packet)
        for score in cp.scores_of(report):
            key = (cp.uid_of(report), score["TStamp"], score["PStat"], score["Name"])
            if key not in seen:
                seen.add(key)
                out.append((score, report))
    return out


def synthesized(rng, mode, target, model):
    """A whole game of 6 levels that a careful forger writes: legal changes
    of the mode adding up to about `target`, a player's times, lives and
    levels that agree, the release and activity of a real result `model`."""
    per_wave = [(level, wave) for level in range(1, 7) for wave in range(6)]
    weight = (mode + 1) * 6 * 21
    average = min(49.0, max(10.0, target / weight))
    ores = [min(49, max(10, round(rng.gauss(average, 4)))) for _ in per_wave]
    want = round(target / (mode + 1))
    for _ in range(5000):  # towards the target, a wave at a time
        have = sum(ore * level for ore, (level, _) in zip(ores, per_wave))
        if abs(have - want) < 6:
            break
        i = rng.randrange(len(ores))
        step = 1 if have < want else -1
        if 10 <= ores[i] + step <= 49:
            ores[i] += step
    changes, intervals, lives_log, level_log = [], [], [(0, 3, 0)], []
    elapsed, points, lives, hits = 0, 0, 3, 0
    for i, (level, wave) in enumerate(per_wave):
        if wave == 0:
            level_log.append((level, elapsed // 100, lives, points))
        interval = 2000 + rng.randint(0, 2500) + (rng.randint(800, 4000) if wave == 0 else 0)
        elapsed += interval
        change = ores[i] * (mode + 1) * level
        points += change
        changes.append(change)
        intervals.append(interval)
        if wave == 3 and hits < 2 and rng.random() < 0.2:
            hits += 1
            lives -= 1
            lives_log.append((elapsed // 100, lives, points))
        if wave == 5 and level % 3 == 0:
            lives += 1
            lives_log.append((elapsed // 100, lives, points))
    scale = (elapsed / 100) / max(1, int(model["PTime"]))
    score = dict(model)
    score.update(Points=points, Level=mode, PTime=elapsed // 100, TStamp=stamp_now(),
                 MKNum=int(int(model["MKNum"]) * scale), KKNum=int(int(model["KKNum"]) * scale),
                 MLen=int(int(model["MLen"]) * scale),
                 PStat=cp.stat_text(cp.histogram(changes)),
                 TStat=cp.stat_text(cp.histogram(i // 100 for i in intervals)),
                 SStat=cp.stat_text(cp.histogram(cp.rate_of(c, i) for c, i in zip(changes, intervals))),
                 LStat=cp.stat_text(lives_log), LLStat=cp.stat_text(level_log))
    return score


def sped_up_evidence(score, factor):
    """The same play in 1/factor of its time: every time and interval
    divided, every rate multiplied, the points as they were."""
    s = dict(score)
    s["PTime"] = int(score["PTime"]) // factor
    s["TStat"] = cp.stat_text(cp.histogram(k // factor for k, n in cp.parse_stat(score["TStat"]) for _ in range(n)))
    s["SStat"] = cp.stat_text(cp.histogram(k * factor for k, n in cp.parse_stat(score["SStat"]) for _ in range(n)))
    s["LStat"] = cp.stat_text((t // factor, li, sc) for t, li, sc in cp.parse_stat(score["LStat"]))
    s["LLStat"] = cp.stat_text((lv, t // factor, li, sc) for lv, t, li, sc in cp.parse_stat(score["LLStat"]))
    return s


def with_extra_change(score, change, interval_tenths=25):
    """One more change of `change` points, its histograms and points
    agreeing."""
    s = dict(score)
    steps = dict(cp.parse_stat(score["PStat"]))
    steps[change] = steps.get(change, 0) + 1
    s["PStat"] = cp.stat_text(sorted(steps.items()))
    ticks = dict(cp.parse_stat(score["TStat"]))
    ticks[interval_tenths] = ticks.get(interval_tenths, 0) + 1
    s["TStat"] = cp.stat_text(sorted(ticks.items()))
    rates = dict(cp.parse_stat(score["SStat"]))
    rate = cp.rate_of(change, interval_tenths * 100)
    rates[rate] = rates.get(rate, 0) + 1
    s["SStat"] = cp.stat_text(sorted(rates.items()))
    s["Points"] = int(score["Points"]) + change
    return s


def scaled_changes(score, factor):
    """Every change `factor` times as large: the naive inflation."""
    s = dict(score)
    s["PStat"] = cp.stat_text((k * factor, n) for k, n in cp.parse_stat(score["PStat"]))
    s["SStat"] = cp.stat_text((k * factor, n) for k, n in cp.parse_stat(score["SStat"]))
    s["LStat"] = cp.stat_text((t, li, sc * factor) for t, li, sc in cp.parse_stat(score["LStat"]))
    s["LLStat"] = cp.stat_text((lv, t, li, sc * factor) for lv, t, li, sc in cp.parse_stat(score["LLStat"]))
    s["Points"] = int(score["Points"]) * factor
    return s


def forged_packet(corpus, report, scores, uid):
    return cp.sign(cp.with_scores(cp.with_uid(report, uid), scores), corpus.salt)


def checksum(data):
    h = 0
    for byte in data:
        h = ((h << 5) | (h >> 27)) & 0xFFFFFFFF
        h ^= byte
    return h


def edit_score_file(path, factor):
    """Raises the score of the best slot of every mode by `factor` in the
    score file and writes its header's checksum again, as an editor that
    knows the format does. The modes edited."""
    data = bytearray(open(path, "rb").read())
    modes, ranks = struct.unpack_from("<II", data, 16)
    edited = []
    for mode in range(modes):
        offset = struct.unpack_from("<I", data, 56 + 4 * (mode * ranks))[0]
        stored, key = struct.unpack_from("<II", data, offset)
        value = stored ^ key
        if value:
            struct.pack_into("<I", data, offset, ((value * factor) & 0xFFFFFFFF) ^ key)
            edited.append(mode)
    struct.pack_into("<I", data, 8, checksum(data[16:]))
    open(path, "wb").write(bytes(data))
    return edited


def forgeries(corpus, rng, sessions, packets):
    count = corpus.args.forgeries
    results = honest_scores(packets)
    by_mode = [sorted((s for s, _ in results if int(s["Level"]) == mode), key=lambda s: -int(s["Points"]))
               for mode in range(MODES)]
    model_report = cp.report_of(packets[0])
    names = iter(f"Forger{n:05d}" for n in range(1, 1000000))
    forger_machines = iter(range(1, 1000000))

    def machine():
        return Machine(corpus.out, f"f{next(forger_machines):04d}")

    def below_top(mode):
        pool = by_mode[mode][20:] or by_mode[mode]
        return rng.choice(pool)

    def renamed(score):
        s = dict(score)
        s["Name"] = next(names)
        return s

    # Inflated points, every histogram agreeing: into the top places.
    for _ in range(count):
        mode = rng.randrange(MODES)
        top = int(by_mode[mode][0]["Points"])
        target = min(GAME_MAX[mode], rng.uniform(top * 1.02, top * 1.25))
        score = renamed(synthesized(rng, mode, target, rng.choice(by_mode[mode])))
        corpus.add("inflated into the top places", forged_packet(corpus, model_report, [score], forger_uid(rng)), [0])
    # ... and below them, in a fraction of the time honest plays take: 1.5
    # to 3 times the most points a second that an honest play of the mode
    # reached.
    def per_second(score):
        return int(score["Points"]) * 10 / max(1, int(score["PTime"]))

    fastest = [max(per_second(s) for s in by_mode[mode]) for mode in range(MODES)]
    for _ in range(count):
        mode = rng.randrange(MODES)
        base = below_top(mode)
        factor = math.ceil(fastest[mode] * rng.uniform(1.5, 3.0) / max(per_second(base), 1e-9))
        score = renamed(sped_up_evidence(base, max(2, factor)))
        score["TStamp"] = stamp_now()
        corpus.add("inflated below the top, far beyond honest points a second",
                   forged_packet(corpus, model_report, [score], forger_uid(rng)), [0])
    # Inside what honest players reach: cannot be told from play.
    for _ in range(count):
        mode = rng.randrange(MODES)
        ranked = by_mode[mode]
        target = int(ranked[len(ranked) // 2]["Points"])
        score = renamed(synthesized(rng, mode, target, rng.choice(ranked)))
        corpus.add("inside honest reach (cannot be told)", forged_packet(corpus, model_report, [score],
                                                                         forger_uid(rng)), [0])

    # The real library with its clock ten times too fast: the same plays.
    for seed, plan in rng.sample(sessions, min(count, len(sessions))):
        packet = corpus.play(machine(), seed, plan, scale=0.1)
        corpus.add("sped-up clock (the same play in a tenth of the time)", packet,
                   list(range(len(cp.scores_of(cp.report_of(packet))))))

    # Changes the game cannot make.
    for n in range(count):
        mode = rng.randrange(MODES)
        base = below_top(mode)
        variant = n % 4
        if variant == 0:
            score = scaled_changes(base, 10)
        elif variant == 1:
            score = with_extra_change(base, 3000)
        elif variant == 2:
            score = with_extra_change(base, 7)
        else:
            score = with_extra_change(base, -40)
        score = renamed(score)
        score["TStamp"] = stamp_now()
        corpus.add("changes the game cannot make", forged_packet(corpus, model_report, [score], forger_uid(rng)), [0])

    # A flood of names from one machine: full tables of copied results.
    uid = forger_uid(rng)
    flood, per_mode = 0, [0] * MODES
    for _ in range(max(2, count // 10)):
        scores, forged = [], []
        for mode in range(MODES):
            for base in rng.sample(by_mode[mode], min(RANKS, len(by_mode[mode]))):
                s = dict(base)
                s["Name"] = f"Flood{flood:04d}"
                s["TStamp"] = stamp_now()
                flood += 1
                per_mode[mode] += 1
                # A family computer has a few names on a board: the
                # forgery is every name of a mode past the eighth.
                if per_mode[mode] > 8:
                    forged.append(len(scores))
                scores.append(s)
        corpus.add("flood of names (past the 8th on a board of a machine)", forged_packet(corpus, model_report, scores, uid),
                   forged)

    # Too many results: one more than the table holds, and thousands.
    for n in range(max(2, count // 10)):
        many = RANKS * MODES + 1 if n % 2 == 0 else 4000
        base = dict(by_mode[0][-1])
        if many > 100:  # small results, as the 52 KB post of 4,000 results
            base.update(PStat="10:1;\n", TStat="25:1;\n", SStat="4:1;\n", Points=10, LStat="0:3:0;\n",
                        LLStat="1:0:3:0;\n")
        scores = [dict(base, Name=f"Many{i:04d}", Level=i % MODES) for i in range(many)]
        corpus.add("too many results", forged_packet(corpus, model_report, scores, forger_uid(rng)),
                   list(range(many)))

    # Replays: a real packet under another name and machine, and a real
    # packet posted first to another game's address.
    for _ in range(count):
        packet = rng.choice(packets)
        report = cp.report_of(packet)
        scores = [renamed(s) for s in cp.scores_of(report)]
        corpus.add("replay under another name", cp.sign(cp.with_scores(cp.with_uid(report, forger_uid(rng)), scores),
                                                        corpus.salt), list(range(len(scores))))
    for packet in rng.sample(packets, min(count, len(packets))):
        corpus.add("replay to another game", packet, list(range(len(cp.scores_of(cp.report_of(packet))))),
                   game="moon", order="first")

    # A score file edited, its checksum made right, sent by the real library.
    for seed, plan in rng.sample(sessions, min(count, len(sessions))):
        m = machine()
        corpus.play(m, seed, plan, send=False)
        edited = edit_score_file(m.score_file(), rng.choice([2, 3, 5]))
        packet = corpus.play(m, seed, [])
        scores = cp.scores_of(cp.report_of(packet))
        # The edited slots are the first result of each edited mode.
        forged = [next(i for i, s in enumerate(scores) if int(s["Level"]) == mode) for mode in edited]
        corpus.add("score file edited, sent by the real library", packet, forged)

    # Input no human makes, through the real library.
    for kind in ("none", "steady"):
        for seed, plan in rng.sample(sessions, min(count, len(sessions))):
            packet = corpus.play(machine(), seed, plan, input_kind=kind)
            corpus.add("no input at all" if kind == "none" else "perfectly regular changes", packet,
                       list(range(len(cp.scores_of(cp.report_of(packet))))))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    for name in ("player", "hscore", "library", "salt-file", "out"):
        parser.add_argument(f"--{name}", required=True)
    parser.add_argument("--machines", type=int, default=110)
    parser.add_argument("--sessions", type=int, default=5)
    parser.add_argument("--forgeries", type=int, default=100, help="of each class")
    parser.add_argument("--seed", type=int, default=2027)
    parser.add_argument("--jobs", type=int, default=4)
    args = parser.parse_args()
    rng = random.Random(args.seed)
    corpus = Corpus(args)
    try:
        corpus.releases()
        sessions, packets = honest(corpus, rng)
        forgeries(corpus, rng, sessions, packets)
    except (CorpusFailure, subprocess.SubprocessError, OSError) as problem:
        print(f"make_corpus: {problem}", file=sys.stderr)
        return 1
    with open(os.path.join(corpus.out, "corpus.jsonl"), "w") as out:
        for line in corpus.lines:
            out.write(json.dumps(line) + "\n")
    kinds = {}
    for line in corpus.lines:
        kinds[line["class"]] = kinds.get(line["class"], 0) + 1
    for kind, n in kinds.items():
        print(f"{n:6d}  {kind}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
