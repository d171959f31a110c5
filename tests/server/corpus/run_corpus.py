#!/usr/bin/env python3
"""Makes a cheat corpus in SCRATCH/corpus and judges it against a server in
SCRATCH/server: make_corpus.py, then judge.py (see README.md here).

    run_corpus.py --server BIN --player BIN --hscore BIN --library FILE
                  --salt-file FILE --scratch DIR [--machines N] [--sessions N]
                  [--forgeries N] [--jobs N] [--database URL] [--markdown FILE]
                  [--require [CLASS...]]

Exit status: that of the first step that fails, else the judge's.
"""
import argparse
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    for name in ("server", "player", "hscore", "library", "salt-file", "scratch"):
        parser.add_argument(f"--{name}", required=True)
    for name in ("machines", "sessions", "forgeries", "jobs", "database"):
        parser.add_argument(f"--{name}")
    parser.add_argument("--markdown")
    parser.add_argument("--require", nargs="*", metavar="CLASS")
    args = parser.parse_args()
    if not os.path.isabs(args.scratch) or args.scratch.count("/") < 2:
        print(f"run_corpus: refusing scratch folder {args.scratch!r}: give an absolute path below a folder",
              file=sys.stderr)
        return 64
    shutil.rmtree(args.scratch, ignore_errors=True)
    corpus, server = os.path.join(args.scratch, "corpus"), os.path.join(args.scratch, "server")
    make = [sys.executable, os.path.join(HERE, "make_corpus.py"), "--player", args.player, "--hscore", args.hscore,
            "--library", args.library, "--salt-file", args.salt_file, "--out", corpus]
    for name in ("machines", "sessions", "forgeries", "jobs"):
        if getattr(args, name):
            make += [f"--{name}", getattr(args, name)]
    done = subprocess.run(make)
    if done.returncode != 0:
        return done.returncode
    judge = [sys.executable, os.path.join(HERE, "judge.py"), "--server", args.server, "--corpus", corpus,
             "--salt-file", args.salt_file, "--scratch", server]
    if args.markdown:
        judge += ["--markdown", args.markdown]
    if args.database:
        judge += ["--database", args.database]
    if args.require is not None:
        judge += ["--require"] + args.require
    return subprocess.run(judge).returncode


if __name__ == "__main__":
    sys.exit(main())
