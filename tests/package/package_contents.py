#!/usr/bin/env python3
"""Checks what every release package holds, before anything consumes it.

    package_contents.py --version V --source-root DIR [--linux DIR] [--windows DIR]
                        [--windows64 DIR]

DIR of --linux holds the packages of the Linux tree (the tar.gz and the
three .debs), DIR of --windows the zip of the 32-bit Windows tree, DIR of
--windows64 that of the 64-bit one. Every package's
listing is printed (tar tvzf, unzip -l, dpkg-deb -c and -I, as a user sees
it), then checked:

- each archive is one folder HScoreDll-<version>-<system>/ with the files a
  game developer needs (required below), the page images equal to the
  source's, the notices, the libraries' links as links, and nothing from
  outside its prefix (no /etc, no absolute or parent paths); the stripped
  Linux library keeps its SONAME and exports exactly the names of
  exports/HScoreDll.def in the version node HSCOREDLL_<major>; a zip's DLL
  is of its machine (x86 in win32, x86-64 in win64), and the zip carries the
  .def and the mingw-w64 toolchain file of that machine, equal to the
  source's, that the README's lines use;
- each .deb has its name, version and architecture, the files and control
  parts it must have, the dependencies dpkg needs to keep it working
  (shlibs of the library, the -dev package on exactly this library, the
  server on adduser and its libraries), only files below /usr, /etc/hscore-
  server and /lib/systemd/system, and no file that another of them holds;
- the SHA-256 sum beside each package matches it.
Exit status 0 when all hold, 1 with every failure named.
"""
import argparse
import io
import hashlib
import os
import re
import stat
import subprocess
import sys
import tarfile
import tempfile
import zipfile

FAILURES = []


def fail(message):
    FAILURES.append(message)
    print("FAIL: " + message, file=sys.stderr)


def show(command):
    """Runs a listing command and prints its output; returns the output."""
    out = subprocess.run(command, check=True, capture_output=True, text=True).stdout
    print("$ " + " ".join(command))
    print(out.rstrip())
    return out


def check_sum(path):
    sums = path + ".sha256"
    if not os.path.exists(sums):
        fail(f"{sums} is missing")
        return
    with open(path, "rb") as f:
        digest = hashlib.sha256(f.read()).hexdigest()
    with open(sums) as f:
        words = f.read().split()
    if not words or words[0] != digest or os.path.basename(words[-1]) != os.path.basename(path):
        fail(f"{sums} does not hold the SHA-256 of {os.path.basename(path)}")


def images(source_root):
    folder = os.path.join(source_root, "KRHSImages")
    result = {}
    for name in sorted(os.listdir(folder)):
        with open(os.path.join(folder, name), "rb") as f:
            result[name] = f.read()
    return result


# What each archive must hold, below its top folder: (path, kind) with kind
# "file", "exe" (a file with the execute bits) or "link:<target>".
ARCHIVES = {
    "linux": {
        "name": "HScoreDll-{v}-linux-x86_64.tar.gz",
        "top": "HScoreDll-{v}-linux-x86_64",
        "required": [
            ("include/HScoreDll.h", "file"),
            ("lib/libHScoreDll.so.{v}", "file"),
            ("lib/libHScoreDll.so.{major}", "link:libHScoreDll.so.{v}"),
            ("lib/libHScoreDll.so", "link:libHScoreDll.so.{major}"),
            ("lib/pkgconfig/HScoreDll.pc", "file"),
            ("lib/cmake/HScoreDll/HScoreDllConfig.cmake", "file"),
            ("lib/cmake/HScoreDll/HScoreDllConfigVersion.cmake", "file"),
            ("lib/cmake/HScoreDll/HScoreDllTargets.cmake", "file"),
            ("bin/hscore", "exe"),
            ("bin/hscore-server", "exe"),
            ("share/man/man1/hscore.1.gz", "file"),
            ("share/man/man8/hscore-server.8.gz", "file"),
            ("share/doc/HScoreDll/LICENSE", "file"),
            ("share/doc/HScoreDll/CHANGELOG.md", "file"),
            ("share/doc/HScoreDll/README.md", "file"),
        ],
        "images": "share/HScoreDll/KRHSImages",
        # A tar.gz is unpacked anywhere: no system files, no programs of
        # another system.
        "forbidden": r"^(etc|lib/systemd|var)/|\.(exe|dll)$",
    },
    "windows": {
        "name": "HScoreDll-{v}-win32.zip",
        "top": "HScoreDll-{v}-win32",
        "machine": 0x014C,
        "toolchain": "mingw-i686.cmake",
    },
    "windows64": {
        "name": "HScoreDll-{v}-win64.zip",
        "top": "HScoreDll-{v}-win64",
        "machine": 0x8664,
        "toolchain": "mingw-x86_64.cmake",
    },
}
# Both zips hold the same tree, each for its machine.
for _zip in (ARCHIVES["windows"], ARCHIVES["windows64"]):
    _zip.update({
        "required": [
            ("bin/HScoreDll.dll", "file"),
            ("lib/libHScoreDll.dll.a", "file"),
            ("lib/HScoreDll.lib", "file"),
            ("lib/HScoreDll.def", "file"),
            ("include/HScoreDll.h", "file"),
            ("lib/cmake/HScoreDll/HScoreDllConfig.cmake", "file"),
            ("lib/cmake/HScoreDll/HScoreDllConfigVersion.cmake", "file"),
            ("lib/cmake/HScoreDll/HScoreDllTargets.cmake", "file"),
            ("lib/cmake/HScoreDll/" + _zip["toolchain"], "file"),
            ("share/doc/HScoreDll/LICENSE", "file"),
            ("share/doc/HScoreDll/CHANGELOG.md", "file"),
            ("share/doc/HScoreDll/README.md", "file"),
        ],
        # The source's files that the README's lines use, as they are.
        "copies": {
            "lib/HScoreDll.def": "exports/HScoreDll.def",
            "lib/cmake/HScoreDll/" + _zip["toolchain"]: "cmake/" + _zip["toolchain"],
        },
        "images": "bin/KRHSImages",
        # Only the library's files: no program, no Linux library.
        "forbidden": r"\.(exe|so)$|\.so\.",
    })


def archive_entries(path):
    """{relative path: (kind, target or None, bytes or None)} of an archive."""
    entries = {}
    if path.endswith(".zip"):
        show(["unzip", "-l", path])
        with zipfile.ZipFile(path) as z:
            for info in z.infolist():
                mode = info.external_attr >> 16
                if info.is_dir():
                    entries[info.filename.rstrip("/")] = ("dir", None, None)
                elif stat.S_ISLNK(mode):
                    entries[info.filename] = ("link", z.read(info).decode(), None)
                else:
                    kind = "exe" if mode & 0o111 else "file"
                    entries[info.filename] = (kind, None, z.read(info))
    else:
        show(["tar", "tvzf", path])
        with tarfile.open(path) as t:
            for member in t.getmembers():
                if member.isdir():
                    entries[member.name.rstrip("/")] = ("dir", None, None)
                elif member.issym():
                    entries[member.name] = ("link", member.linkname, None)
                elif member.isfile():
                    kind = "exe" if member.mode & 0o111 == 0o111 else "file"
                    entries[member.name] = (kind, None, t.extractfile(member).read())
                else:
                    entries[member.name] = ("other", None, None)
    return entries


def check_archive(system, folder, version, source_root):
    case = ARCHIVES[system]
    major = version.split(".")[0]
    fmt = lambda text: text.format(v=version, major=major)
    path = os.path.join(folder, fmt(case["name"]))
    if not os.path.exists(path):
        fail(f"{path} was not made")
        return
    check_sum(path)
    top = fmt(case["top"])
    entries = archive_entries(path)
    inside = {}
    for name, entry in entries.items():
        if name == top:
            continue
        if not name.startswith(top + "/") or ".." in name.split("/"):
            fail(f"{os.path.basename(path)}: {name} lies outside the folder {top}/")
            continue
        inside[name[len(top) + 1:]] = entry
    for name, kind in case["required"]:
        name, kind = fmt(name), fmt(kind)
        entry = inside.get(name)
        if entry is None:
            fail(f"{os.path.basename(path)} has no {name}")
        elif kind.startswith("link:"):
            if entry[0] != "link" or entry[1] != kind[5:]:
                fail(f"{os.path.basename(path)}: {name} is not a link to {kind[5:]} ({entry[0]} {entry[1]})")
        elif kind == "exe" and entry[0] != "exe":
            fail(f"{os.path.basename(path)}: {name} is not executable")
        elif kind == "file" and entry[0] not in ("file", "exe"):
            fail(f"{os.path.basename(path)}: {name} is a {entry[0]}, not a file")
    for image, data in images(source_root).items():
        entry = inside.get(f"{case['images']}/{image}")
        if entry is None or entry[2] != data:
            fail(f"{os.path.basename(path)}: {case['images']}/{image} is missing or differs from the source's")
    for name, entry in inside.items():
        if entry[0] not in ("dir", "link") and re.search(case["forbidden"], name):
            fail(f"{os.path.basename(path)} must not hold {name}")
        if entry[0] == "other":
            fail(f"{os.path.basename(path)}: {name} is neither a file, a folder nor a link")
    if system == "linux":
        check_shipped_library(os.path.basename(path), inside.get(f"lib/libHScoreDll.so.{version}"),
                              major, source_root)
    if "machine" in case:
        check_dll_machine(os.path.basename(path), inside.get("bin/HScoreDll.dll"), case["machine"])
    for name, source in case.get("copies", {}).items():
        entry = inside.get(name)
        with open(os.path.join(source_root, source), "rb") as f:
            if entry is not None and entry[2] != f.read():
                fail(f"{os.path.basename(path)}: {name} differs from the source's {source}")
    header = inside.get("include/HScoreDll.h")
    with open(os.path.join(source_root, "include", "HScoreDll.h"), "rb") as f:
        if header is not None and header[2] != f.read():
            fail(f"{os.path.basename(path)}: include/HScoreDll.h differs from the source's")


def check_dll_machine(archive, entry, machine):
    """The DLL's machine field in its PE header (behind the offset at 0x3c
    and the signature "PE\\0\\0")."""
    if entry is None or entry[2] is None:
        return
    data = entry[2]
    at = int.from_bytes(data[0x3C:0x40], "little") if len(data) >= 0x40 else 0
    if data[:2] != b"MZ" or data[at:at + 4] != b"PE\0\0":
        fail(f"{archive}: bin/HScoreDll.dll is no PE file")
        return
    found = int.from_bytes(data[at + 4:at + 6], "little")
    if found != machine:
        fail(f"{archive}: bin/HScoreDll.dll is for the machine {found:#06x}, not {machine:#06x}")


def check_shipped_library(archive, entry, major, source_root):
    """The stripped library as shipped: its SONAME, no run path, and every
    name of exports/HScoreDll.def exported in the version node, nothing
    else of its own."""
    if entry is None or entry[2] is None:
        return
    with open(os.path.join(source_root, "exports", "HScoreDll.def")) as f:
        # The exports and the "; linux-only NAME" lines.
        names = set(re.findall(r"^(?:\s+|; linux-only )(KRHScore\w+)", f.read(), re.M))
    with tempfile.NamedTemporaryFile(suffix=".so") as so:
        so.write(entry[2])
        so.flush()
        dynamic = subprocess.run(["readelf", "-W", "-d", so.name], check=True, capture_output=True,
                                 text=True).stdout
        symbols = subprocess.run(["readelf", "-W", "--dyn-syms", so.name], check=True,
                                 capture_output=True, text=True).stdout
    if f"Library soname: [libHScoreDll.so.{major}]" not in dynamic:
        fail(f"{archive}: the library's SONAME is not libHScoreDll.so.{major}")
    if re.search(r"\((RPATH|RUNPATH)\)", dynamic):
        fail(f"{archive}: the library has a run path")
    exported = {}
    for line in symbols.splitlines():
        fields = line.split()
        # Defined functions and data (not the version node's own ABS name).
        if len(fields) >= 8 and fields[4] in ("GLOBAL", "WEAK") and fields[6] not in ("UND", "ABS"):
            name, _, node = fields[7].partition("@@")
            exported[name] = node
    if set(exported) != names:
        fail(f"{archive}: the library exports {sorted(set(exported) ^ names)} other than its list says")
    nodes = {node for name, node in exported.items() if name in names}
    if nodes != {f"HSCOREDLL_{major}"}:
        fail(f"{archive}: the exports are in the version nodes {sorted(nodes)}, not HSCOREDLL_{major}")


# The Debian packages: control fields that must match (a regular expression
# each), control parts, files (below the root, a regular expression each,
# all required) and where each may put files.
DEBS = {
    "libhscoredll1": {
        "fields": {
            "Section": r"libs",
            "Depends": r"(^|, )libc6 \(>= [^)]+\)",
        },
        "control": ["control", "md5sums", "shlibs", "triggers", "postinst", "postrm"],
        "triggers": "activate-noawait ldconfig",
        "shlibs": r"^libHScoreDll {major} libhscoredll1 \(>= {v}(-\d+)?\)$",
        "files": [
            r"usr/lib/libHScoreDll\.so\.{v}",
            r"usr/lib/libHScoreDll\.so\.{major} -> libHScoreDll\.so\.{v}",
            r"usr/share/HScoreDll/KRHSImages/top\.png",
            r"usr/share/doc/libhscoredll1/copyright",
            r"usr/share/doc/libhscoredll1/changelog\.Debian\.gz",
        ],
        "forbidden": r"libHScoreDll\.so$|\.h$|^usr/bin/",
    },
    "libhscoredll-dev": {
        "fields": {
            "Section": r"libdevel",
            "Depends": r"(^|, )libhscoredll1 \(= {v}-\d+\)",
        },
        "control": ["control", "md5sums"],
        "files": [
            r"usr/include/HScoreDll\.h",
            r"usr/lib/libHScoreDll\.so -> libHScoreDll\.so\.{major}",
            r"usr/lib/pkgconfig/HScoreDll\.pc",
            r"usr/lib/cmake/HScoreDll/HScoreDllConfig\.cmake",
            r"usr/lib/cmake/HScoreDll/HScoreDllConfigVersion\.cmake",
            r"usr/lib/cmake/HScoreDll/HScoreDllTargets\.cmake",
            r"usr/bin/hscore",
            r"usr/share/man/man1/hscore\.1\.gz",
            r"usr/share/doc/libhscoredll-dev/copyright",
            r"usr/share/doc/libhscoredll-dev/changelog\.Debian\.gz",
        ],
        "forbidden": r"libHScoreDll\.so\.\d",
    },
    "hscore-server": {
        "fields": {
            "Section": r"net",
            "Depends": r"(^|, )adduser(, |$).*libpq5.*libsqlite3-0",
        },
        "control": ["control", "md5sums", "conffiles", "postinst", "prerm", "postrm"],
        "conffiles": ["/etc/hscore-server/server.toml"],
        "files": [
            r"usr/bin/hscore-server",
            r"usr/share/man/man8/hscore-server\.8\.gz",
            r"lib/systemd/system/hscore-server\.service",
            r"etc/hscore-server/server\.toml",
            r"usr/share/doc/hscore-server/copyright",
            r"usr/share/doc/hscore-server/changelog\.Debian\.gz",
        ],
        "forbidden": r"libHScoreDll|^var/",
    },
}
DEB_ROOTS = r"^(usr(/|$)|etc/hscore-server(/|$)|lib/systemd/system(/|$)|etc/?$|lib/?$|lib/systemd/?$)"


def deb_listing(path):
    """[(mode, name as 'path' or 'path -> target')] of dpkg-deb -c."""
    result = []
    for line in show(["dpkg-deb", "-c", path]).splitlines():
        parts = line.split(None, 5)
        name = parts[5]
        if name.startswith("./"):
            name = name[2:]
        result.append((parts[0], name.rstrip("/")))
    return result


def check_debs(folder, version, source_root):
    major = version.split(".")[0]
    fmt = lambda text: text.replace("{v}", re.escape(version)).replace("{major}", major)
    holders = {}
    for package, case in DEBS.items():
        made = [n for n in os.listdir(folder) if re.fullmatch(re.escape(package) + r"_[^_]+_[^_]+\.deb", n)]
        if len(made) != 1:
            fail(f"{folder}: expected one {package}_*.deb, found {made}")
            continue
        path = os.path.join(folder, made[0])
        check_sum(path)
        show(["dpkg-deb", "-I", path])
        fields = {}
        for field in ["Package", "Version", "Architecture", *case["fields"]]:
            fields[field] = subprocess.run(["dpkg-deb", "-f", path, field], check=True,
                                           capture_output=True, text=True).stdout.strip()
        arch = subprocess.run(["dpkg", "--print-architecture"], check=True, capture_output=True,
                              text=True).stdout.strip()
        expected = {"Package": re.escape(package), "Version": re.escape(version) + r"-\d+",
                    "Architecture": re.escape(arch)}
        expected.update({k: fmt(v) for k, v in case["fields"].items()})
        for field, pattern in expected.items():
            if not re.search(pattern, fields[field]) or (field in ("Package", "Version", "Architecture")
                                                         and not re.fullmatch(pattern, fields[field])):
                fail(f"{made[0]}: {field} is '{fields[field]}', expected /{pattern}/")
        if made[0] != f"{package}_{fields['Version']}_{arch}.deb":
            fail(f"{made[0]} is not named {package}_{fields['Version']}_{arch}.deb")

        control = subprocess.run(["dpkg-deb", "--ctrl-tarfile", path], check=True, capture_output=True).stdout
        with tarfile.open(fileobj=io.BytesIO(control)) as t:
            parts = {m.name.lstrip("./"): m for m in t.getmembers() if m.isfile()}
            texts = {name: t.extractfile(m).read().decode() for name, m in parts.items()}
        if sorted(parts) != sorted(case["control"]):
            fail(f"{made[0]}: control parts {sorted(parts)}, expected {sorted(case['control'])}")
        for script in ("preinst", "postinst", "prerm", "postrm"):
            if script in parts and (parts[script].mode & 0o755) != 0o755:
                fail(f"{made[0]}: {script} is not executable (mode {parts[script].mode:o})")
        if "shlibs" in case and not re.search(fmt(case["shlibs"]), texts.get("shlibs", ""), re.M):
            fail(f"{made[0]}: shlibs is '{texts.get('shlibs', '').strip()}', expected /{fmt(case['shlibs'])}/")
        if "triggers" in case and texts.get("triggers", "").strip() != case["triggers"]:
            fail(f"{made[0]}: triggers '{texts.get('triggers', '').strip()}', expected '{case['triggers']}'")
        if "conffiles" in case and texts.get("conffiles", "").split() != case["conffiles"]:
            fail(f"{made[0]}: conffiles '{texts.get('conffiles', '').strip()}', expected {case['conffiles']}")

        listing = deb_listing(path)
        names = [name for _, name in listing]
        for pattern in case["files"]:
            if not any(re.fullmatch(fmt(pattern), name) for name in names):
                fail(f"{made[0]} has no /{fmt(pattern)}/")
        for mode, name in listing:
            plain = name.split(" -> ")[0]
            if plain and not re.search(DEB_ROOTS, plain):
                fail(f"{made[0]}: {plain} lies outside /usr, /etc/hscore-server and /lib/systemd/system")
            if re.search(fmt(case["forbidden"]), plain):
                fail(f"{made[0]} must not hold {plain}")
            if not mode.startswith("d"):
                if plain in holders:
                    fail(f"{plain} is in both {holders[plain]} and {package}")
                holders[plain] = package
            if plain == "etc/hscore-server/server.toml" and mode != "-rw-r-----":
                # The configuration may hold the salt: not for every user.
                fail(f"{made[0]}: {plain} has mode {mode}, expected -rw-r-----")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--version", required=True)
    parser.add_argument("--source-root", required=True)
    parser.add_argument("--linux")
    parser.add_argument("--windows")
    parser.add_argument("--windows64")
    args = parser.parse_args()
    if args.linux:
        check_archive("linux", args.linux, args.version, args.source_root)
        check_debs(args.linux, args.version, args.source_root)
    if args.windows:
        check_archive("windows", args.windows, args.version, args.source_root)
    if args.windows64:
        check_archive("windows64", args.windows64, args.version, args.source_root)
    if FAILURES:
        print(f"{len(FAILURES)} failure(s)", file=sys.stderr)
        return 1
    print("PASS: every package holds what it must")
    return 0


if __name__ == "__main__":
    sys.exit(main())
