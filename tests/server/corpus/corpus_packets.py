"""Upload packets as a forger reads and writes them: the digest (MD5 of the
salt and the Base64 text), the Base64 of the zlib stream of the report, and
the report's Score elements as plain dictionaries. Shared by the corpus
generator (make_corpus.py) and the judge (judge.py).
"""

import base64
import hashlib
import re
import zlib

SCORE_FIELDS = ("Name", "Points", "Level", "PTime", "MKNum", "KKNum", "MLen", "PSp", "PStat", "TStat", "LStat",
                "SStat", "LLStat", "RAn", "RIn", "RDl", "REx", "TStamp")
STAT_FIELDS = ("PStat", "TStat", "LStat", "SStat", "LLStat")


def report_of(packet):
    return zlib.decompress(base64.b64decode(packet[32:])).decode("windows-1252")


def sign(report, salt):
    text = base64.b64encode(zlib.compress(report.encode("windows-1252"))).decode()
    return hashlib.md5(salt.encode() + text.encode()).hexdigest().upper() + text


def uid_of(report):
    return re.search(r"<UID>([^<]*)</UID>", report).group(1)


def with_uid(report, uid):
    return re.sub(r"<UID>[^<]*</UID>", f"<UID>{uid}</UID>", report, count=1)


def scores_of(report):
    """The Score elements, each a dictionary of its fields (texts)."""
    scores = []
    for block in re.findall(r"<Score>(.*?)</Score>", report, re.S):
        score = {}
        for field in SCORE_FIELDS:
            match = re.search(rf"<{field}(?: type=\"text\")?>(.*?)</{field}>", block, re.S)
            score[field] = match.group(1) if match else ""
        scores.append(score)
    return scores


def xml_text(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def score_element(score):
    lines = ["  <Score>"]
    for field in SCORE_FIELDS:
        if field in STAT_FIELDS:
            lines.append(f'    <{field} type="text">{score[field]}</{field}>')
        else:
            lines.append(f"    <{field}>{xml_text(str(score[field])) if field == 'Name' else score[field]}</{field}>")
    return "\n".join(lines) + "\n  </Score>\n"


def with_scores(report, scores):
    """The report with its Score elements replaced by `scores`."""
    head = report[:report.index("<Score>")]
    head = head[:head.rindex("\n") + 1] if "\n" in head else head
    tail = report[report.rindex("</Score>") + len("</Score>"):]
    return head + "".join(score_element(score) for score in scores).rstrip("\n") + tail


# The histogram and log texts: one record a line, numbers separated by ':',
# each line ended by ";\n".

def parse_stat(text):
    return [tuple(int(n) for n in line.split(":")) for line in text.split(";\n") if line]


def stat_text(rows):
    return "".join(":".join(str(n) for n in row) + ";\n" for row in rows)


def histogram(values):
    counts = {}
    for value in values:
        counts[value] = counts.get(value, 0) + 1
    return [(key, counts[key]) for key in sorted(counts)]


def signed32(value):
    value &= 0xFFFFFFFF
    return value - (1 << 32) if value >= 1 << 31 else value


def rate_of(change, interval_ms):
    """SStat's key of a change: its points x 100 over the milliseconds since
    the change before (at least 1), truncated toward zero."""
    product = signed32(change * 100)
    divisor = interval_ms if interval_ms >= 1 else 1
    quotient = abs(product) // divisor
    return quotient if product >= 0 else -quotient
