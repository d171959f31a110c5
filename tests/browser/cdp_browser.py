"""Headless Chromium driven through the DevTools protocol over a pipe.

Chromium is started with --remote-debugging-pipe: it reads commands from
its file descriptor 3 and writes answers and events to descriptor 4, each
message a JSON text ended by a NUL byte. Only the standard library is used.
"""

import base64
import json
import os
import subprocess
import threading
import time


class BrowserError(Exception):
    pass


class Browser:
    """One Chromium process with one page (tab) attached."""

    def __init__(self, executable, profile, extra_flags=(), log_path=os.devnull):
        flags = [
            "--headless",
            "--disable-gpu",
            "--disable-quic",
            "--no-first-run",
            "--disable-background-networking",
            "--disable-component-update",
            "--disable-sync",
            "--user-data-dir=" + profile,
            "--remote-debugging-pipe",
        ]
        # Chromium's sandbox does not start as root; users are never root.
        if hasattr(os, "geteuid") and os.geteuid() == 0:
            flags.append("--no-sandbox")
        flags.extend(extra_flags)
        commands_read, self._commands = os.pipe()
        self._answers, answers_write = os.pipe()

        def pipes_at_3_and_4():
            # Copies first, so that neither end is closed by the other's dup2.
            read_copy, write_copy = os.dup(commands_read), os.dup(answers_write)
            os.dup2(read_copy, 3)
            os.dup2(write_copy, 4)

        self._log = open(log_path, "ab")
        self.process = subprocess.Popen(
            [executable] + flags + ["about:blank"],
            stdin=subprocess.DEVNULL,
            stdout=self._log,
            stderr=self._log,
            preexec_fn=pipes_at_3_and_4,
            close_fds=False,
        )
        os.close(commands_read)
        os.close(answers_write)

        self._lock = threading.Condition()
        self._next_id = 0
        self._results = {}
        self._closed = False
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()
        self.session = None

    # ------------------------------------------------------------ protocol

    def _read(self):
        pending = b""
        try:
            while True:
                chunk = os.read(self._answers, 1 << 16)
                if not chunk:
                    break
                pending += chunk
                while b"\0" in pending:
                    text, pending = pending.split(b"\0", 1)
                    message = json.loads(text)
                    if "id" not in message:
                        continue  # an event; the pages are asked directly
                    with self._lock:
                        self._results[message["id"]] = message
                        self._lock.notify_all()
        finally:
            with self._lock:
                self._closed = True
                self._lock.notify_all()

    def send(self, method, params=None, session=True, timeout=30):
        """Sends one command and returns its result; fails on an error."""
        with self._lock:
            self._next_id += 1
            ident = self._next_id
        message = {"id": ident, "method": method, "params": params or {}}
        if session and self.session:
            message["sessionId"] = self.session
        os.write(self._commands, json.dumps(message).encode() + b"\0")
        deadline = time.monotonic() + timeout
        with self._lock:
            while ident not in self._results:
                left = deadline - time.monotonic()
                if self._closed or left <= 0:
                    raise BrowserError(f"no answer to {method}" + (" (browser gone)" if self._closed else ""))
                self._lock.wait(left)
            answer = self._results.pop(ident)
        if "error" in answer:
            raise BrowserError(f"{method}: {answer['error'].get('message')}")
        return answer.get("result", {})

    # ------------------------------------------------------------ page

    def attach_page(self, width, height):
        targets = self.send("Target.getTargets", session=False)["targetInfos"]
        page = next((t for t in targets if t["type"] == "page"), None)
        if page is None:
            raise BrowserError("the browser has no page")
        self.session = self.send("Target.attachToTarget", {"targetId": page["targetId"], "flatten": True},
                                 session=False)["sessionId"]
        self.send("Page.enable")
        self.send("Runtime.enable")
        self.resize(width, height)

    def resize(self, width, height):
        self.send("Emulation.setDeviceMetricsOverride",
                  {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": False})

    def navigate(self, url, timeout=30):
        """Opens `url` and waits until it has loaded, images included.

        A load event may still be on its way from the page before (one
        that a click left), so the new document itself is asked."""
        answer = self.send("Page.navigate", {"url": url})
        if answer.get("errorText"):
            raise BrowserError(f"cannot open {url}: {answer['errorText']}")
        deadline = time.monotonic() + timeout
        check = f"location.href === new URL({json.dumps(url)}).href && document.readyState === 'complete'"
        while True:
            try:
                if self.evaluate(check):
                    return
            except BrowserError:
                pass  # the old document went away while it was asked
            if time.monotonic() > deadline:
                raise BrowserError(f"{url} did not finish loading")
            time.sleep(0.1)

    def evaluate(self, expression):
        """The value of a JavaScript expression in the page."""
        answer = self.send("Runtime.evaluate", {"expression": expression, "returnByValue": True,
                                                "awaitPromise": True})
        if "exceptionDetails" in answer:
            raise BrowserError(f"script failed: {answer['exceptionDetails'].get('text')}: {expression}")
        return answer["result"].get("value")

    def screenshot(self, path):
        """A PNG of the whole page, as wide as the window."""
        metrics = self.send("Page.getLayoutMetrics")
        size = metrics.get("cssContentSize") or metrics["contentSize"]
        view = metrics.get("cssLayoutViewport") or metrics["layoutViewport"]
        clip = {"x": 0, "y": 0, "width": view["clientWidth"],
                "height": max(size["height"], view["clientHeight"]), "scale": 1}
        data = self.send("Page.captureScreenshot",
                         {"format": "png", "clip": clip, "captureBeyondViewport": True})["data"]
        with open(path, "wb") as out:
            out.write(base64.b64decode(data))

    def click(self, x, y):
        """A left click of the mouse at (x, y) of the window."""
        self.send("Input.dispatchMouseEvent", {"type": "mouseMoved", "x": x, "y": y})
        for kind in ("mousePressed", "mouseReleased"):
            self.send("Input.dispatchMouseEvent",
                      {"type": kind, "x": x, "y": y, "button": "left", "clickCount": 1})

    def click_link(self, text):
        """Clicks the link whose text is `text`, as a user would."""
        where = self.evaluate(
            "(() => { const a = [...document.querySelectorAll('a')]"
            f".find(e => e.textContent.trim() === {json.dumps(text)});"
            " if (!a) return null; a.scrollIntoView({block: 'center'});"
            " const r = a.getBoundingClientRect();"
            " return {x: r.left + r.width / 2, y: r.top + r.height / 2}; })()")
        if where is None:
            raise BrowserError(f"the page has no link {text!r}")
        self.click(where["x"], where["y"])

    # ------------------------------------------------------------ end

    def close(self):
        try:
            if self.process.poll() is None:
                self.send("Browser.close", session=False, timeout=10)
        except (BrowserError, OSError):
            pass
        try:
            self.process.wait(timeout=15)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait(timeout=15)
        for fd in (self._commands, self._answers):
            try:
                os.close(fd)
            except OSError:
                pass
        self._log.close()
