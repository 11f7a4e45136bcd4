#!/usr/bin/env python3
"""Performance as the page feels it, in the real window, next to a floor measured in the same run.

Usage: bench/in_window.py [BUILD_DIR] [--runs 3] [--calls 2000] [--mb 100] [--backup-mb 1024]
                          [--no-load]

Each run starts two windows through WebDriver (WebKitWebDriver, as the real-window tests do):
- the floor: bench/floor_window.c, a bare GTK 3 + WebKitGTK window showing the same built front
  end (web/dist, served as app://localhost/), whose message handler answers every post at once,
  with the engine's settings the program sets (how often the page's process measures its memory);
- the program (BUILD_DIR/src/zelmorvin-velsario in automation mode) with its embedded front end
  and a fresh data root.
The measurements run in the pages (bench/in_window_page.js, through execute_async_script):
- cold start: process start to the first contentful paint (the boot card), and the process's
  own resident memory (VmRSS, WebKit's helper processes apart) after 3 s of idling; and the first
  paint once more with the engine's compositing off, which on a machine without a GPU takes the
  compositor's start-up (software GL) out of the race with the first paint;
- round trips page -> command -> page of a trivial synchronous command (get_platform_info) and
  a trivial asynchronous one (read_file_base64 of a 16-byte file), against posts to the floor's
  handler; the page's clock ticks in milliseconds, so calls are timed in groups of 10;
- a 100 MB streamed body (16 KB pieces, ASCII and mixed Chinese text) read through the page's
  fetch, which the program relays (backend_fetch), against the engine's own fetch of the same
  URL in the same window;
- the longest gap between animation frames, and the asynchronous round trip's p99, while a 10 s
  busy-port wait (zelmorvin_service_start with the port held), a backup export of BACKUP_MB and
  a pip install from a local index run, against the same page idle (and, to tell the machine's
  own hiccups apart, the idle gap of the floor window's empty page with the same probe);
- the same during a flood: the page reads a MB relay stream while a backend event socket
  (bench/event_flood_server.py) pushes 10,000 events per second to it and a pip install
  streams its lines; against the floor window's idle page, and against the floor window under
  the same flood (the engine's own fetch reading the body, the socket pushing, no pip).
Printed: each figure's median over the runs next to its floor, the ratio and the goal. A window
that fails (WebDriver, start-up, a measurement) is tried once more; when it fails again, its
rows are reported as failed and the table is printed all the same.
Runs itself in its own PID namespace and session bus (the program's exit clean-up stops every
process shaped like a backend), with Debian's Python (selenium).
"""
import argparse
import json
import os
import re
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time
import traceback

from desktop_startup import rss_kib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
HERE = os.path.join(ROOT, "bench")
WORKSPACE = "bench"
GROUP = 10
# The idle windows last about as long as the loads do: the longest gap grows with the window.
IDLE_MS = 15000
FLOOD_EVENTS_PER_S = 10000


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(len(ordered) * p / 100))]


def stream_url(port, mb):
    """The flood's body: MB of ASCII text in 16 KB pieces."""
    return f"http://127.0.0.1:{port}/stream?total={mb * 1_000_000}&piece=16384&cors=1&ascii=1"


def flood_url(port):
    return f"ws://127.0.0.1:{port}/ws/events"


def start_fixture(argv):
    """A fixture server that prints its port first; (process, port)."""
    proc = subprocess.Popen([sys.executable] + argv, stdout=subprocess.PIPE)
    return proc, int(proc.stdout.readline())


def make_side(harness, program, args, name, extra_env=None):
    """A harness window whose launcher notes the process id and start time, then becomes the
    program (same pid)."""

    class Side(harness.Window):
        def launcher(self):
            self.start_file = os.path.join(self.base, "started")
            path = os.path.join(self.base, "launch")
            quoted = " ".join(f'"{a}"' for a in args)
            with open(path, "w", encoding="utf-8") as f:
                f.write(f'#!/bin/sh\necho "$$ $(date +%s%N)" > "{self.start_file}"\n'
                        f'exec "{program}" {quoted} "$@"\n')
            os.chmod(path, 0o755)
            return path

        def started(self):
            with open(self.start_file) as f:
                pid, ns = f.read().split()
            return int(pid), int(ns) / 1e6

    return Side(program, name, extra_env)


def program_side(harness, program, extra_env=None):
    """The program's window, without the IPC trace: it writes nothing per call, as the floor
    does."""
    return make_side(harness, program, [], "program", dict(extra_env or {}, ZELMORVIN_IPC_TRACE="0"))


def first_paint(side):
    """ms from process start to the first contentful paint."""
    paint = side.wait(lambda d: d.execute_script(
        "const p = performance.getEntriesByName('first-contentful-paint')[0];"
        "return p ? performance.timeOrigin + p.startTime : null;"), "the first paint")
    return paint - side.started()[1]


def cold_start(side):
    """(ms from process start to first contentful paint, own RSS in KiB after 3 s idle)."""
    paint = first_paint(side)
    time.sleep(3)  # idling is what is measured
    return paint, rss_kib(side.started()[0])


def paint_without_compositing(harness, floor_bin, program, results):
    """The first paint of both windows with the engine's compositing off. On a machine without a
    GPU the compositor's start-up (software GL) races with the page's first paint and puts
    hundreds of milliseconds on one start or the other; without it, what is left is the
    program's own start-up."""
    off = {"WEBKIT_DISABLE_COMPOSITING_MODE": "1"}
    floor = make_side(harness, floor_bin, floor_argv(), "floor", off)
    side = program_side(harness, program, off)
    os.makedirs(os.path.join(side.root, "workspaces", WORKSPACE))
    for key, window in (("paint floor flat", floor), ("paint program flat", side)):
        try:
            window.start()
            results.setdefault(key, []).append(first_paint(window))
        finally:
            window.stop()
            window.cleanup()


def install_bench(side, wait_for_page_shell):
    if wait_for_page_shell:
        # The page's shell module installs its resolver once; the bench wraps it afterwards.
        side.wait(lambda d: d.execute_script(
            "return !!(window.__ZV_SHELL__ && window.__ZV_SHELL__.resolve)"), "the page's shell")
    with open(os.path.join(HERE, "in_window_page.js"), encoding="utf-8") as f:
        side.driver.execute_script(f.read())


def in_page(side, expression):
    """Runs a promise-valued expression over window.__zvBench in the page; its value."""
    result = side.driver.execute_async_script(
        "const done = arguments[arguments.length - 1];"
        f"Promise.resolve().then(() => {expression}).then(done, (e) => done({{error: String(e)}}));")
    if isinstance(result, dict) and "error" in result and len(result) == 1:
        raise RuntimeError(f"{expression}: {result['error']}")
    return result


def round_trips(side, cmd, payload, calls):
    samples = in_page(side, f"__zvBench.roundTrips({cmd!r}, {payload}, {calls}, {GROUP})")
    return percentile(samples, 50), percentile(samples, 99)


def prepare_root(side, backup_mb, port):
    """The program's data root: a workspace whose backend port is `port`, BACKUP_MB of session
    files for the backup, a 16-byte file for the trivial read, and a virtual environment."""
    ws = os.path.join(side.root, "workspaces", WORKSPACE)
    sessions = os.path.join(ws, "data", "sessions")
    os.makedirs(sessions)
    with open(os.path.join(ws, ".env"), "w") as f:
        f.write(f"API_PORT={port}\n")
    # Text that compresses about as well as real session logs do.
    block = b"".join(b"%08d session line with some text, numbers %d and %x\n" % (i, i * 7, i * 13)
                     for i in range(16384))
    left = backup_mb << 20
    n = 0
    while left > 0:
        size = min(left, 64 << 20)
        with open(os.path.join(sessions, f"s{n}.log"), "wb") as f:
            for _ in range(size // len(block)):
                f.write(block)
            f.write(block[: size % len(block)])
        left -= size
        n += 1
    with open(os.path.join(side.root, "tiny.txt"), "wb") as f:
        f.write(b"0123456789abcdef")
    subprocess.run(["/usr/bin/python3", "-m", "venv", os.path.join(side.root, "venv")], check=True)


def program_memory_poll():
    """How often the program's web process measures its memory (src/platform/web_context.hpp):
    the floor runs its page under the same engine settings."""
    with open(os.path.join(ROOT, "src", "platform", "web_context.hpp"), encoding="utf-8") as f:
        return re.search(r"kPageMemoryPollSeconds = (\d+)", f.read()).group(1)


def floor_argv():
    """The floor window on the built front end, with the program's engine settings."""
    dist = os.path.join(ROOT, "web", "dist")
    return ["--shell", "--serve", dist, "--memory-poll", program_memory_poll(),
            "app://localhost/index.html"]


def floor_phase(args, harness, floor_bin, stream_port, flood_port, results):
    floor = make_side(harness, floor_bin, floor_argv(), "floor")
    try:
        floor.start()
        floor.driver.set_script_timeout(3600)
        paint, rss = cold_start(floor)
        results.setdefault("paint floor", []).append(paint)
        results.setdefault("rss floor", []).append(rss)
        # The round-trip floor runs in an empty page: nothing but the post and the answer.
        floor.driver.get("about:blank")
        install_bench(floor, False)
        p50, p99 = round_trips(floor, "ping", "{}", args.calls)
        results.setdefault("rtt p50 floor", []).append(p50)
        results.setdefault("rtt p99 floor", []).append(p99)
        if not args.no_load:
            # How smoothly a bare window runs idle with the same probe: what the machine allows.
            out = in_page(floor, f"__zvBench.underLoad(null, null, {IDLE_MS}, 'ping', {{}}, {GROUP})")
            results.setdefault("gap floor idle", []).append(out["maxGap"])
            # The same flood with nothing of the program in the way: the engine's own fetch
            # reads the body while the socket pushes.
            url = stream_url(stream_port, args.mb)
            out = in_page(floor, f"__zvBench.flood({url!r}, {flood_url(flood_port)!r}, null, null, "
                                 f"'ping', {{}}, {GROUP}, true)")
            if not out["read"]["ok"]:
                raise RuntimeError(f"flood: engine's fetch {out['read']}")
            results.setdefault("gap floor flood", []).append(out["maxGap"])
            results.setdefault("load rtt p99 floor flood", []).append(percentile(out["rtt"], 99))
    finally:
        floor.stop()
        floor.cleanup()


def program_phase(args, harness, program, stream_port, index_url, flood_port, results):
    side = program_side(harness, program)
    held = socket.socket()
    try:
        held.bind(("127.0.0.1", 0))
        held.listen(1)
        busy_port = held.getsockname()[1]
        if not args.no_load:
            prepare_root(side, args.backup_mb, busy_port)
        else:
            os.makedirs(os.path.join(side.root, "workspaces", WORKSPACE))
            with open(os.path.join(side.root, "tiny.txt"), "wb") as f:
                f.write(b"0123456789abcdef")
        side.start()
        side.driver.set_script_timeout(3600)
        paint, rss = cold_start(side)
        results.setdefault("paint program", []).append(paint)
        results.setdefault("rss program", []).append(rss)
        install_bench(side, True)

        p50, p99 = round_trips(side, "get_platform_info", "{}", args.calls)
        results.setdefault("sync p50", []).append(p50)
        results.setdefault("sync p99", []).append(p99)
        tiny = {"path": os.path.join(side.root, "tiny.txt")}
        p50, p99 = round_trips(side, "read_file_base64", repr(tiny).replace("'", '"'), args.calls)
        results.setdefault("async p50", []).append(p50)
        results.setdefault("async p99", []).append(p99)

        total = args.mb * 1_000_000
        for kind, flag in (("ascii", "&ascii=1"), ("mixed", "")):
            url = (f"http://127.0.0.1:{stream_port}/stream?total={total}&piece=16384&cors=1{flag}")
            relayed = in_page(side, f"__zvBench.relayRead({url!r})")
            native = in_page(side, f"__zvBench.nativeRead({url!r})")
            if relayed["chars"] != native["chars"]:
                raise RuntimeError(f"{kind}: relay read {relayed['chars']} characters, "
                                   f"fetch {native['chars']}")
            results.setdefault(f"relay {kind}", []).append(total / 1e3 / relayed["ms"])
            results.setdefault(f"fetch {kind}", []).append(total / 1e3 / native["ms"])

        if args.no_load:
            return
        venv = os.path.join(side.root, "venv")
        loads = [
            ("idle", None, None),
            ("busy-port wait", "zelmorvin_service_start",
             {"venvDir": venv, "workspaceId": WORKSPACE}),
            ("backup export", "export_workspace_backup",
             {"workspaceId": WORKSPACE, "outputDir": os.path.join(side.base, "backups"),
              "includeUserdata": True, "includeMedia": True, "apiPort": busy_port}),
            ("pip install", "pip_install",
             {"venvDir": venv, "packageSpec": "zelmorvin", "indexUrl": index_url}),
        ]
        for name, cmd, payload in loads:
            # The backup asks the backend on apiPort first: a held port that never answers
            # would stall it, so the port is let go once the busy-port wait is over.
            if cmd == "export_workspace_backup":
                held.close()
            expression = (f"__zvBench.underLoad({json.dumps(cmd)}, {json.dumps(payload)}, {IDLE_MS}, "
                          f"'read_file_base64', {json.dumps(tiny)}, {GROUP})")
            out = in_page(side, expression)
            if cmd and not out["answer"]["ok"] and cmd != "zelmorvin_service_start":
                raise RuntimeError(f"{name}: {out['answer']}")
            results.setdefault(f"gap {name}", []).append(out["maxGap"])
            results.setdefault(f"load rtt p99 {name}", []).append(percentile(out["rtt"], 99))
            results.setdefault(f"load ms {name}", []).append(out["ms"])

        # The flood: pip installs again (from scratch), so it streams its lines once more.
        in_page(side, f"__zvBench.call('pip_uninstall', "
                      f"{json.dumps({'venvDir': venv, 'packageName': 'zelmorvin'})})")
        url = stream_url(stream_port, args.mb)
        pip = {"venvDir": venv, "packageSpec": "zelmorvin", "indexUrl": index_url}
        out = in_page(side, f"__zvBench.flood({url!r}, {flood_url(flood_port)!r}, "
                            f"'pip_install', {json.dumps(pip)}, 'read_file_base64', "
                            f"{json.dumps(tiny)}, {GROUP})")
        if not out["read"]["ok"] or out["read"]["value"]["chars"] != total:
            raise RuntimeError(f"flood: relay read {out['read']}")
        if not out["answer"]["ok"]:
            raise RuntimeError(f"flood: pip_install {out['answer']}")
        results.setdefault("gap flood", []).append(out["maxGap"])
        results.setdefault("load rtt p99 flood", []).append(percentile(out["rtt"], 99))
        results.setdefault("load ms flood", []).append(out["ms"])
        results.setdefault("flood events/s", []).append(out["eventsPerSecond"])
    finally:
        held.close()
        side.stop()
        side.cleanup()


def attempt(phase, results, failures, what):
    """Runs one window's measurements, and once more when they fail (a WebDriver error, a
    start-up that did not finish, a measurement that went wrong); after a second failure the
    figures it did take are kept and the failure is noted for its rows."""
    for tries in (1, 2):
        taken = {}
        try:
            phase(taken)
        except Exception as e:  # noqa: BLE001 - any failure of the window is the row's failure
            reason = f"{type(e).__name__}: {str(e).strip().splitlines()[0] if str(e).strip() else ''}"
            print(f"{what} failed (try {tries} of 2): {reason}", file=sys.stderr, flush=True)
            traceback.print_exc(file=sys.stderr)
            if tries == 2:
                failures.append(f"{what}: {reason}")
                for key, values in taken.items():
                    results.setdefault(key, []).extend(values)
            continue
        for key, values in taken.items():
            results.setdefault(key, []).extend(values)
        return


def report(results, args, failures):
    def med(key):
        return statistics.median(results[key])

    rows = []

    def row(figure, value, floor, unit, goal_ratio=None, goal_abs=None):
        """`value` and `floor` are result keys or figure functions; a row whose figures are
        missing (its window failed) is reported as failed."""
        goals = []
        if goal_ratio is not None:
            goals.append(f"{'<=' if goal_ratio >= 1 else '>='} {goal_ratio:g}x")
        if goal_abs is not None:
            goals.append(f"<= {goal_abs:g} {unit}")
        try:
            v = value() if callable(value) else med(value)
            f = floor() if callable(floor) else med(floor)
        except (KeyError, statistics.StatisticsError):
            rows.append((figure, "-", "-", "-", ", ".join(goals), "FAILED"))
            return
        ratio = v / f if f else float("inf")
        met = True
        if goal_ratio is not None:
            met = ratio <= goal_ratio if goal_ratio >= 1 else ratio >= goal_ratio
        if goal_abs is not None:
            met = met and v <= goal_abs
        rows.append((figure, f"{v:.2f} {unit}", f"{f:.2f} {unit}", f"{ratio:.2f}x", ", ".join(goals),
                     "met" if met else "MISSED"))

    def seconds(key):
        return f"{med(key) / 1000:.0f} s" if results.get(key) else "-"

    row("round trip sync p50", "sync p50", "rtt p50 floor", "ms", 1.5)
    row("round trip sync p99", "sync p99", "rtt p99 floor", "ms", 3)
    row("round trip async p50", "async p50", "rtt p50 floor", "ms", 2)
    row("round trip async p99", "async p99", "rtt p99 floor", "ms", 3)
    for kind in ("ascii", "mixed"):
        row(f"{args.mb} MB relay read, {kind}", f"relay {kind}", f"fetch {kind}", "MB/s", 0.5)
    if not args.no_load:
        row("frame gap, idle", "gap idle", "gap floor idle", "ms", goal_abs=50)
        for name in ("busy-port wait", "backup export", "pip install"):
            row(f"frame gap, {name} ({seconds(f'load ms {name}')})", f"gap {name}", "gap idle", "ms",
                goal_abs=50)
            row(f"async p99 during {name}", f"load rtt p99 {name}", "load rtt p99 idle", "ms", 3)
        # Against the floor window's idle gap: what the machine itself allows.
        row(f"frame gap, flood ({seconds('load ms flood')})", "gap flood", "gap floor idle", "ms",
            1.5, goal_abs=50)
        row("async p99 during flood", "load rtt p99 flood", "load rtt p99 idle", "ms", 3)
        # Against the floor window under the same flood (its engine's own fetch, no pip): what
        # the engine itself allows.
        row("frame gap, flood vs engine's own", "gap flood", "gap floor flood", "ms", 1.5)
        row("async p99, flood vs engine's own", "load rtt p99 flood", "load rtt p99 floor flood",
            "ms", 3)
    row("cold start to first paint", "paint program", "paint floor", "ms", 1.15)
    row("cold start, compositing off", "paint program flat", "paint floor flat", "ms", 1.15)
    row("idle RSS", lambda: med("rss program") / 1024, lambda: med("rss floor") / 1024, "MiB", 1.15)

    load = os.getloadavg()
    print(f"in-window figures, medians of {args.runs} runs; {os.cpu_count()} cores, load average "
          f"{load[0]:.1f} {load[1]:.1f} {load[2]:.1f}")
    widths = [max(len(r[i]) for r in rows + [HEADER]) for i in range(len(HEADER))]
    for r in [HEADER] + rows:
        print("  ".join(c.ljust(w) if i == 0 else c.rjust(w) for i, (c, w) in
                        enumerate(zip(r, widths))))
    if results.get("flood events/s"):
        print(f"flood: the page received {med('flood events/s'):.0f} socket events/s "
              f"(pushed: {FLOOD_EVENTS_PER_S})")
    for failure in failures:
        print(f"FAILED twice: {failure}")


HEADER = ("figure", "program", "floor", "ratio", "goal", "")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build_dir", nargs="?", default=os.path.join(ROOT, "build"))
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--calls", type=int, default=2000)
    ap.add_argument("--mb", type=int, default=100)
    ap.add_argument("--backup-mb", type=int, default=1024)
    ap.add_argument("--no-load", action="store_true", help="skip the frame-gap rows")
    args = ap.parse_args()
    program = os.path.join(os.path.abspath(args.build_dir), "src", "zelmorvin-velsario")
    if not os.path.exists(program):
        sys.exit(f"{program} is missing: build the project first")
    sys.path.insert(0, os.path.join(ROOT, "tests", "e2e", "window"))
    import harness

    work = tempfile.mkdtemp(prefix="zv-bench-")
    fixtures = []
    results = {}
    failures = []
    try:
        floor_bin = os.path.join(work, "floor_window")
        flags = subprocess.run(["pkg-config", "--cflags", "--libs", "webkit2gtk-4.1"],
                               capture_output=True, text=True, check=True).stdout.split()
        subprocess.run(["cc", "-O2", "-o", floor_bin, os.path.join(HERE, "floor_window.c")] + flags,
                       check=True)
        stream, stream_port = start_fixture([os.path.join(ROOT, "tests/fixtures/http_test_server.py")])
        fixtures.append(stream)
        index_url = None
        if not args.no_load:
            index_dir = os.path.join(work, "index")
            subprocess.run([sys.executable, os.path.join(ROOT, "tests/fixtures/zelmorvin_pkg/build_fixture.py"),
                            index_dir, "1.0.0"], check=True, stdout=subprocess.DEVNULL)
            index, index_port = start_fixture([os.path.join(ROOT, "tests/fixtures/serve_folder.py"),
                                               index_dir])
            fixtures.append(index)
            index_url = f"http://127.0.0.1:{index_port}/simple/"
        flood, flood_port = start_fixture([os.path.join(HERE, "event_flood_server.py"),
                                           str(FLOOD_EVENTS_PER_S)])
        fixtures.append(flood)
        for i in range(args.runs):
            print(f"run {i + 1} of {args.runs}", file=sys.stderr, flush=True)
            attempt(lambda taken: floor_phase(args, harness, floor_bin, stream_port, flood_port, taken),
                    results, failures, f"run {i + 1}, floor window")
            attempt(lambda taken: program_phase(args, harness, program, stream_port, index_url,
                                                flood_port, taken),
                    results, failures, f"run {i + 1}, program window")
            attempt(lambda taken: paint_without_compositing(harness, floor_bin, program, taken),
                    results, failures, f"run {i + 1}, first paints without compositing")
    finally:
        report(results, args, failures)
        for proc in fixtures:
            proc.kill()
            proc.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    if not os.environ.get("ZV_BENCH_INNER"):
        os.environ["ZV_BENCH_INNER"] = "1"
        os.execvp("unshare", ["unshare", "--pid", "--fork", "--mount-proc", "--kill-child",
                              "dbus-run-session", "--", "/usr/bin/python3",
                              os.path.abspath(__file__)] + sys.argv[1:])
    main()
