#!/usr/bin/env python3
"""The include graph of the tree by top-level folder.

Prints, for each top-level folder, the other top-level folders whose files
its files include, with the number of include lines:

    frame -> include(2) platform(14)

An include is looked up beside the including file, then at the root of the
tree and in include/ (the two include folders of every target); includes
found nowhere in the tree (system and package headers) are left out.
platform/ is shown as platform, platform/win32 and platform/posix, so that
an include from one side of the platform into the other shows.

--check fails (exit status 1) when a file under platform/ includes a file of
frame/, score/, report/ or exports/: the platform sits below the library and
knows nothing of it; and when a file of those four, the portable code,
includes a header of the system (anything but the C++ standard library's
headers, which have no extension, and the headers of the packages the
library is built with: zlib, OpenSSL, pugixml): the system is reached
through platform/ only.

    tools/include_graph.py [--root DIR] [--check]
"""

import argparse
import os
import re
import sys
from collections import defaultdict

SOURCE_SUFFIXES = (".h", ".hpp", ".c", ".cc", ".cpp", ".inc")
SKIPPED_TOP = {"build", ".git", "docs"}
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]', re.MULTILINE)
LIBRARY_FOLDERS = ("frame", "score", "report", "exports")
# Headers outside the tree that portable code may include besides the C++
# standard library's: those of the packages the library is built with.
PACKAGE_HEADERS = ("zlib.h", "pugixml.hpp", "openssl/")


def system_header(target):
    """Whether an include found outside the tree is the system's."""
    standard = "." not in target and "/" not in target
    return not standard and not target.startswith(PACKAGE_HEADERS)


def folder_of(rel):
    """The graph node of a file: its top-level folder, or platform/<side>."""
    parts = rel.split("/")
    if len(parts) == 1:
        return "(root)"
    if parts[0] == "platform" and len(parts) > 2:
        return "platform/" + parts[1]
    return parts[0]


def source_files(root):
    for dirpath, dirnames, filenames in os.walk(root):
        rel_dir = os.path.relpath(dirpath, root)
        if rel_dir == ".":
            dirnames[:] = [d for d in dirnames if d not in SKIPPED_TOP]
        dirnames.sort()
        for name in sorted(filenames):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.normpath(os.path.join(rel_dir, name)).replace(os.sep, "/")


def resolve(root, including, target):
    """The tree-relative path an include names, or None outside the tree."""
    for base in (os.path.dirname(including), "", "include"):
        candidate = os.path.normpath(os.path.join(base, target)).replace(os.sep, "/")
        if not candidate.startswith("..") and os.path.isfile(os.path.join(root, candidate)):
            return candidate
    return None


def include_graph(root):
    """(edges, offenders): folder -> folder -> count, and (file, what it must
    not include): platform files that include the library, portable files
    that include a system header."""
    edges = defaultdict(lambda: defaultdict(int))
    offenders = []
    for rel in source_files(root):
        with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
            text = f.read()
        source = folder_of(rel)
        for target in INCLUDE.findall(text):
            found = resolve(root, rel, target)
            if found is None:
                if source in LIBRARY_FOLDERS and system_header(target):
                    offenders.append((rel, f"the system header <{target}>"))
                continue
            destination = folder_of(found)
            if destination != source:
                edges[source][destination] += 1
            if rel.startswith("platform/") and found.split("/")[0] in LIBRARY_FOLDERS:
                offenders.append((rel, found))
    return edges, offenders


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    parser.add_argument("--check", action="store_true",
                        help="fail when platform/ includes frame/, score/, report/ or exports/, "
                             "or when those include a system header")
    args = parser.parse_args()
    root = os.path.abspath(args.root)
    if not os.path.isdir(os.path.join(root, "platform")):
        print(f"include_graph: {root} is not a source tree (no platform/)", file=sys.stderr)
        return 2

    edges, offenders = include_graph(root)
    for source in sorted(edges):
        targets = " ".join(f"{d}({n})" for d, n in sorted(edges[source].items()))
        print(f"{source} -> {targets}")
    if args.check:
        for rel, found in offenders:
            print(f"include_graph: {rel} includes {found}", file=sys.stderr)
        if offenders:
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
