"""A local HTTP server standing in for model providers and messaging platforms.

Routes map (method, path) to a function of the recorded request that answers
(status, JSON document or bytes[, response headers])."""
import json
import socket
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlsplit


class FakePlatform:
    def __init__(self):
        self.routes = {}
        self.requests = []
        owner = self

        class Handler(BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def _serve(self):
                parts = urlsplit(self.path)
                length = int(self.headers.get("Content-Length") or 0)
                raw = self.rfile.read(length) if length else b""
                request = {
                    "method": self.command,
                    "path": parts.path,
                    "query": {k: v[0] for k, v in parse_qs(parts.query).items()},
                    "headers": {k.lower(): v for k, v in self.headers.items()},
                    "json": json.loads(raw) if raw else None,
                }
                owner.requests.append(request)
                route = owner.routes.get((self.command, parts.path))
                answer = route(request) if route else (404, {"error": "no route"})
                status, body = answer[:2]
                data = body if isinstance(body, bytes) else json.dumps(body).encode()
                self.send_response(status)
                for name, value in (answer[2] if len(answer) > 2 else {}).items():
                    self.send_header(name, value)
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.write(data)

            do_GET = _serve
            do_POST = _serve

        self.server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.url = f"http://127.0.0.1:{self.server.server_address[1]}"
        self.thread = threading.Thread(target=self.server.serve_forever, args=(0.02,),
                                       daemon=True)
        self.thread.start()

    def route(self, method, path, answer):
        """`answer` is a function of the request, or a fixed (status, body)."""
        self.routes[(method, path)] = answer if callable(answer) else (lambda _r: answer)

    def close(self):
        self.server.shutdown()
        self.server.server_close()


class CrawlingServer:
    """A peer that never finishes an answer: it reads the request, then sends one byte now and
    then until the client goes away. `stage` "head" crawls through the status line, "body" sends
    a whole head first and crawls through a long body."""

    def __init__(self, stage="body", pause=0.05):
        self.stage = stage
        self.pause = pause
        self.closing = threading.Event()
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.url = f"http://127.0.0.1:{self.listener.getsockname()[1]}"
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while not self.closing.is_set():
            try:
                connection, _ = self.listener.accept()
            except OSError:
                return
            threading.Thread(target=self._crawl, args=(connection,), daemon=True).start()

    def _crawl(self, connection):
        with connection:
            request = b""
            while b"\r\n\r\n" not in request:
                chunk = connection.recv(65536)
                if not chunk:
                    return
                request += chunk
            answer = b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
            if self.stage == "body":
                connection.sendall(answer + b"Content-Length: 1000000\r\n\r\n")
                answer = b"[" + b" " * 999998 + b"]"
            for byte in answer:
                if self.closing.wait(self.pause):
                    return
                try:
                    connection.sendall(bytes([byte]))
                except OSError:
                    return

    def close(self):
        self.closing.set()
        self.listener.close()
