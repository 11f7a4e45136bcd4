#!/usr/bin/env python3
"""The ways out that do not pass through the tray, carried out by the real program on a desktop
with no tray at all (no panel's watcher on the session bus, no XEmbed tray), with a recorded
backend (tests/fixtures/fake_backend.py) for its quit to stop. One check per run:

close          a close request to the last window quits: the backend gets the shutdown request
               (the quit's stop; the exit clean-up only signals) and the program ends with 0.
signal         SIGTERM does the same.
second-signal  a second SIGTERM while the quit waits for a backend that stays ends the program
               at once, by that signal.

Usage (under dbus-run-session, in a PID namespace of its own): ways_out_e2e.py PROGRAM CHECK
The quit's sweeps reach every backend-shaped process they can see: the namespace keeps the
test's own fake backend the only one.
"""
import json
import os
import signal
import socket
import subprocess
import sys
import time

from close_window import request_close
from desktop_checks import finish, remaining, stop, wait_for, wait_until
from xvfb import desktop_session

PROGRAM, CHECK = sys.argv[1], sys.argv[2]
FAKE_BACKEND = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures",
                            "fake_backend.py")
WORKSPACE = "w1"
PORT_BUSY = 98


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def start_ticks(pid):
    """The process's start in clock ticks since boot, as the program records it."""
    with open(f"/proc/{pid}/stat", encoding="ascii") as f:
        stat = f.read()
    return int(stat[stat.rindex(")") + 2:].split()[19])


def start_recorded_backend(env, base, failures, **switches):
    """A fake backend with the backend's command line in the workspace, listening on the port of
    its .env and recorded in a PID file as one the program started; None when it did not start."""
    root = env["ZELMORVIN_ROOT"]
    workspace = os.path.join(root, "workspaces", WORKSPACE)
    os.makedirs(os.path.join(root, "run"))
    os.makedirs(workspace)
    for _ in range(2):  # another process may take the free port before the fake binds it
        with open(os.path.join(workspace, ".env"), "w") as f:
            f.write(f"API_PORT={free_port()}\n")
        with open(os.path.join(base, "backend.log"), "a") as log:
            backend = subprocess.Popen(
                [sys.executable, FAKE_BACKEND, "-m", "zelmorvin.main", "serve"], cwd=workspace,
                env=dict(env, **switches), stdout=subprocess.PIPE, stderr=log, text=True)
        if backend.stdout.readline().startswith("fake backend listening on"):
            break
        if backend.wait() != PORT_BUSY:
            failures.append(f"the fake backend did not start: status {backend.returncode}")
            return None
    else:
        failures.append("the fake backend found no free port")
        return None
    record = {"pid": backend.pid, "started_by": "desktop", "started_at": int(time.time()),
              "start_ticks": start_ticks(backend.pid)}
    with open(os.path.join(root, "run", f"zelmorvin-{WORKSPACE}.pid"), "w") as f:
        json.dump(record, f)
    return backend


def exit_status(process):
    try:
        return process.wait(timeout=remaining())
    except subprocess.TimeoutExpired:
        return None


def expect_quit_ran(program, backend, env, failures):
    """The program ends with 0, having stopped the backend through its shutdown request."""
    status = exit_status(program)
    if status != 0:
        failures.append(f"the program did not end with 0 but with {status} (None: still runs)")
    # Only the quit asks over HTTP; a backend that was merely signalled ends by the signal.
    backend_status = exit_status(backend)
    if backend_status != 0:
        failures.append(f"the backend was not stopped by the quit's shutdown request: status "
                        f"{backend_status}")
    pid_file = os.path.join(env["ZELMORVIN_ROOT"], "run", f"zelmorvin-{WORKSPACE}.pid")
    if os.path.exists(pid_file):
        failures.append("the backend's PID file is left")


def check_close(program, backend, env, log_path, failures):
    if not wait_until(lambda: request_close(env, "Zelmorvin")):
        return failures.append("the main window did not appear, to close it")
    if not wait_for(log_path, "close request without a tray: quitting"):
        failures.append("the close request did not start the quit")
    expect_quit_ran(program, backend, env, failures)


def check_signal(program, backend, env, log_path, failures):
    program.send_signal(signal.SIGTERM)
    if not wait_for(log_path, "quit requested by a signal"):
        failures.append("SIGTERM did not start the quit")
    expect_quit_ran(program, backend, env, failures)


def check_second_signal(program, backend, env, log_path, failures):
    program.send_signal(signal.SIGTERM)
    # The backend answers the request and stays: the quit waits seconds for it to go.
    backend_log = os.path.join(os.path.dirname(log_path), "backend.log")
    if not wait_for(backend_log, "POST /api/shutdown"):
        return failures.append("the quit did not ask the backend to shut down")
    program.send_signal(signal.SIGTERM)
    status = exit_status(program)
    if status != -signal.SIGTERM:
        failures.append(f"the second SIGTERM did not end the program: status {status} "
                        f"(None: still runs)")


CHECKS = {"close": (check_close, {}),
          "signal": (check_signal, {}),
          "second-signal": (check_second_signal, {"FAKE_BACKEND_IGNORE_SHUTDOWN": "1",
                                                  "FAKE_BACKEND_IGNORE_TERM": "1"})}


def main():
    check, switches = CHECKS[CHECK]
    base, xvfb, env = desktop_session("zv-ways-out-")
    log_path = os.path.join(base, "program.log")
    open(log_path, "w").close()  # shown by `finish` whether or not the program started
    failures = []
    program = backend = None
    try:
        backend = start_recorded_backend(env, base, failures, **switches)
        if backend:
            with open(log_path, "w") as log:
                program = subprocess.Popen([PROGRAM], env=env, stdout=log, stderr=log)
            # Shown, so the quit signals are watched too (they are before any window is made).
            if not wait_for(log_path, "window main shown"):
                failures.append("the main window was not shown")
            else:
                check(program, backend, env, log_path, failures)
    finally:
        stop(program)
        if backend:
            backend.kill()
            backend.wait()
    return finish(f"ways out ({CHECK})", failures, log_path, xvfb, base)


if __name__ == "__main__":
    sys.exit(main())
