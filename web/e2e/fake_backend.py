"""Minimal stand-in for the backend's browser build host, for the front end's
end-to-end test: serves web/dist under /web/, /api/health, an empty workspace .env, and records the
front-end log lines posted to /api/logs/frontend.

Standard library only. Listens on 127.0.0.1; with --port 0 it picks a free
port and prints "PORT <n>" as its first line.
"""

import argparse
import json
import mimetypes
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from pathlib import Path
from urllib.parse import unquote, urlsplit

VERSION = "9.9.9-e2e"


class State:
    def __init__(self, dist: Path):
        self.dist = dist.resolve()
        self.log_lines: list[str] = []
        self.lock = threading.Lock()


def make_handler(state: State):
    class Handler(BaseHTTPRequestHandler):
        def log_message(self, fmt, *args):  # keep the test output quiet
            pass

        def send_bytes(self, status: int, body: bytes, content_type: str):
            self.send_response(status)
            self.send_header("Content-Type", content_type)
            self.send_header("Content-Length", str(len(body)))
            self.send_header("Cache-Control", "no-store")
            self.end_headers()
            self.wfile.write(body)

        def send_json(self, status: int, value):
            self.send_bytes(status, json.dumps(value).encode(), "application/json")

        def static_file(self, relative: str):
            candidate = (state.dist / relative).resolve()
            inside = candidate == state.dist or state.dist in candidate.parents
            if not inside or not candidate.is_file():
                candidate = state.dist / "index.html"
            content_type = mimetypes.guess_type(candidate.name)[0] or "application/octet-stream"
            self.send_bytes(200, candidate.read_bytes(), content_type)

        def do_GET(self):
            path = unquote(urlsplit(self.path).path)
            if path == "/api/health":
                self.send_json(200, {"status": "ok", "version": VERSION, "pid": 1, "service": "zelmorvin",
                                     "app_name": "Zelmorvin", "local_ip": "127.0.0.1"})
            elif path == "/api/config/env":
                # a fresh workspace: its .env holds nothing yet
                self.send_json(200, {"env": {}})
            elif path == "/api/config/disabled-views":
                self.send_json(200, {"disabled_views": []})
            elif path == "/api/logs/combined":
                self.send_json(200, {"backend": {"content": "backend line"}})
            elif path == "/test/logs":
                with state.lock:
                    self.send_json(200, {"lines": list(state.log_lines)})
            elif path == "/web" or path.startswith("/web/"):
                self.static_file(path[len("/web/"):] if path.startswith("/web/") else "")
            elif path == "/pet" or path.startswith("/assets/"):
                # the pet page is the path "/pet" exactly, with its assets beside it
                self.static_file(path[1:])
            else:
                self.send_json(404, {"detail": "Not Found"})

        def do_POST(self):
            path = urlsplit(self.path).path
            length = int(self.headers.get("Content-Length") or 0)
            body = self.rfile.read(length) if length else b""
            if path == "/api/logs/frontend":
                try:
                    lines = json.loads(body or b"{}").get("lines", [])
                except ValueError:
                    self.send_json(400, {"detail": "bad json"})
                    return
                with state.lock:
                    state.log_lines.extend(str(line) for line in lines)
                self.send_json(200, {"ok": True})
            elif path == "/api/config/disabled-views":
                # a backend that refuses the switch of a module at length: the page tells it in a toast
                self.send_json(500, {"detail": "e2e: the settings file is read-only" + "; it belongs to another user" * 9})
            else:
                self.send_json(404, {"detail": "Not Found"})

    return Handler


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("--dist", required=True)
    parser.add_argument("--port", type=int, default=0)
    args = parser.parse_args()
    server = ThreadingHTTPServer(("127.0.0.1", args.port), make_handler(State(Path(args.dist))))
    print(f"PORT {server.server_address[1]}", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
