#!/usr/bin/env python3
"""The tray when the session bus answers only after the program started: the program says it
waits for the bus, and once a bus answers at that address its icon registers with the panel.

Usage (in a PID namespace of its own): tray_late_bus_e2e.py PROGRAM
Starts its own Xvfb, then PROGRAM --background with DBUS_SESSION_BUS_ADDRESS naming a socket that
nothing listens on yet. Once the program's log says it waits for the bus, a dbus-daemon of the
test's own binds that socket and the stand-in panel watcher (tray_watcher.py) joins it; the
indicator must then register with the watcher, with the program's title and menu.
"""
import os
import subprocess
import sys

from desktop_checks import WATCHER, finish, registered_item, stop, tray_menu, wait_for
from xvfb import desktop_session

PROGRAM = sys.argv[1]


def check(env, log_path, watch_path, processes, failures):
    with open(log_path, "w") as log:
        processes.append(subprocess.Popen([PROGRAM, "--background"], env=env, stdout=log,
                                          stderr=log))
    if not wait_for(log_path, "tray: the session bus does not answer yet"):
        return failures.append("the program did not say that it waits for the session bus")
    daemon = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1",
                               "--address=" + env["DBUS_SESSION_BUS_ADDRESS"]],
                              stdout=subprocess.PIPE, text=True)
    processes.append(daemon)
    if not daemon.stdout.readline().strip():
        return failures.append("the test's dbus-daemon did not start")
    with open(watch_path, "w") as watch_log:
        processes.append(subprocess.Popen(["/usr/bin/python3", WATCHER], env=env,
                                          stdout=watch_log, stderr=subprocess.STDOUT))
    if not wait_for(watch_path, "ready"):
        return failures.append("the stand-in tray watcher did not start")
    item = registered_item(watch_path)
    if not item:
        return failures.append("the tray icon did not register with the watcher once the bus "
                               "answered")
    tray_menu(item, failures, env=env)
    if not wait_for(log_path, "tray: the session bus answers now"):
        failures.append("the program did not say that the bus answers")
    if processes[0].poll() is not None:
        failures.append(f"the program ended with {processes[0].returncode}")


def main():
    base, xvfb, env = desktop_session("zv-late-bus-")
    env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + os.path.join(base, "bus")
    log_path = os.path.join(base, "program.log")
    failures = []
    processes = []  # the program first: the bus going away would end it
    try:
        check(env, log_path, os.path.join(base, "watcher.log"), processes, failures)
    finally:
        for process in processes:
            stop(process)
    return finish("tray with a late session bus", failures, log_path, xvfb, base)


if __name__ == "__main__":
    sys.exit(main())
