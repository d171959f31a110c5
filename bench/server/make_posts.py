#!/usr/bin/env python3
"""Writes COUNT form bodies (Data2=<packet>), one a line, for the score
server's load benchmark: the report REPORT_XML signed with SALT as the
library signs it (zlib, Base64, MD5 of salt and text in front), from MACHINES
machine ids (the report's UID), each packet with a first score's name of its
own, so that every body is a packet of its own.

    make_posts.py REPORT_XML SALT COUNT MACHINES OUT
"""
import base64
import hashlib
import re
import sys
import urllib.parse
import zlib


def main():
    report_file, salt, count, machines, out = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), sys.argv[5]
    with open(report_file, "rb") as source:
        report = source.read()
    with open(out, "w") as bodies:
        for n in range(count):
            uid = f"B0{n % machines:030X}".encode()
            xml = re.sub(rb"<UID>[^<]*</UID>", b"<UID>" + uid + b"</UID>", report, count=1)
            xml = re.sub(rb"<Name>[^<]*</Name>", f"<Name>Bench{n}</Name>".encode(), xml, count=1)
            text = base64.b64encode(zlib.compress(xml)).decode()
            packet = hashlib.md5(salt.encode() + text.encode()).hexdigest().upper() + text
            bodies.write("Data2=" + urllib.parse.quote(packet, safe="") + "\n")


if __name__ == "__main__":
    main()
