#!/usr/bin/env python3
"""Time from `scripts/run` to the program's window showing its page, when nothing changed.

Usage: bench/second_launch.py [RUNS]   (RUNS defaults to 5)

The first launch builds whatever is out of date and is reported apart; the next RUNS launches are
the "second launch" a developer meets after editing nothing. The window counts as up when the main
window's page reports its title (the program traces it on standard error with
ZELMORVIN_IPC_TRACE=1), so the figure covers the dependency check, the front-end input check, the
build check and the program's own start. Each launch gets its own HOME, data root and runtime
folder (so the single-instance hand-over never applies); the build caches stay the user's.
Runs itself under xvfb-run and dbus-run-session when no display is set.
"""
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

from desktop_startup import on_a_display

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
UP = "[ipc] page-title main "


def build_caches():
    """The user's ccache and npm caches, kept when HOME is replaced."""
    env = {}
    ccache = shutil.which("ccache")
    if ccache:
        out = subprocess.run([ccache, "-k", "cache_dir"], capture_output=True, text=True)
        if out.returncode == 0 and out.stdout.strip():
            env["CCACHE_DIR"] = out.stdout.strip()
    env["npm_config_cache"] = os.path.join(os.path.expanduser("~"), ".npm")
    return env


def launch(work, name, timeout):
    """Seconds from starting scripts/run until the main window's page has its title."""
    folder = os.path.join(work, name)
    runtime = os.path.join(folder, "runtime")
    os.makedirs(runtime, mode=0o700)
    os.makedirs(os.path.join(folder, "home"))
    env = dict(os.environ, **build_caches(), HOME=os.path.join(folder, "home"),
               ZELMORVIN_ROOT=os.path.join(folder, "root"), XDG_RUNTIME_DIR=runtime,
               ZELMORVIN_IPC_TRACE="1")
    log_path = os.path.join(folder, "stderr.log")
    start = time.monotonic()
    proc = subprocess.Popen([os.path.join(ROOT, "scripts", "run")], cwd=ROOT, env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True,
                            errors="replace", start_new_session=True)
    try:
        with open(log_path, "w") as log:
            for line in proc.stderr:
                log.write(line)
                if line.startswith(UP):
                    return time.monotonic() - start
                if time.monotonic() - start > timeout:
                    break
        raise RuntimeError(f"no window within {timeout} s; see {log_path}")
    finally:
        stop(proc)


def stop(proc):
    if proc.poll() is None:
        os.killpg(proc.pid, signal.SIGTERM)
        try:
            proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            os.killpg(proc.pid, signal.SIGKILL)
            proc.wait()


def main():
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 5
    work = tempfile.mkdtemp(prefix="zv-second-launch-")
    try:
        first = launch(work, "first", 3600)
        seconds = [launch(work, f"run{i}", 300) for i in range(runs)]
        load = os.getloadavg()
        print(f"scripts/run to the window, nothing changed ({os.cpu_count()} cores, load average "
              f"{load[0]:.1f} {load[1]:.1f} {load[2]:.1f})")
        print(f"  first launch in this tree (builds what is out of date): {first:7.1f} s")
        print(f"  second launch, median of {runs}: {statistics.median(seconds):7.1f} s "
              f"(min {min(seconds):.1f}, max {max(seconds):.1f}; goal <= 10 s)")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    on_a_display(__file__)
    main()
