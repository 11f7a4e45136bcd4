#!/usr/bin/env python3
"""The ways out that do not pass through the tray, carried out by the real program on a desktop
with no tray at all (no panel's watcher on the session bus, no XEmbed tray), with a recorded
backend (tests/fixtures/fake_backend.py) for its quit to stop. One check per run:

close          a close request to the last window quits: the backend gets the shutdown request
               (the quit's stop; the exit clean-up only signals) and the program ends with 0.
signal         SIGTERM does the same.
second-signal  a second SIGTERM while the quit waits for a backend that stays ends the program
               at once, by that signal. The program is told to wait far longer for that backend
               than the test waits for anything, so only the second signal can end it in time.

Every wait has a budget of its own (below); a step that overruns it fails the check, naming the
step, so a failing run reports within about a minute.

Usage (under dbus-run-session, in a PID namespace of its own): ways_out_e2e.py PROGRAM CHECK
The quit's sweeps reach every backend-shaped process they can see: the namespace keeps the
test's own fake backend the only one.
"""
import json
import os
import selectors
import signal
import socket
import subprocess
import sys
import time

from close_window import request_close
from desktop_checks import finish, stop, wait_for, wait_until
from xvfb import desktop_session

PROGRAM, CHECK = sys.argv[1], sys.argv[2]
FAKE_BACKEND = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures",
                            "fake_backend.py")
WORKSPACE = "w1"
PORT_BUSY = 98

# Budgets of the steps, in seconds: each several times what the step takes on a loaded machine.
BACKEND_LISTENS = 20
WINDOW_SHOWN = 30
QUIT_BEGINS = 10
QUIT_ENDS = 20
BACKEND_ASKED = 10
BACKEND_GONE = 2
SECOND_SIGNAL_ENDS = 10
# How long the program's quit waits for a backend that accepted the shutdown request: past every
# budget above, so the quit still waits when the second signal comes, however late.
SHUTDOWN_GRACE_MS = 600_000


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def start_ticks(pid):
    """The process's start in clock ticks since boot, as the program records it."""
    with open(f"/proc/{pid}/stat", encoding="ascii") as f:
        stat = f.read()
    return int(stat[stat.rindex(")") + 2:].split()[19])


class Steps:
    """The check's failures; each wait is a step with its budget, and one that overruns it is
    reported by its name."""

    def __init__(self):
        self.failures = []

    def fail(self, text):
        self.failures.append(text)

    def done(self, name, budget, reached):
        if not reached:
            self.fail(f"step '{name}' timed out after {budget} s")
        return reached

    def wait(self, name, budget, condition):
        return self.done(name, budget, wait_until(condition, budget))

    def log_shows(self, name, budget, path, text):
        return self.done(name, budget, wait_for(path, text, budget=budget))

    def exit_status(self, name, budget, process):
        """The process's exit status once it ended within `budget`; None (and a failure naming
        the step) when it still runs."""
        try:
            return process.wait(timeout=budget)
        except subprocess.TimeoutExpired:
            self.fail(f"step '{name}' timed out after {budget} s: the process still runs")
            return None


def first_line(stream, budget):
    """The first line `stream` gives within `budget` seconds ("" at its end); None when none
    came."""
    with selectors.DefaultSelector() as selector:
        selector.register(stream, selectors.EVENT_READ)
        if not selector.select(budget):
            return None
    return stream.readline()


def start_recorded_backend(env, base, steps, **switches):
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
        line = first_line(backend.stdout, BACKEND_LISTENS)
        if line and line.startswith("fake backend listening on"):
            break
        status = None
        if line is None:
            steps.fail(f"step 'the fake backend listens' timed out after {BACKEND_LISTENS} s")
        else:
            status = steps.exit_status("the fake backend ends", BACKEND_LISTENS, backend)
        if status != PORT_BUSY:
            backend.kill()
            backend.wait()
            if status is not None:
                steps.fail(f"the fake backend did not start: status {status}")
            return None
    else:
        steps.fail("the fake backend found no free port")
        return None
    record = {"pid": backend.pid, "started_by": "desktop", "started_at": int(time.time()),
              "start_ticks": start_ticks(backend.pid)}
    with open(os.path.join(root, "run", f"zelmorvin-{WORKSPACE}.pid"), "w") as f:
        json.dump(record, f)
    return backend


def expect_quit_ran(program, backend, env, steps):
    """The program ends with 0, having stopped the backend through its shutdown request."""
    status = steps.exit_status("the quit ends the program", QUIT_ENDS, program)
    if status is None:
        return
    if status != 0:
        steps.fail(f"the program did not end with 0 but with {status}")
    # Only the quit asks over HTTP; a backend that was merely signalled ends by the signal. The
    # program ended after its stop, so the backend has already gone.
    backend_status = steps.exit_status("the backend has ended", BACKEND_GONE, backend)
    if backend_status is not None and backend_status != 0:
        steps.fail(f"the backend was not stopped by the quit's shutdown request: status "
                   f"{backend_status}")
    pid_file = os.path.join(env["ZELMORVIN_ROOT"], "run", f"zelmorvin-{WORKSPACE}.pid")
    if os.path.exists(pid_file):
        steps.fail("the backend's PID file is left")


def check_close(program, backend, env, log_path, steps):
    if not steps.wait("the main window is found, to close it", WINDOW_SHOWN,
                      lambda: request_close(env, "Zelmorvin")):
        return
    if steps.log_shows("the close request starts the quit", QUIT_BEGINS, log_path,
                       "close request without a tray: quitting"):
        expect_quit_ran(program, backend, env, steps)


def check_signal(program, backend, env, log_path, steps):
    program.send_signal(signal.SIGTERM)
    if steps.log_shows("SIGTERM starts the quit", QUIT_BEGINS, log_path,
                       "quit requested by a signal"):
        expect_quit_ran(program, backend, env, steps)


def check_second_signal(program, backend, env, log_path, steps):
    program.send_signal(signal.SIGTERM)
    # The backend answers the request and stays: the quit waits SHUTDOWN_GRACE_MS for it to go.
    backend_log = os.path.join(os.path.dirname(log_path), "backend.log")
    if not steps.log_shows("the quit asks the backend to shut down", BACKEND_ASKED, backend_log,
                           "POST /api/shutdown"):
        return
    program.send_signal(signal.SIGTERM)
    status = steps.exit_status("the second SIGTERM ends the program", SECOND_SIGNAL_ENDS, program)
    if status is not None and status != -signal.SIGTERM:
        steps.fail(f"the second SIGTERM did not end the program: it ended with {status}")


# (check, the fake backend's switches, the program's environment)
CHECKS = {"close": (check_close, {}, {}),
          "signal": (check_signal, {}, {}),
          "second-signal": (check_second_signal,
                            {"FAKE_BACKEND_IGNORE_SHUTDOWN": "1", "FAKE_BACKEND_IGNORE_TERM": "1"},
                            {"ZV_TEST_SHUTDOWN_GRACE_MS": str(SHUTDOWN_GRACE_MS)})}


def main():
    check, switches, program_env = CHECKS[CHECK]
    started = time.monotonic()
    base, xvfb, env = desktop_session("zv-ways-out-")
    log_path = os.path.join(base, "program.log")
    open(log_path, "w").close()  # shown by `finish` whether or not the program started
    steps = Steps()
    program = backend = None
    try:
        backend = start_recorded_backend(env, base, steps, **switches)
        if backend:
            with open(log_path, "w") as log:
                program = subprocess.Popen([PROGRAM], env=dict(env, **program_env), stdout=log,
                                           stderr=log)
            # Shown, so the quit signals are watched too (they are before any window is made).
            if steps.log_shows("the main window is shown", WINDOW_SHOWN, log_path,
                               "window main shown"):
                check(program, backend, env, log_path, steps)
    finally:
        stop(program)
        if backend:
            backend.kill()
            backend.wait()
    print(f"ways out ({CHECK}): {time.monotonic() - started:.1f} s", flush=True)
    return finish(f"ways out ({CHECK})", steps.failures, log_path, xvfb, base)


if __name__ == "__main__":
    sys.exit(main())
