#!/usr/bin/env python3
"""Writes COUNT form bodies (Data2=<packet>), one a line, for the score
server's load benchmark: the report REPORT_XML signed with SALT as the
library signs it (zlib, Base64, MD5 of salt and text in front), from MACHINES
machine ids (the report's UID). Each packet is a play of its own, as
bench_packets.h makes the prefill's (series A; these are series B): each
score under a name of its own (a player of its own on its board), its points
raised by a number of its own spread over a million (and the last change
of its PStat with them), its own time stamp. Every score is accepted where
the report's release is known.

    make_posts.py REPORT_XML SALT COUNT MACHINES OUT
"""
import base64
import datetime
import hashlib
import re
import sys
import urllib.parse
import zlib

SERIES = "B"
EPOCH = datetime.datetime(2025, 1, 1)


def raise_of(n, position):
    """The points added to score `position` of packet `n` (as bench_packets.cpp)."""
    return (n * 7919 + position * 104729) % 1000003


def score_of(n, position, text):
    raised = raise_of(n, position)
    points = int(re.search(r"<Points>(-?\d+)</Points>", text).group(1))
    text = re.sub(r"<Name>[^<]*</Name>", f"<Name>P{SERIES}{n}-{position}</Name>", text, count=1)
    text = text.replace(f"<Points>{points}</Points>", f"<Points>{points + raised}</Points>", 1)
    # The histogram's last change ("key:1;") makes the points raised.
    text = re.sub(r"(\d+):1;(\s*)</PStat>", lambda m: f"{int(m.group(1)) + raised}:1;{m.group(2)}</PStat>", text,
                  count=1)
    stamp = EPOCH + datetime.timedelta(seconds=n * 4 + position)
    return re.sub(r"<TStamp>[^<]*</TStamp>", stamp.strftime("<TStamp>%y:%m:%d:%H:%M:%S</TStamp>"), text, count=1)


def main():
    report_file, salt, count, machines, out = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), sys.argv[5]
    with open(report_file, "rb") as source:
        report = source.read().decode("windows-1252")
    head, *scores = re.split(r"(?=<Score>)", report)
    tail = scores[-1][scores[-1].index("</Score>") + len("</Score>"):]
    scores[-1] = scores[-1][:len(scores[-1]) - len(tail)]
    with open(out, "w") as bodies:
        for n in range(count):
            uid = f"{SERIES}0{n % machines:030X}"
            xml = re.sub(r"<UID>[^<]*</UID>", f"<UID>{uid}</UID>", head, count=1)
            xml += "".join(score_of(n, i, text) for i, text in enumerate(scores)) + tail
            text = base64.b64encode(zlib.compress(xml.encode("windows-1252"))).decode()
            packet = hashlib.md5(salt.encode() + text.encode()).hexdigest().upper() + text
            bodies.write("Data2=" + urllib.parse.quote(packet, safe="") + "\n")


if __name__ == "__main__":
    main()
