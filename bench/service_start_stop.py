#!/usr/bin/env python3
"""Backend service start and stop latency against the fake backend.

Run on demand (not in CI), after a build:
    bench/service_start_stop.py [BUILD_DIR] [--runs 5]

Each command goes through zv-invoke and the real dispatcher, in a temporary data root whose
virtual environment's interpreter is tests/fixtures/fake_python (so the backend runs with its
real command line). Reported per step, median and best of the runs, in milliseconds:
  start      zelmorvin_service_start until its ServiceStatus (includes the fixed 500 ms
             survival check)
  ready      from the start's answer until /api/health answers
  status     zelmorvin_service_status of the running service
  stop       zelmorvin_service_stop until its ServiceStatus (shutdown request, exit, port free)
  invoke     zv-invoke of a status with nothing running: the cost of the tool itself
"""
import argparse
import json
import os
import socket
import statistics
import subprocess
import tempfile
import time
import urllib.request

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def invoke(tool, env, name, payload):
    begin = time.perf_counter()
    out = subprocess.run([tool, name, json.dumps(payload)], env=env, capture_output=True,
                         text=True)
    elapsed = (time.perf_counter() - begin) * 1000
    if out.returncode != 0:
        raise SystemExit(f"{name} failed: {out.stderr}")
    return elapsed, json.loads(out.stdout)


def wait_health(port):
    begin = time.perf_counter()
    opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))
    while time.perf_counter() - begin < 10:
        try:
            with opener.open(f"http://127.0.0.1:{port}/api/health", timeout=1) as r:
                if r.status == 200:
                    return (time.perf_counter() - begin) * 1000
        except OSError:
            time.sleep(0.005)
    raise SystemExit("backend never answered /api/health")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default=os.path.join(ROOT, "build"))
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()
    tool = os.path.join(args.build, "tests", "zv-invoke")

    samples = {k: [] for k in ("start", "ready", "status", "stop", "invoke")}
    with tempfile.TemporaryDirectory() as tmp:
        root = os.path.join(tmp, "root")
        os.makedirs(os.path.join(root, "venv", "bin"))
        os.symlink(os.path.join(ROOT, "tests", "fixtures", "fake_python"),
                   os.path.join(root, "venv", "bin", "python"))
        env = dict(os.environ, HOME=tmp, ZELMORVIN_ROOT=root,
                   ZELMORVIN_BUNDLED_SERVER_DIR=os.path.join(tmp, "no-server"))
        venv = os.path.join(root, "venv")
        for _ in range(args.runs):
            port = free_port()
            ws_dir = os.path.join(root, "workspaces", "bench")
            os.makedirs(ws_dir, exist_ok=True)
            with open(os.path.join(ws_dir, ".env"), "w") as f:
                f.write(f"API_PORT={port}\n")
            ws = {"workspaceId": "bench"}
            samples["invoke"].append(invoke(tool, env, "zelmorvin_service_status", ws)[0])
            elapsed, status = invoke(tool, env, "zelmorvin_service_start",
                                     {"venvDir": venv, **ws})
            assert status["running"], status
            samples["start"].append(elapsed)
            samples["ready"].append(wait_health(port))
            elapsed, status = invoke(tool, env, "zelmorvin_service_status", ws)
            assert status["running"], status
            samples["status"].append(elapsed)
            elapsed, status = invoke(tool, env, "zelmorvin_service_stop", ws)
            assert not status["running"], status
            samples["stop"].append(elapsed)

    print(f"{'step':8} {'median ms':>10} {'best ms':>10}   ({args.runs} runs)")
    for step, values in samples.items():
        print(f"{step:8} {statistics.median(values):10.1f} {min(values):10.1f}")


if __name__ == "__main__":
    main()
