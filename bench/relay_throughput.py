#!/usr/bin/env python3
"""Streamed relay throughput and first-chunk latency, against a direct curl of the same server.

Run on demand (not in CI), after a build:
    bench/relay_throughput.py [BUILD_DIR] [--mb 100] [--piece 16384] [--runs 3]

The relay is driven through zv-invoke (`backend_fetch`), whose channel messages are JSON lines
on standard error: the same serialisation every chunk goes through on its way to the page.
Reported: MB/s and time to the first body byte / first chunk message, best of the runs, and
the relay/direct ratios.
"""
import argparse
import json
import os
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def start_server():
    server = subprocess.Popen(
        [sys.executable, os.path.join(ROOT, "tests/fixtures/http_test_server.py")],
        stdout=subprocess.PIPE,
    )
    port = int(server.stdout.readline())
    return server, port


def direct_curl(url):
    out = subprocess.run(
        ["curl", "-s", "--noproxy", "*", "-o", "/dev/null", "-w",
         "%{time_starttransfer} %{time_total} %{size_download}", url],
        check=True, capture_output=True, text=True,
    ).stdout.split()
    return float(out[0]), float(out[1]), int(out[2])


def relay(invoke, url, env):
    payload = json.dumps({"onEvent": "__CHANNEL__:1", "url": url})
    start = time.perf_counter()
    proc = subprocess.Popen([invoke, "backend_fetch", payload], stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, env=env)
    first = None
    blocks = []
    fd = proc.stderr.fileno()
    while True:
        block = os.read(fd, 1 << 20)
        if not block:
            break
        if first is None and b'"chunk"' in block:
            first = time.perf_counter() - start
        blocks.append(block)
    proc.wait()
    total = time.perf_counter() - start
    # Checked after the clock stopped, so the bench's own parsing is not counted.
    size = 0
    last = None
    for line in b"".join(blocks).splitlines():
        if line.startswith(b"channel 1 "):
            last = json.loads(line[10:])
            if last["event"] == "chunk":
                size += len(last["data"]["text"].encode("utf-8"))
    if proc.returncode != 0 or last != {"event": "done"}:
        raise SystemExit(f"relay failed: {last!r}")
    return first or total, total, size


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build_dir", nargs="?", default=os.path.join(ROOT, "build"))
    ap.add_argument("--mb", type=int, default=100)
    ap.add_argument("--piece", type=int, default=16384)
    ap.add_argument("--runs", type=int, default=3)
    args = ap.parse_args()
    invoke = os.path.join(args.build_dir, "tests", "zv-invoke")
    if not os.path.exists(invoke):
        raise SystemExit(f"no zv-invoke in {args.build_dir}/tests: build first")

    tmp = tempfile.mkdtemp(prefix="zv-bench-")
    env = dict(os.environ, HOME=tmp, ZELMORVIN_ROOT=os.path.join(tmp, "root"))
    server, port = start_server()
    try:
        url = (f"http://127.0.0.1:{port}/stream?total={args.mb * 1_000_000}"
               f"&piece={args.piece}")
        direct = min((direct_curl(url) for _ in range(args.runs)), key=lambda r: r[1])
        relayed = min((relay(invoke, url, env) for _ in range(args.runs)), key=lambda r: r[1])
    finally:
        server.kill()
        server.wait()

    if direct[2] != relayed[2]:
        raise SystemExit(f"size mismatch: direct {direct[2]} bytes, relay {relayed[2]} bytes")
    mb = direct[2] / 1e6
    print(f"body: {mb:.1f} MB in pieces of {args.piece} bytes")
    print(f"direct curl : {mb / direct[1]:8.1f} MB/s, first byte  {direct[0] * 1000:7.2f} ms")
    print(f"relay       : {mb / relayed[1]:8.1f} MB/s, first chunk {relayed[0] * 1000:7.2f} ms")
    print(f"ratio relay/direct: throughput {direct[1] / relayed[1]:.2f}, "
          f"first-chunk latency {relayed[0] / max(direct[0], 1e-6):.2f}")


if __name__ == "__main__":
    main()
