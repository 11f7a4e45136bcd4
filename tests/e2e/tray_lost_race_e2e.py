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
import subprocess
import sys

from desktop_checks import WATCHER, finish, registered_item, stop, tray_menu, wait_for
from xvfb import desktop_session

PROGRAM, PRELOAD = sys.argv[1], sys.argv[2]


def check(env, log_path, watch_path, processes, failures):
    with open(watch_path, "w") as watch_log:
        processes.append(subprocess.Popen(["/usr/bin/python3", WATCHER], stdout=watch_log,
                                          stderr=subprocess.STDOUT))
    if not wait_for(watch_path, "ready"):
        return failures.append("the stand-in tray watcher did not start")
    with open(log_path, "w") as log:
        processes.append(subprocess.Popen([PROGRAM, "--background"],
                                          env=dict(env, LD_PRELOAD=PRELOAD), stdout=log,
                                          stderr=log))
    if not wait_for(log_path, "G_IS_DBUS_CONNECTION (connection)"):
        return failures.append("the tray library did not lose its race (the preload did not work)")
    item = registered_item(watch_path)
    if not item:
        return failures.append("the tray icon did not register with the watcher")
    tray_menu(item, failures)
    if not wait_for(log_path, "making the icon again"):
        failures.append("the program did not say that it made the icon again")


def main():
    base, xvfb, env = desktop_session("zv-lost-race-")
    log_path = os.path.join(base, "program.log")
    failures = []
    processes = []
    try:
        check(env, log_path, os.path.join(base, "watcher.log"), processes, failures)
    finally:
        for process in reversed(processes):
            stop(process)
    return finish("tray after its library lost its bus race", failures, log_path, xvfb, base)


if __name__ == "__main__":
    sys.exit(main())
