#!/usr/bin/env python3
"""The manual pages hscore-server(8) and hscore(1) against the programs:

1. each page formats without a warning (groff -man -ww);
2. every command and option that the programs' help names (hscore-server
   --help and admin help; hscore --help and each command's --help) starts
   an entry of its page;
3. every configuration key that the server's parser knows, in every table,
   is documented under that table's heading in hscore-server(8), and every
   key documented there is one the parser knows. The parser is asked
   itself: each name that its source spells, put into each table with a
   value of no key's type, is refused as an unknown key or as a bad value
   of a known one (whose tables are asked in turn).

Exit status: 0 passed, 1 failed, 64 usage.
"""

import argparse
import concurrent.futures
import json
import os
import re
import shutil
import subprocess
import sys

DATE = object()  # a TOML date: a value that no key of the server takes


def log(text):
    print(text, flush=True)


class Failure(Exception):
    pass


def expect(condition, what):
    if not condition:
        raise Failure(what)


def run(command, env=None):
    done = subprocess.run(command, capture_output=True, text=True, timeout=60, env=env)
    return done.returncode, done.stdout, done.stderr


# ---------------------------------------------------------------- pages

def rendered(page):
    status, out, err = run(["groff", "-man", "-ww", "-z", page])
    expect(status == 0 and not err.strip(), f"{page}: groff warns:\n{err}")
    status, out, err = run(["groff", "-man", "-Tascii", "-P-cbou", page])
    expect(status == 0, f"{page}: groff -Tascii failed: {err}")
    return out


def entries_missing(text, terms):
    """The terms that start no line of the rendered page."""
    return sorted(term for term in terms
                  if not re.search(r"(?m)^\s+" + re.escape(term) + r"($|[\s,=\[])", text))


def help_terms(text):
    """Commands (a word after two spaces at the start of a line, or an
    alternative of a usage line's [A | B]) and --options of a help text."""
    commands = set(re.findall(r"(?m)^  ([a-z][a-z-]*)(?=\s|$)", text))
    for group in re.findall(r"\[([^\]]*\|[^\]]*)\]", text):
        commands |= {word.split()[0] for word in group.split("|") if word.split()
                     and re.fullmatch(r"[a-z][a-z-]*", word.split()[0])}
    options = set(re.findall(r"(?<![\w-])(--[a-z][a-z-]*)", text))
    return commands, options


# ---------------------------------------------------------------- configuration

def toml_value(value):
    if value is DATE:
        return "1979-05-27"
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, (int, str, list)):
        return json.dumps(value)
    raise ValueError(value)


def toml_text(table, prefix=""):
    lines, subtables = [], []
    for key, value in table.items():
        if isinstance(value, dict):
            subtables.append(f"\n[{prefix}{key}]\n" + toml_text(value, f"{prefix}{key}."))
        elif isinstance(value, list) and value and isinstance(value[0], dict):
            subtables += [f"\n[[{prefix}{key}]]\n" + toml_text(item, f"{prefix}{key}.") for item in value]
        else:
            lines.append(f"{key} = {toml_value(value)}\n")
    return "".join(lines) + "".join(subtables)


def base_config():
    return {
        "listen": "127.0.0.1:0",
        "salt": "Pages-Salt",
        "games": [{
            "name": "Star Miner", "list_path": "/highscores/star-miner", "post_path": "/highscores/star-miner/post",
            "modes": ["Easy"], "weighing": {"min_play_tenths": 0, "score_changes": [1], "modes": [{"score_changes": [1]}]},
            "releases": [{"name": "r", "exe": 1, "library": 2, "settings": 3}],
        }],
    }


def holds_tables(path):
    """Whether the array at `path` is one of tables, as the base
    configuration has it. One the base lacks is probed as an array of
    tables: an array of values must then be added to the base, or its
    probes fail."""
    node = base_config()
    for part in path.split("."):
        if isinstance(node, list):
            node = node[0]
        if not isinstance(node, dict) or part not in node:
            return True
        node = node[part]
    return isinstance(node, list) and (not node or isinstance(node[0], dict))


def placed(config, table, key):
    """The configuration with `key` = DATE in `table` ("" the top level,
    "a.b": in the table b of the first a); the name the error gives it."""
    node, name = config, ""
    for part in [p for p in table.split(".") if p]:
        child = node.get(part)
        if child is None:
            child = node[part] = {}
        if isinstance(child, list):
            child = child[0]
            name += f"{part}[0]."
        else:
            name += f"{part}."
        node = child
    node[key] = DATE
    return config, name + key


class Parser:
    """The server's configuration parser, asked through `check`."""

    def __init__(self, server, scratch):
        self.server, self.scratch = server, scratch
        self.env = {k: v for k, v in os.environ.items() if k != "HSCORE_SERVER_SALT"}
        self.count = 0

    def ask(self, table, key):
        """'unknown', 'table' (an [x] table), 'array' (of tables) or 'value'."""
        config, name = placed(base_config(), table, key)
        self.count += 1
        path = os.path.join(self.scratch, f"probe-{table or 'top'}-{key}.toml")
        with open(path, "w") as out:
            out.write(toml_text(config))
        status, out, err = run([self.server, "--config", path, "check"], env=self.env)
        expect(status == 2, f"{path}: {name} = a date gave status {status}, not 2: {out}{err}")
        line = f"{path}: {name}: "
        expect(line in err, f"{name} = a date: the error does not name the file and {name}: {err.strip()}")
        problem = err.split(line, 1)[1].strip()
        if problem.startswith("unknown key"):
            return "unknown"
        if problem.startswith("must be a table"):
            return "table"
        if problem.startswith("must be an array"):
            return "array"
        return "value"


def parser_keys(parser, names):
    """{table: {key: kind}} of every key the parser knows, from the top
    level down through the tables it knows."""
    known, pending = {}, [""]
    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        while pending:
            table = pending.pop()
            kinds = dict(zip(names, pool.map(lambda key: parser.ask(table, key), names)))
            known[table] = {key: kind for key, kind in kinds.items() if kind != "unknown"}
            pending += [f"{table}.{key}".lstrip(".") for key, kind in known[table].items()
                        if kind == "table" or (kind == "array" and holds_tables(f"{table}.{key}".lstrip(".")))]
    return known


def documented_keys(page):
    """{table: keys} of the page's CONFIGURATION: its .SS headings ("Top
    level", "[limits]", "[[games.releases]]") and their .TP (and .TQ) entries."""
    with open(page) as text:
        source = text.read()
    section = re.search(r"(?ms)^\.SH CONFIGURATION\n(.*?)^\.SH ", source)
    expect(section, f"{page} has no section CONFIGURATION")
    documented, table = {}, None
    lines = section.group(1).splitlines()
    for index, line in enumerate(lines):
        heading = re.match(r'^\.SS "?(.*?)"?$', line)
        if heading:
            title = heading.group(1)
            expect(title == "Top level" or re.fullmatch(r"\[\[?[a-z_.]+\]\]?", title),
                   f"{page}: the heading {title!r} names no table")
            table = "" if title == "Top level" else title.strip("[]")
            documented.setdefault(table, set())
        elif line in (".TP", ".TQ") and index + 1 < len(lines):
            entry = re.match(r"^\.BR? ([a-z_]+)\b", lines[index + 1])
            if entry:
                expect(table is not None, f"{page}: the key {entry.group(1)} comes before any table's heading")
                documented[table].add(entry.group(1))
    return documented


def check_configuration(server, page, source, scratch):
    with open(source) as text:
        spelled = set(re.findall(r'"([a-z][a-z_]*)"', text.read()))
    documented = documented_keys(page)
    names = sorted(spelled | {key for keys in documented.values() for key in keys})
    expect({"listen", "games", "name"} <= spelled, f"{source}: no key names found in it")
    parser = Parser(server, scratch)
    known = parser_keys(parser, names)
    problems = []
    for table, keys in sorted(known.items()):
        heading = table or "the top level"
        for key in sorted(keys):
            subtable = f"{table}.{key}".lstrip(".")
            if key not in documented.get(table, set()) and subtable not in documented:
                problems.append(f"{heading}: {key} is not documented")
    for table, keys in sorted(documented.items()):
        expect(table in known, f"{page} documents the table [{table}], which the server does not know")
        problems += [f"{table or 'the top level'}: {key} is documented but unknown to the server"
                     for key in sorted(keys - set(known[table]))]
    expect(not problems, f"{page} and the configuration parser differ:\n  " + "\n  ".join(problems))
    count = sum(len(keys) for keys in known.values())
    log(f"configuration: {count} keys in {len(known)} tables, all documented "
        f"({parser.count} probes of {len(names)} names)")


# ---------------------------------------------------------------- the test

def check_server(server, page, scratch):
    text = rendered(page)
    status, help_text, err = run([server, "--help"])
    expect(status == 0, f"hscore-server --help: status {status} {err}")
    config = os.path.join(scratch, "admin.toml")
    with open(config, "w") as out:
        out.write(toml_text(base_config()))
    env = {k: v for k, v in os.environ.items() if k != "HSCORE_SERVER_SALT"}
    status, admin_help, err = run([server, "--config", config, "admin", "help"], env=env)
    expect(status == 0, f"hscore-server admin help: status {status} {err}")
    commands, options = help_terms(help_text)
    admin_commands, admin_options = help_terms(admin_help)
    expect({"admin", "check"} <= commands and "--config" in options and "backup" in admin_commands,
           f"the help texts name no commands: {help_text}{admin_help}")
    terms = commands | options | admin_commands | admin_options | {"help"}
    missing = entries_missing(text, terms)
    expect(not missing, f"{page} has no entry for {missing}")
    log(f"hscore-server(8): {len(terms)} commands and options documented")


def check_tool(tool, page):
    text = rendered(page)
    status, help_text, err = run([tool, "--help"])
    expect(status == 0, f"hscore --help: status {status} {err}")
    commands, options = help_terms(help_text)
    expect(commands, f"hscore --help names no command: {help_text}")
    for command in sorted(commands):
        status, command_help, err = run([tool, command, "--help"])
        expect(status == 0, f"hscore {command} --help: status {status} {err}")
        options |= help_terms(command_help)[1]
    missing = entries_missing(text, commands | options)
    expect(not missing, f"{page} has no entry for {missing}")
    log(f"hscore(1): {len(commands | options)} commands and options documented")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--server", required=True)
    parser.add_argument("--tool", required=True)
    parser.add_argument("--server-page", required=True)
    parser.add_argument("--tool-page", required=True)
    parser.add_argument("--config-source", required=True)
    parser.add_argument("--scratch", required=True)
    args = parser.parse_args()
    shutil.rmtree(args.scratch, ignore_errors=True)
    os.makedirs(args.scratch)
    try:
        check_server(args.server, args.server_page, args.scratch)
        check_tool(args.tool, args.tool_page)
        check_configuration(args.server, args.server_page, args.config_source, args.scratch)
    except (Failure, subprocess.SubprocessError, OSError) as problem:
        log(f"FAIL: {problem}")
        return 1
    log("PASS")
    return 0


if __name__ == "__main__":
    sys.exit(main())
