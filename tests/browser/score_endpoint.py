"""A stand-in for the portal's web server, for the browser test only.

It listens on 127.0.0.1 (HTTPS with a throw-away certificate when the
portal's address is https), answers every request with a short page and
keeps what each request carried: method, path, query and form fields.
"""

import http.server
import queue
import ssl
import subprocess
import threading
import urllib.parse


class Request:
    def __init__(self, method, path, query, form, content_type):
        self.method = method
        self.path = path
        self.query = query  # key -> list of values
        self.form = form  # key -> list of values
        self.content_type = content_type

    def __repr__(self):
        return f"{self.method} {self.path} query={self.query} form keys={sorted(self.form)}"


def make_certificate(host, folder):
    """A self-signed certificate for `host`, made with openssl; returns the
    paths of the certificate and its key."""
    cert, key = f"{folder}/endpoint.crt", f"{folder}/endpoint.key"
    subprocess.run(
        ["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
         "-subj", f"/CN={host}", "-addext", f"subjectAltName=DNS:{host}",
         "-keyout", key, "-out", cert],
        check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return cert, key


class ScoreEndpoint:
    """The server, running in a thread until stop()."""

    # Bounds, so that nothing else can keep the test busy.
    MAX_BODY = 4 << 20
    MAX_REQUESTS = 20

    def __init__(self, certificate=None):
        self.requests = queue.Queue()
        endpoint = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def _answer(self, method):
                if endpoint.requests.qsize() >= endpoint.MAX_REQUESTS:
                    self.send_error(503)
                    return
                url = urllib.parse.urlsplit(self.path)
                if url.path == "/favicon.ico":  # the browser's own request
                    self.send_error(404)
                    return
                query = urllib.parse.parse_qs(url.query, keep_blank_values=True)
                length = min(int(self.headers.get("Content-Length") or 0), endpoint.MAX_BODY)
                body = self.rfile.read(length) if length else b""
                content_type = self.headers.get("Content-Type", "")
                form = {}
                if content_type.startswith("application/x-www-form-urlencoded"):
                    form = urllib.parse.parse_qs(body.decode("ascii", "replace"), keep_blank_values=True)
                endpoint.requests.put(Request(method, url.path, query, form, content_type))
                page = b"<html><head><title>Received</title></head><body>received</body></html>"
                self.send_response(200)
                self.send_header("Content-Type", "text/html")
                self.send_header("Content-Length", str(len(page)))
                self.end_headers()
                self.wfile.write(page)

            def do_GET(self):
                self._answer("GET")

            def do_POST(self):
                self._answer("POST")

        self._server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        if certificate:
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain(*certificate)
            self._server.socket = context.wrap_socket(self._server.socket, server_side=True)
        self.port = self._server.server_address[1]
        self._thread = threading.Thread(target=self._server.serve_forever, daemon=True)
        self._thread.start()

    def next_request(self, timeout):
        """The next request that arrived, waiting up to `timeout` seconds;
        None when none came."""
        try:
            return self.requests.get(timeout=timeout)
        except queue.Empty:
            return None

    def stop(self):
        self._server.shutdown()
        self._server.server_close()
        self._thread.join(timeout=10)
