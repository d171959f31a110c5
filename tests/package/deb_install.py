#!/usr/bin/env python3
"""Installs the Debian packages for real, runs the service, purges them.

    deb_install.py --debs DIR --source-root DIR --scratch DIR

Needs root and changes the system: it runs only as root, and only where
none of libhscoredll1, libhscoredll-dev and hscore-server is installed and
neither /etc/hscore-server nor /var/lib/hscore-server exists (else exit 77,
skipped), unless this test installed them in an earlier run that did not
finish (its mark in SCRATCH), which it then purges first. Steps:

1. dpkg -i of the three packages of DIR: the system user and group hscore,
   /var/lib/hscore-server (hscore:hscore, 0750), the configuration
   /etc/hscore-server/server.toml (a conffile, root:hscore, 0640), the
   library known to ldconfig; systemd-analyze verify accepts the unit;
   man finds and shows hscore-server(8) and hscore(1); the installation
   says that the configuration has no salt yet, and leaves the service
   stopped; installed again with the salt in a drop-in's Environment=
   only, it no longer says so (the check sees the unit's environment);
2. the demo game built against /usr with find_package and with pkg-config
   (tests/install/consume_linux.sh);
3. the configuration edited as an administrator does (a salt, free ports),
   the server package installed again: the edit is kept; where systemd
   runs, the service the administrator then starts is active (then
   stopped);
4. the unit's ExecStart started as its User and Group (setpriv, no new
   privileges, the unit's UMask, the environment systemd gives), where the
   system allows a mount namespace with the unit's view of the file system
   (everything read-only but its data folder, no homes, a private /tmp):
   the game's list page and a refused post answer on loopback, /healthz,
   /readyz and /metrics on the admin listener and not on the players' one;
   the database is in the data folder; SIGTERM stops it with status 0;
5. dpkg -r of the server: its program goes, the edited configuration and
   the database stay;
6. dpkg --purge of the three: no file they installed is left, nor the data
   folder, the configuration folder, the service's enablement or the
   library in ldconfig's cache. The user hscore stays, as is usual.
Every step is bounded in time; a failure purges what was installed.
"""
import argparse
import glob
import grp
import os
import pwd
import re
import select
import shlex
import shutil
import signal
import stat
import subprocess
import sys
import time
import urllib.error
import urllib.request

PACKAGES = ["libhscoredll1", "libhscoredll-dev", "hscore-server"]
CONFIG = "/etc/hscore-server/server.toml"
DATA = "/var/lib/hscore-server"
UNIT = "/lib/systemd/system/hscore-server.service"
DROP_IN = "/etc/systemd/system/hscore-server.service.d"
SKIP = 77


class Failure(Exception):
    pass


def run(command, timeout=120, check=True, quiet=False, env=None):
    print("$ " + " ".join(command), flush=True)
    result = subprocess.run(command, capture_output=True, text=True, timeout=timeout, env=env)
    out = (result.stdout + result.stderr).rstrip()
    if out and not quiet:
        print(out, flush=True)
    if check and result.returncode != 0:
        raise Failure(f"{' '.join(command)} exited with {result.returncode}")
    return result


def installed(package):
    result = subprocess.run(["dpkg-query", "-W", "-f=${db:Status-Abbrev}", package],
                            capture_output=True, text=True)
    return result.returncode == 0 and result.stdout[:2] in ("ii", "iU", "iF", "iH", "rc", "hi")


def expect(condition, message):
    if not condition:
        raise Failure(message)


def owner_mode(path):
    st = os.stat(path)
    return pwd.getpwuid(st.st_uid).pw_name, grp.getgrgid(st.st_gid).gr_name, stat.S_IMODE(st.st_mode)


def unit_service_settings(path, every=False):
    """The [Service] keys of a unit file: the last of a repeated key, or
    with `every` the list of its values."""
    settings = {}
    section = None
    with open(path) as f:
        for line in f:
            line = line.strip()
            if not line or line[0] in "#;":
                continue
            if line.startswith("["):
                section = line
            elif section == "[Service]" and "=" in line:
                key, value = line.split("=", 1)
                if every:
                    settings.setdefault(key.strip(), []).append(value.strip())
                else:
                    settings[key.strip()] = value.strip()
    return settings


def http(port, method, path, body=None):
    request = urllib.request.Request(f"http://127.0.0.1:{port}{path}", data=body, method=method)
    try:
        with urllib.request.urlopen(request, timeout=10) as answer:
            return answer.status, answer.read().decode("utf-8", "replace")
    except urllib.error.HTTPError as error:
        return error.code, error.read().decode("utf-8", "replace")


def man_pages_excluded():
    """Whether dpkg's configuration keeps /usr/share/man out (as slim
    container images do)."""
    for conf in glob.glob("/etc/dpkg/dpkg.cfg.d/*") + ["/etc/dpkg/dpkg.cfg"]:
        try:
            with open(conf) as text:
                if re.search(r"(?m)^\s*path-exclude[= ]\s*/usr/share/man", text.read()):
                    return True
        except OSError:
            pass
    return False


def check_installed():
    for package in PACKAGES:
        expect(installed(package), f"{package} is not installed")
    user = pwd.getpwnam("hscore")
    expect(user.pw_uid < 1000, f"hscore is not a system user (uid {user.pw_uid})")
    expect(user.pw_dir == DATA, f"hscore's home is {user.pw_dir}, not {DATA}")
    expect(user.pw_shell in ("/usr/sbin/nologin", "/sbin/nologin", "/bin/false"),
           f"hscore may log in (shell {user.pw_shell})")
    expect(grp.getgrgid(user.pw_gid).gr_name == "hscore", "hscore's group is not hscore")
    expect(owner_mode(DATA) == ("hscore", "hscore", 0o750), f"{DATA} is {owner_mode(DATA)}")
    expect(owner_mode(CONFIG) == ("root", "hscore", 0o640), f"{CONFIG} is {owner_mode(CONFIG)}")
    conffiles = run(["dpkg-query", "-W", "-f=${Conffiles}", "hscore-server"]).stdout.split()
    expect(CONFIG in conffiles, f"{CONFIG} is not a conffile of hscore-server")
    cache = run(["ldconfig", "-p"], quiet=True).stdout
    expect(re.search(r"^\s*libHScoreDll\.so\.1 \(", cache, re.M), "ldconfig does not know libHScoreDll.so.1")
    if shutil.which("deb-systemd-helper"):
        # Enabled on installation, as Debian's services are.
        expect(glob.glob("/etc/systemd/system/*.wants/hscore-server.service"),
               "the installation did not enable hscore-server.service")
    if shutil.which("systemd-analyze"):
        run(["systemd-analyze", "verify", UNIT], timeout=60)
    if man_pages_excluded():
        print("NOTE: dpkg is told not to install manual pages here (path-exclude): they are not looked for")
    elif shutil.which("man"):
        # The manual pages where man looks for them, and readable.
        for section, page in (("8", "hscore-server"), ("1", "hscore")):
            where = run(["man", "-w", section, page]).stdout.strip()
            expect(where == f"/usr/share/man/man{section}/{page}.{section}.gz", f"man finds {page}({section}) at {where}")
            text = run(["man", section, page], quiet=True).stdout
            expect(re.search(r"EXIT STATUS", text), f"man {section} {page} shows no page:\n{text[:500]}")


def file_system_protection(service):
    """Shell commands that give a mount namespace the unit's view of the
    file system, as far as plain mounts can: ProtectSystem=strict (the root
    read-only), ProtectHome (the homes hidden), PrivateTmp (empty /tmp and
    /var/tmp) and the folders it may write (ReadWritePaths, StateDirectory).
    Empty where the unit asks for none of them."""
    steps = []
    if service.get("ProtectSystem") == "strict":
        steps.append("mount -o remount,bind,ro /")
    if service.get("ProtectHome") == "yes":
        steps += [f"if [ -d {d} ]; then mount -t tmpfs -o ro,mode=0755 tmpfs {d}; fi"
                  for d in ("/home", "/root", "/run/user")]
    if service.get("PrivateTmp") == "yes":
        steps += [f"mount -t tmpfs -o mode=1777 tmpfs {d}" for d in ("/tmp", "/var/tmp")]
    writable = service.get("ReadWritePaths", "").split()
    writable += ["/var/lib/" + d for d in service.get("StateDirectory", "").split()]
    for folder in dict.fromkeys(writable):
        steps.append(f"mount --bind {shlex.quote(folder)} {shlex.quote(folder)}")
        steps.append(f"mount -o remount,bind,rw {shlex.quote(folder)}")
    return steps


def start_service(scratch):
    """Starts the unit's command line as the unit does; returns (process, port)."""
    service = unit_service_settings(UNIT)
    command = shlex.split(service["ExecStart"])
    expect(command and command[0].startswith("/"), f"ExecStart '{service['ExecStart']}' is no plain command")
    user, group = service["User"], service.get("Group", service["User"])
    setpriv = ["setpriv", f"--reuid={user}", f"--regid={group}", "--init-groups"]
    if service.get("NoNewPrivileges") == "yes":
        setpriv.append("--no-new-privs")
    command = setpriv + ["--"] + command
    # The server's file system as the unit sets it up, in a mount namespace
    # of its own where the system allows one (each step replaces the shell,
    # so the server keeps the process that is signalled).
    steps = file_system_protection(service)
    if steps and subprocess.run(["unshare", "--mount", "true"], capture_output=True).returncode == 0:
        command = ["unshare", "--mount", "--propagation", "private", "--", "sh", "-ec",
                   " && ".join(steps) + ' && exec "$@"', "sh"] + command
    elif steps:
        print("NOTE: no mount namespace here: the server runs without the unit's file-system protection")
    umask = int(service.get("UMask", "0022"), 8)
    log = open(os.path.join(scratch, "server.log"), "w+")
    print("$ " + " ".join(command), flush=True)
    process = subprocess.Popen(command, cwd="/", stdout=subprocess.PIPE,
                               stderr=log, text=True, preexec_fn=lambda: os.umask(umask),
                               env={"PATH": "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin",
                                    "LANG": "C.UTF-8"})
    deadline = time.monotonic() + 20
    first = ""
    while time.monotonic() < deadline and process.poll() is None:
        ready, _, _ = select.select([process.stdout], [], [], 0.5)
        if ready:
            first = process.stdout.readline()
            break
    print(first.rstrip(), flush=True)
    match = re.search(r"listening on http://127\.0\.0\.1:(\d+) .*; admin on http://127\.0\.0\.1:(\d+)", first)
    if not match:
        log.seek(0)
        raise Failure(f"the server did not start: '{first.strip()}' {log.read().strip()}")
    return process, int(match.group(1)), int(match.group(2))


def stop_service(process):
    process.send_signal(signal.SIGTERM)
    try:
        rest, _ = process.communicate(timeout=15)
    except subprocess.TimeoutExpired:
        process.kill()
        process.communicate()
        raise Failure("the server did not stop within 15 s of SIGTERM")
    print(rest.rstrip(), flush=True)
    expect(process.returncode == 0, f"the server exited with {process.returncode} on SIGTERM")


def check_service(port, admin_port):
    for path in ("/healthz", "/readyz"):
        status, body = http(admin_port, "GET", path)
        expect(status == 200, f"{path} answered {status}: {body}")
    status, body = http(port, "GET", "/highscores/star-miner")
    expect(status == 200 and "Star Miner" in body, f"the list page answered {status}")
    status, body = http(port, "POST", "/highscores/star-miner/post", b"event1=hscore_Star%20Miner")
    expect(status == 400, f"a post without Data2 answered {status}, not 400")
    status, body = http(admin_port, "GET", "/metrics")
    expect(status == 200 and "hscore_build_info{" in body, f"/metrics answered {status}")
    for path in ("/metrics", "/healthz"):
        status, _ = http(port, "GET", path)
        expect(status == 404, f"the players' listener answered {path} with {status}")
    database = os.path.join(DATA, "hscore.sqlite3")
    expect(os.path.exists(database) and owner_mode(database)[0] == "hscore",
           f"{database} is missing or not the server user's")
    print(f"the service answered on 127.0.0.1:{port}", flush=True)


def purge():
    shutil.rmtree(DROP_IN, ignore_errors=True)
    run(["dpkg", "--purge", *PACKAGES], timeout=300)


def check_salt_of_drop_in(server_deb, scratch):
    """The salt set only in the unit's environment (the configuration has
    none), by a drop-in's Environment= and by a file of its EnvironmentFile=,
    is the upgrade's check's too: the package installed again does not say
    that the salt is missing. Where systemd does not run, a systemctl first on
    PATH answers `show` as systemd 252 does for the drop-in (each assignment
    a shell word, quoted with its backslashes; each file "PATH
    (ignore_errors=no)") and passes every other call to the real one."""
    salt = 'Drop In$"5'  # a space, a dollar and a quote: read, never evaluated
    quoted = salt.replace("\\", "\\\\").replace('"', '\\"').replace("$", "\\$")
    environment_file = os.path.join(scratch, "hscore-server.env")
    with open(environment_file, "w") as f:
        f.write(f'# the salt of our games\nPGCONNECT_TIMEOUT=5\nHSCORE_SERVER_SALT="{quoted}"\n')
    os.chmod(environment_file, 0o600)
    cases = [
        ("Environment=", 'Environment="HSCORE_SERVER_SALT=Drop In$\\"5" LANG=C.UTF-8\n',
         f'"HSCORE_SERVER_SALT={quoted}" LANG=C.UTF-8', ""),
        ("EnvironmentFile=", f"Environment=LANG=C.UTF-8\nEnvironmentFile={environment_file}\n",
         "LANG=C.UTF-8", f"{environment_file} (ignore_errors=no)"),
    ]
    os.makedirs(DROP_IN, exist_ok=True)
    for what, drop_in, shown_environment, shown_files in cases:
        with open(os.path.join(DROP_IN, "salt.conf"), "w") as f:
            f.write("[Service]\n" + drop_in)
        env = None
        if os.path.isdir("/run/systemd/system"):
            run(["systemctl", "daemon-reload"], timeout=60)
        else:
            real = shutil.which("systemctl") or "/bin/false"
            fake = os.path.join(scratch, "fake-systemd")
            os.makedirs(fake, exist_ok=True)
            with open(os.path.join(fake, "systemctl"), "w") as f:
                f.write("#!/bin/sh\n"
                        'if [ "$*" = "show --property=Environment --value hscore-server.service" ]; then\n'
                        f"    printf '%s\\n' {shlex.quote(shown_environment)}\n"
                        "    exit 0\n"
                        "fi\n"
                        'if [ "$*" = "show --property=EnvironmentFiles --value hscore-server.service" ]; then\n'
                        f"    printf '%s\\n' {shlex.quote(shown_files)}\n"
                        "    exit 0\n"
                        "fi\n"
                        f'exec {shlex.quote(real)} "$@"\n')
            os.chmod(os.path.join(fake, "systemctl"), 0o755)
            env = dict(os.environ, PATH=fake + os.pathsep + os.environ["PATH"])
        upgrade = run(["dpkg", "-i", server_deb], timeout=300, env=env)
        said = upgrade.stdout + upgrade.stderr
        expect("salt: is not set" not in said and "is not (re)started" not in said,
               f"the upgrade's check did not see the salt of the unit's {what}")
    shutil.rmtree(DROP_IN)
    if os.path.isdir("/run/systemd/system"):
        run(["systemctl", "daemon-reload"], timeout=60)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--debs", required=True)
    parser.add_argument("--source-root", required=True)
    parser.add_argument("--scratch", required=True)
    args = parser.parse_args()

    if os.geteuid() != 0 or not shutil.which("dpkg") or not shutil.which("setpriv"):
        print("SKIP: needs root, dpkg and setpriv (it installs the packages)")
        return SKIP
    os.makedirs(args.scratch, exist_ok=True)
    mark = os.path.join(args.scratch, "installed-by-this-test")
    present = [p for p in PACKAGES if installed(p)]
    if present or os.path.exists(DATA) or os.path.exists(os.path.dirname(CONFIG)):
        if not os.path.exists(mark):
            print(f"SKIP: {present or 'the folders of hscore-server'} installed from elsewhere")
            return SKIP
        print("purging what an earlier run of this test left installed", flush=True)
        purge()
    debs = []
    for package in PACKAGES:
        made = glob.glob(os.path.join(args.debs, f"{package}_*.deb"))
        if len(made) != 1:
            raise Failure(f"expected one {package}_*.deb in {args.debs}, found {made}")
        debs.append(made[0])
    server_deb = debs[-1]
    files = {}
    for deb in debs:
        names = subprocess.run(["dpkg-deb", "-c", deb], check=True, capture_output=True,
                               text=True).stdout.splitlines()
        for line in names:
            name = line.split(None, 5)[5].split(" -> ")[0]
            path = "/" + name[2:].rstrip("/") if name.startswith("./") else name
            if path != "/":
                files[path] = os.path.lexists(path)
    enablement = glob.glob("/etc/systemd/system/*.wants/hscore-server.service")
    expect(not enablement, f"hscore-server.service is enabled already: {enablement}")

    process = None
    open(mark, "w").close()
    try:
        first_install = run(["dpkg", "-i", *debs], timeout=300)
        check_installed()
        # No salt yet: the installation says so and leaves the service stopped.
        expect(f"{CONFIG}: salt: is not set" in first_install.stdout + first_install.stderr,
               "the installation did not say that the configuration has no salt")
        if os.path.isdir("/run/systemd/system"):
            active = run(["systemctl", "is-active", "hscore-server"], check=False).stdout.strip()
            expect(active != "active", "the service runs without a salt")
        check_salt_of_drop_in(server_deb, args.scratch)
        for way in ("cmake", "pkg-config"):
            run(["bash", os.path.join(args.source_root, "tests/install/consume_linux.sh"), "/usr", way,
                 os.path.join(args.scratch, f"consume-{way}")], timeout=300)

        with open(CONFIG) as f:
            text = f.read()
        edited, count = re.subn(r'(?m)^listen = "127\.0\.0\.1:8080"$', 'listen = "127.0.0.1:0"\nsalt = "Deb-Test-5"',
                                text)
        expect(count == 1, f"{CONFIG} has no line 'listen = \"127.0.0.1:8080\"'")
        edited, count = re.subn(r'(?m)^listen = "127\.0\.0\.1:8081"$', 'listen = "127.0.0.1:0"', edited)
        expect(count == 1, f"{CONFIG} has no [admin] line 'listen = \"127.0.0.1:8081\"'")
        with open(CONFIG, "w") as f:
            f.write(edited + "# edited by the administrator\n")
        run(["dpkg", "-i", server_deb], timeout=300)
        with open(CONFIG) as f:
            expect(f.read().endswith("# edited by the administrator\n"),
                   "installing the server package again replaced the edited configuration")
        check_installed()
        if os.path.isdir("/run/systemd/system"):
            # Where systemd runs, the service the administrator starts once
            # the salt is set must be running; it makes way for the run below.
            run(["systemctl", "start", "hscore-server"], timeout=60)
            active = ""
            for _ in range(40):
                active = run(["systemctl", "is-active", "hscore-server"], check=False).stdout.strip()
                if active == "active":
                    break
                time.sleep(0.5)
            expect(active == "active", f"systemd has hscore-server.service {active}, not active")
            run(["systemctl", "stop", "hscore-server"], timeout=60)

        process, port, admin_port = start_service(args.scratch)
        check_service(port, admin_port)
        stop_service(process)
        process = None

        # A removal without purge keeps the configuration and the scores.
        run(["dpkg", "-r", "hscore-server"], timeout=300)
        expect(not os.path.lexists("/usr/bin/hscore-server"), "dpkg -r left /usr/bin/hscore-server")
        with open(CONFIG) as f:
            expect(f.read().endswith("# edited by the administrator\n"), f"dpkg -r changed {CONFIG}")
        expect(os.path.exists(os.path.join(DATA, "hscore.sqlite3")), f"dpkg -r removed the database in {DATA}")
    finally:
        if process is not None:
            process.kill()
            process.communicate()
        purge()
        os.remove(mark)

    left = [path for path, existed in sorted(files.items()) if not existed and os.path.lexists(path)]
    left += [path for path in (DATA, os.path.dirname(CONFIG)) if os.path.lexists(path)]
    left += glob.glob("/etc/systemd/system/*.wants/hscore-server.service")
    left += glob.glob("/etc/systemd/system/hscore-server.service")
    left += glob.glob("/var/lib/systemd/deb-systemd-helper-*/**/hscore-server.service*", recursive=True)
    expect(not left, f"left after the purge: {left}")
    expect(not re.search(r"libHScoreDll", run(["ldconfig", "-p"], quiet=True).stdout),
           "ldconfig still knows libHScoreDll after the purge")
    for package in PACKAGES:
        expect(not installed(package), f"{package} is still known to dpkg after the purge")
    print("PASS: the packages installed, the service started from its unit and answered, "
          "and the purge removed everything of theirs")
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except (Failure, subprocess.TimeoutExpired, subprocess.CalledProcessError, KeyError) as error:
        print(f"FAIL: {error}", file=sys.stderr)
        sys.exit(1)
