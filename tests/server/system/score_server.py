"""hscore-server run by a test: a configuration file in a folder, the
server started on the loopback ports it picks itself (listen port 0, and so
the admin listener's too; both read back from its first log line), asked
over plain HTTP, and stopped with SIGTERM. Shared by the server's system
test, the browser test and the demo.
"""

import argparse
import hashlib
import hmac
import json
import os
import re
import signal
import subprocess
import time
import http.client
import urllib.parse


# The test game of the configurations: "Star Miner" with three modes, any
# play time (the test drivers play in no time: their changes come at once),
# an hour of idle play allowed.
STAR_MINER = """[[games]]
name = "Star Miner"
list_path = "/highscores/star-miner"
post_path = "/highscores/star-miner/post"
modes = ["Easy", "Normal", "Hard"]
# Every result on the boards at once: no moderator waits in these tests.
review_top = 0
max_names_per_machine = 0
[games.weighing]
min_play_tenths = 0
max_same_interval_percent = 0
max_idle_seconds = 3600
"""


def star_miner_rules(wave_seconds=0):
    """The [games.weighing] of "Star Miner" (examples/star_miner.h): what its
    play can produce, for each of its three modes. A wave gives (10 to 49) x
    (mode + 1) x level points, 6 waves a level, levels 1 to 6, 3 lives at the
    start and 5 at most. `wave_seconds`: the least time of a wave when the
    game is played at a player's pace (0: the demo's games take no time, so
    the time of play and the steadiness of the changes tell nothing)."""
    def changes(modes):
        return sorted({ore * (mode + 1) * level for ore in range(10, 50) for mode in modes for level in range(1, 7)})

    lines = ["[games.weighing]",
             f"score_changes = {changes(range(3))}",
             "start_lives = 3", "max_lives = 5", "max_level = 6"]
    if not wave_seconds:
        lines += ["min_play_tenths = 0", "max_same_interval_percent = 0"]
    for mode in range(3):
        most = 49 * (mode + 1) * 6
        lines += ["[[games.weighing.modes]]",
                  f"score_changes = {changes([mode])}",
                  f"max_score_change = {most}",
                  f"max_points_per_level = {6 * most}"]
        if wave_seconds:
            # The whole game's best: every wave of the 6 levels at its most,
            # each as quick as the game lets it come.
            lines += [f"max_change_points_per_second = {-(-most // wave_seconds)}",
                      f"max_points_per_second = {-(-49 * (mode + 1) * 6 * 21 // (36 * wave_seconds))}"]
    return "\n".join(lines) + "\n"


# The secret of the players' public ids that the servers of the tests are
# given (unless their configuration has its own), so that a test can name a
# machine's player id as the server does.
PLAYER_SECRET = "the tests' player secret"

# The review settings that take no result off the boards, for a game's
# [[games]] table of a test that is not about review.
NO_REVIEW = "review_top = 0\nmax_names_per_machine = 0\n"


def player_id(uid, secret=PLAYER_SECRET):
    """A machine's public id: HMAC-SHA256 of its UID (upper case) with the
    server's secret, its first 12 bytes in hex."""
    return hmac.new(secret.encode(), uid.upper().encode(), hashlib.sha256).hexdigest()[:24]


class ServerFailure(Exception):
    pass


def toml_text(text):
    """A TOML basic string of printable ASCII `text` (a JSON string is one)."""
    return json.dumps(text)


def read_salt(path):
    """The salt of the build: the first line of its file `upload-salt`."""
    with open(path) as salt:
        return salt.readline().rstrip("\r\n")


def salt_line(salt):
    return f"salt = {toml_text(salt)}"


def expect(condition, what):
    if not condition:
        raise ServerFailure(what)


def log(text):
    print(text, flush=True)


def make_certificate(host, folder):
    """A self-signed certificate for `host`, made with openssl; returns the
    paths of the certificate and its key."""
    cert, key = f"{folder}/server.crt", f"{folder}/server.key"
    subprocess.run(
        ["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
         "-subj", f"/CN={host}", "-addext", f"subjectAltName=DNS:{host}",
         "-keyout", key, "-out", cert],
        check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return cert, key


class Server:
    def __init__(self, binary, folder, name, config, game="", post_path=""):
        """`game` and `post_path` are the defaults of the calls below."""
        self.binary, self.folder, self.name = binary, folder, name
        self.game, self.post_path = game, post_path
        os.makedirs(folder, exist_ok=True)
        self.config = os.path.join(folder, f"{name}.toml")
        if not re.search(r"^player_secret\s*=", config, re.M):
            config = f'player_secret = "{PLAYER_SECRET}"\n' + config
        with open(self.config, "w") as out:
            out.write(config)
        self.log_path = os.path.join(folder, f"{name}.log")
        self.process = None
        self.port = None
        self.admin_port = None

    def start(self, env=None):
        self.port = self.admin_port = None
        self.log_file = open(self.log_path, "w")
        self.process = subprocess.Popen([self.binary, "--config", self.config], stdout=self.log_file,
                                        stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                                        env=dict(os.environ, **(env or {})))
        deadline = time.time() + 20
        while time.time() < deadline and self.port is None:
            expect(self.process.poll() is None, f"{self.name} exited with {self.process.returncode}:\n{self.text()}")
            match = re.search(r"listening on https?://127\.0\.0\.1:(\d+) .*; admin on http://127\.0\.0\.1:(\d+)",
                              self.text())
            if match:
                self.port, self.admin_port = int(match.group(1)), int(match.group(2))
            time.sleep(0.05)
        if self.port is None:  # a server that never said where it listens is not left running
            self.process.kill()
            self.process.wait()
        expect(self.port, f"{self.name} did not start:\n{self.text()}")
        log(f"{self.name}: port {self.port}, admin port {self.admin_port}")

    def text(self):
        with open(self.log_path, errors="replace") as text:
            return text.read()

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout=20)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        if self.process:
            self.log_file.close()
        return self.process.returncode if self.process else None

    def request(self, method, path, body=None, headers=None, source=None, port=None):
        """`source`: the client's loopback address (127.0.0.0/8), the
        system's choice when none; `port`: the players' listener's when
        none."""
        connection = http.client.HTTPConnection("127.0.0.1", port or self.port, timeout=30,
                                                source_address=(source, 0) if source else None)
        try:
            connection.request(method, path, body=body, headers=headers or {})
            response = connection.getresponse()
            return response.status, dict(response.getheaders()), response.read()
        finally:
            connection.close()

    def admin_request(self, method, path):
        """A request to the admin listener (/metrics, /healthz, /readyz)."""
        return self.request(method, path, port=self.admin_port)

    def post_form(self, fields, path=None, source=None):
        path = path or self.post_path
        body = urllib.parse.urlencode(fields)  # as a browser encodes a form
        return self.request("POST", path, body, {"Content-Type": "application/x-www-form-urlencoded"}, source)

    def get_json(self, path, port=None):
        status, _, body = self.request("GET", path, port=port)
        expect(status == 200, f"GET {path}: {status} {body[:300]!r}")
        return json.loads(body)

    def board(self, mode, period="all"):
        return self.get_json(f"/api/v1/games/{urllib.parse.quote(self.game)}/scores?mode={mode}&period={period}&limit=100")

    def player(self, uid, game=None):
        """The player API's answer of the machine of this UID; no names and
        no results for a machine that the server never kept."""
        path = f"/api/v1/games/{urllib.parse.quote(game or self.game)}/players/{player_id(uid)}"
        status, _, body = self.request("GET", path)
        if status == 404 and json.loads(body).get("error") == "unknown_player":
            return {"names": [], "results": []}
        expect(status == 200, f"GET {path}: {status} {body[:300]!r}")
        return json.loads(body)

    def admin(self, *args):
        done = subprocess.run([self.binary, "--config", self.config, "admin", *args], capture_output=True,
                              text=True, timeout=60)
        return done.returncode, done.stdout, done.stderr


def add_library_arguments(parser):
    """The arguments of a test that runs the server on packets the library
    writes: the server, the library's host program, the demo game, the
    registry path of the build and the scratch folder."""
    for name in ("--server", "--host", "--demo", "--glb-cfg-path", "--scratch"):
        parser.add_argument(name, required=True)


def script_main(doc, run, required=(), optional=(), problems=()):
    """The entry of a test script on a real server: parses `--server`,
    `--report` and `--scratch`, the `required` and `optional` (flag, help)
    pairs, and runs `run(args)`; a failure, or one of `problems`, is a FAIL
    line and exit status 1."""
    parser = argparse.ArgumentParser(description=doc.splitlines()[0])
    parser.add_argument("--server", required=True)
    parser.add_argument("--report", required=True, help="a score report to sign (bench/data/demo_report.xml)")
    parser.add_argument("--scratch", required=True)
    for flag, text in required:
        parser.add_argument(flag, required=True, help=text)
    for flag, text in optional:
        parser.add_argument(flag, help=text)
    args = parser.parse_args()
    try:
        return run(args)
    except (ServerFailure, subprocess.SubprocessError, OSError, ValueError, KeyError, StopIteration, TypeError,
            *problems) as problem:
        log(f"FAIL: {problem}")
        return 1
