#!/usr/bin/env python3
"""Cold start to first paint, and idle resident memory, of the desktop program next to the floor:
a minimal GTK 3 + WebKitGTK 4.1 window (bench/floor_window.c) showing the same page.

Usage: bench/desktop_startup.py [BUILD_DIR] [RUNS]   (BUILD_DIR defaults to build/, RUNS to 5)

The program measured is the end-to-end variant (zv-e2e-app: the program itself with the
placeholder page embedded), so both sides load the same page; the placeholder sets its title
after the frame that shows its content was painted ("Zelmorvin - shown" in the program, "Zelmorvin
- no shell" in the floor), and both report the title on standard error. First paint = process
start until that title arrives; for the program also the time until the page shows the answers of
its three commands ("Zelmorvin - linux"). Idle memory = VmRSS of the process itself (not WebKit's
helper processes, reported apart) 3 s after that. Medians of RUNS runs.
Runs itself under xvfb-run and dbus-run-session when no display is set.
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def rss_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def children(pid):
    out = subprocess.run(["ps", "-o", "pid=", "--ppid", str(pid)], capture_output=True, text=True)
    return [int(p) for p in out.stdout.split()]


def helper_rss_kib(pid):
    total = 0
    for child in children(pid):
        try:
            total += rss_kib(child) + helper_rss_kib(child)
        except OSError:
            pass
    return total


def measure(argv, env, last_title):
    """Seconds to the first "Zelmorvin - ..." title and to `last_title` (the page may skip the
    first when its answers arrive within the same frame), own RSS and helpers' RSS in KiB."""
    start = time.monotonic()
    proc = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                            text=True, errors="replace")
    seen = {}
    try:
        deadline = start + 30
        while time.monotonic() < deadline and last_title not in seen:
            line = proc.stderr.readline()
            if not line:
                break
            line = line.rstrip("\n")
            if line.startswith("[ipc] page-title main Zelmorvin - "):
                seen.setdefault("first", time.monotonic() - start)
            if line == "[ipc] page-title main " + last_title:
                seen[last_title] = time.monotonic() - start
        if last_title not in seen:
            raise RuntimeError(f"{argv[0]} did not paint its page")
        time.sleep(3)
        return seen["first"], seen[last_title], rss_kib(proc.pid), helper_rss_kib(proc.pid)
    finally:
        proc.terminate()
        try:
            proc.wait(timeout=5)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build"))
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    program = os.path.join(build, "tests", "e2e", "zv-e2e-app")
    if not os.path.exists(program):
        sys.exit(f"{program} is missing: build the project first")

    work = tempfile.mkdtemp(prefix="zv-bench-")
    try:
        floor = os.path.join(work, "floor_window")
        flags = subprocess.run(["pkg-config", "--cflags", "--libs", "webkit2gtk-4.1"],
                               capture_output=True, text=True, check=True).stdout.split()
        subprocess.run(["cc", "-O2", "-o", floor, os.path.join(ROOT, "bench", "floor_window.c")] + flags,
                       check=True)
        page = "file://" + os.path.join(ROOT, "config", "placeholder", "index.html")

        results = {"program": [], "floor": []}
        for i in range(runs):
            run_dir = os.path.join(work, f"run{i}")
            runtime = os.path.join(run_dir, "runtime")
            os.makedirs(runtime, mode=0o700)
            os.makedirs(os.path.join(run_dir, "home"))
            env = dict(os.environ, HOME=os.path.join(run_dir, "home"),
                       ZELMORVIN_ROOT=os.path.join(run_dir, "root"), XDG_RUNTIME_DIR=runtime,
                       ZELMORVIN_IPC_TRACE="1")
            results["program"].append(measure([program], env, "Zelmorvin - linux"))
            results["floor"].append(measure([floor, page], env, "Zelmorvin - no shell"))

        def median(side, index):
            return statistics.median(r[index] for r in results[side])

        print(f"desktop start-up, median of {runs} runs (first paint of the same page; idle RSS 3 s later)")
        print(f"{'':10} {'first paint':>12} {'own RSS':>10} {'WebKit helpers':>15}")
        for side in ("program", "floor"):
            print(f"{side:10} {median(side, 0) * 1000:9.0f} ms {median(side, 2) / 1024:7.1f} MiB "
                  f"{median(side, 3) / 1024:12.1f} MiB")
        print(f"{'ratio':10} {median('program', 0) / median('floor', 0):11.2f}x "
              f"{median('program', 2) / median('floor', 2):9.2f}x "
              f"{median('program', 3) / max(median('floor', 3), 1):14.2f}x")
        print(f"program: page showing the answers of its three commands after "
              f"{median('program', 1) * 1000:.0f} ms")
    finally:
        shutil.rmtree(work, ignore_errors=True)


def on_a_display(script):
    """Re-runs `script` under xvfb-run and dbus-run-session when no display is set."""
    if not os.environ.get("DISPLAY") and not os.environ.get("ZV_BENCH_INNER"):
        os.environ["ZV_BENCH_INNER"] = "1"
        os.execvp("xvfb-run", ["xvfb-run", "-a", "-s", "-screen 0 1280x900x24", "dbus-run-session", "--",
                               sys.executable, os.path.abspath(script)] + sys.argv[1:])


if __name__ == "__main__":
    on_a_display(__file__)
    main()
