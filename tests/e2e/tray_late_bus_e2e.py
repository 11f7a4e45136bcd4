#!/usr/bin/env python3
"""The tray when the session bus answers only after the program started: the program says it
waits for the bus, and once a bus answers at that address its icon registers with the panel.

Usage (in a PID namespace of its own): tray_late_bus_e2e.py PROGRAM
Starts its own Xvfb, then PROGRAM --background with DBUS_SESSION_BUS_ADDRESS naming a socket that
nothing listens on yet. Once the program's log says it waits for the bus, a dbus-daemon of the
test's own binds that socket and the stand-in panel watcher (tray_watcher.py) joins it; the
indicator must then register with the watcher, with the program's title.
"""
import os
import shutil
import subprocess
import sys

from desktop_checks import WATCHER, registered_item, stop, tray_menu, wait_for
from xvfb import desktop_session

PROGRAM = sys.argv[1]


def main():
    base, xvfb, env = desktop_session("zv-late-bus-")
    socket = os.path.join(base, "bus")
    env["DBUS_SESSION_BUS_ADDRESS"] = f"unix:path={socket}"
    log_path = os.path.join(base, "program.log")
    watch_path = os.path.join(base, "watcher.log")
    failures = []
    program = daemon = watcher = None
    try:
        with open(log_path, "w") as log:
            program = subprocess.Popen([PROGRAM, "--background"], env=env, stdout=log, stderr=log)
        if not wait_for(log_path, "tray: the session bus does not answer yet"):
            failures.append("the program did not say that it waits for the session bus")
            return 1
        daemon = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1",
                                   "--address=" + env["DBUS_SESSION_BUS_ADDRESS"]],
                                  stdout=subprocess.PIPE, text=True)
        if not daemon.stdout.readline().strip():
            failures.append("the test's dbus-daemon did not start")
            return 1
        with open(watch_path, "w") as watch_log:
            watcher = subprocess.Popen(["/usr/bin/python3", WATCHER], env=env, stdout=watch_log,
                                       stderr=subprocess.STDOUT)
        if not wait_for(watch_path, "ready"):
            failures.append("the stand-in tray watcher did not start")
            return 1
        item = registered_item(watch_path)
        if not item:
            failures.append("the tray icon did not register with the watcher once the bus "
                            "answered")
            return 1
        tray_menu(item, failures, env=env)
        if not wait_for(log_path, "tray: the session bus answers now"):
            failures.append("the program did not say that the bus answers")
        if program.poll() is not None:
            failures.append(f"the program ended with {program.returncode}")
        return 1 if failures else 0
    finally:
        # The program first: the bus going away would end it.
        stop(program)
        for process in (watcher, daemon):
            if process:
                process.kill()
                process.wait()
        if failures:
            with open(log_path, encoding="utf-8", errors="replace") as f:
                sys.stderr.write(f.read())
        xvfb.terminate()
        xvfb.wait()
        shutil.rmtree(base, ignore_errors=True)
        for failure in failures:
            print("FAIL:", failure)
        if not failures:
            print("tray with a late session bus end-to-end: ok")


if __name__ == "__main__":
    sys.exit(main())
