"""Headless Firefox driven through Marionette, its own remote protocol.

Firefox is started with --marionette and a profile whose marionette.port is
0: it listens on a free loopback port and writes it to the profile's
MarionetteActivePort. Each message is its JSON text's length, a colon and
the text; a command is [0, id, name, parameters], its answer [1, id, error,
result]. Only the standard library is used.
"""

import base64
import json
import os
import socket
import subprocess
import time


class FirefoxError(Exception):
    pass


class Firefox:
    """One headless Firefox process and its WebDriver session."""

    def __init__(self, executable, profile, log_path=os.devnull, seconds=60):
        os.makedirs(profile, exist_ok=True)
        with open(os.path.join(profile, "user.js"), "w") as out:
            out.write('user_pref("marionette.port", 0);\n'
                        'user_pref("browser.shell.checkDefaultBrowser", false);\n'
                        'user_pref("datareporting.policy.dataSubmissionEnabled", false);\n'
                        'user_pref("toolkit.telemetry.reportingpolicy.firstRun", false);\n')
        port_file = os.path.join(profile, "MarionetteActivePort")
        if os.path.exists(port_file):
            os.remove(port_file)
        self.log = open(log_path, "w")
        self.process = subprocess.Popen([executable, "--headless", "--marionette", "--no-remote", "--profile", profile],
                                        stdout=self.log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        self.socket, self.buffer, self.next_id = None, b"", 1
        try:
            deadline = time.monotonic() + seconds
            port = ""
            while not port:
                if self.process.poll() is not None:
                    raise FirefoxError(f"firefox exited with {self.process.returncode} (see {log_path})")
                if time.monotonic() > deadline:
                    raise FirefoxError(f"firefox wrote no Marionette port in {seconds} s")
                if os.path.exists(port_file):
                    with open(port_file) as text:
                        port = text.read().strip()
                time.sleep(0.1)
            self.socket = socket.create_connection(("127.0.0.1", int(port)), timeout=seconds)
            self.receive()  # its greeting
            self.send("WebDriver:NewSession", {"capabilities": {}})
        except (OSError, ValueError, FirefoxError):
            self.close()
            raise

    def receive(self):
        while b":" not in self.buffer:
            self.read_more()
        size, _, rest = self.buffer.partition(b":")
        self.buffer = rest
        while len(self.buffer) < int(size):
            self.read_more()
        text, self.buffer = self.buffer[:int(size)], self.buffer[int(size):]
        return json.loads(text)

    def read_more(self):
        data = self.socket.recv(65536)
        if not data:
            raise FirefoxError("firefox closed the Marionette connection")
        self.buffer += data

    def send(self, command, params=None):
        ident, self.next_id = self.next_id, self.next_id + 1
        data = json.dumps([0, ident, command, params or {}]).encode()
        self.socket.sendall(str(len(data)).encode() + b":" + data)
        while True:
            answer = self.receive()
            if answer[0] == 1 and answer[1] == ident:
                if answer[2]:
                    raise FirefoxError(f"{command}: {answer[2].get('error')}: {answer[2].get('message')}")
                return answer[3]

    def navigate(self, url):
        self.send("WebDriver:Navigate", {"url": url})

    def evaluate(self, script, *args):
        """The value of a function body run in the page (`return ...`)."""
        return self.send("WebDriver:ExecuteScript", {"script": script, "args": list(args)})["value"]

    def resize(self, width, height):
        self.send("WebDriver:SetWindowRect", {"width": width, "height": height})

    def screenshot(self, path):
        data = self.send("WebDriver:TakeScreenshot", {"full": False})["value"]
        with open(path, "wb") as out:
            out.write(base64.b64decode(data))

    def close(self):
        if self.socket:
            try:
                self.send("Marionette:Quit")
            except (OSError, FirefoxError, ValueError):
                pass
            self.socket.close()
        try:
            self.process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.log.close()
