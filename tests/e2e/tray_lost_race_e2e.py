#!/usr/bin/env python3
"""The tray when its library loses the race between its own two requests for the session bus, as
it did on a loaded machine: it learns of the panel's watcher before its connection has arrived,
asks for the watcher's proxy without one (GIO's critical "G_IS_DBUS_CONNECTION (connection)") and
would never register its icon. The program sees the watcher on the bus and no icon at it, makes
the icon again, and that one registers.

Usage (under dbus-run-session, in a PID namespace of its own): tray_lost_race_e2e.py PROGRAM PRELOAD
PRELOAD (tray_bus_race.c) makes the program's tray library lose that race.
"""
import os
import shutil
import subprocess
import sys

from desktop_checks import WATCHER, registered_item, stop, tray_menu, wait_for
from xvfb import desktop_session

PROGRAM, PRELOAD = sys.argv[1], sys.argv[2]


def main():
    base, xvfb, env = desktop_session("zv-lost-race-")
    log_path = os.path.join(base, "program.log")
    watch_path = os.path.join(base, "watcher.log")
    failures = []
    program = watcher = None
    try:
        with open(watch_path, "w") as watch_log:
            watcher = subprocess.Popen(["/usr/bin/python3", WATCHER], stdout=watch_log,
                                       stderr=subprocess.STDOUT)
        if not wait_for(watch_path, "ready"):
            failures.append("the stand-in tray watcher did not start")
            return 1
        with open(log_path, "w") as log:
            program = subprocess.Popen([PROGRAM, "--background"], env=dict(env, LD_PRELOAD=PRELOAD),
                                       stdout=log, stderr=log)
        if not wait_for(log_path, "G_IS_DBUS_CONNECTION (connection)"):
            failures.append("the tray library did not lose its race (the preload did not work)")
            return 1
        item = registered_item(watch_path)
        if not item:
            failures.append("the tray icon did not register with the watcher")
            return 1
        tray_menu(item, failures)
        if not wait_for(log_path, "making the icon again"):
            failures.append("the program did not say that it made the icon again")
        return 1 if failures else 0
    finally:
        stop(program)
        if watcher:
            watcher.kill()
            watcher.wait()
        if failures:
            with open(log_path, encoding="utf-8", errors="replace") as f:
                sys.stderr.write(f.read())
        xvfb.terminate()
        xvfb.wait()
        shutil.rmtree(base, ignore_errors=True)
        for failure in failures:
            print("FAIL:", failure)
        if not failures:
            print("tray after its library lost its bus race end-to-end: ok")


if __name__ == "__main__":
    sys.exit(main())
