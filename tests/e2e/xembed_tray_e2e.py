"""The tray on a desktop whose panel has only an XEmbed tray (no StatusNotifier host): the
program's icon docks into the panel without a GDK critical, a click on it shows the window, and
with the icon docked a close request hides the window (the program lives on: the next click
shows it again).

Usage (under dbus-run-session, in a PID namespace of its own): xembed_tray_e2e.py PROGRAM
Starts its own Xvfb and a stand-in panel (trayer), then PROGRAM --background; waits for the icon
to dock, clicks it and waits for the window to show. The click is handled after every X event
the program received before it, the icon's own mapping included, so by then any complaint about
docking is in the program's output.
"""
import os
import re
import shutil
import subprocess
import sys
import time

from close_window import request_close
from xvfb import desktop_session

PROGRAM = sys.argv[1]
DEADLINE = time.monotonic() + 150
# A window line of `xwininfo -root -tree`: id, name, size, absolute position.
WINDOW_LINE = re.compile(r'^\s*0x[0-9a-f]+ "([^"]*)".*?\s(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+)')


def wait_until(condition):
    """Polls `condition` until it returns something true, or None when the run's time is up."""
    while True:
        value = condition()
        if value or time.monotonic() > DEADLINE:
            return value
        time.sleep(0.05)


def log_count(path, text):
    with open(path, encoding="utf-8", errors="replace") as f:
        return f.read().count(text)


def docked_icon(env):
    """The centre of the program's icon in the panel: a small window named after the program."""
    tree = subprocess.run(["xwininfo", "-root", "-tree"], env=env, capture_output=True,
                          text=True).stdout
    for line in tree.splitlines():
        match = WINDOW_LINE.match(line)
        if match and match[1].startswith("Zelmorvin"):
            width, height, x, y = (int(v) for v in match.groups()[1:])
            if 0 < width <= 64 and 0 < height <= 64 and x >= 0 and y >= 0:
                return x + width // 2, y + height // 2
    return None


def main():
    base, xvfb, env = desktop_session("zv-xembed-", GDK_BACKEND="x11")
    log_path = os.path.join(base, "program.log")
    failures = []
    panel = program = None
    try:
        panel = subprocess.Popen(["trayer"], env=env, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
        with open(log_path, "w") as log:
            program = subprocess.Popen([PROGRAM, "--background"], env=env, stdout=log, stderr=log)
        # Started hidden: the window is shown once at creation and hidden by the start-up.
        if not wait_until(lambda: log_count(log_path, "window main hidden")):
            failures.append("--background did not hide the main window")
        icon = wait_until(lambda: docked_icon(env))
        if not icon:
            failures.append("the tray icon did not dock into the panel")
        else:
            def click_shows():
                shown = log_count(log_path, "window main shown")
                subprocess.run(["xdotool", "mousemove", str(icon[0]), str(icon[1]), "click", "1"],
                               env=env, check=True)
                return wait_until(lambda: log_count(log_path, "window main shown") > shown)

            if not click_shows():
                failures.append("a click on the docked icon did not show the window")
            hidden = log_count(log_path, "window main hidden")
            if not wait_until(lambda: request_close(env, "Zelmorvin")) or \
                    not wait_until(lambda: log_count(log_path, "window main hidden") > hidden):
                failures.append("a close request did not hide the window")
            elif not click_shows():
                failures.append("after a close request the docked icon did not show the window")
        if log_count(log_path, "Gdk-CRITICAL"):
            failures.append("GDK reported a critical")
    finally:
        # Killed outright: a hidden program ends only through its tray's Quit.
        for process in (program, panel):
            if process:
                process.kill()
                process.wait()
        xvfb.terminate()
        xvfb.wait()
    if failures:
        print("\n".join(failures), file=sys.stderr)
        with open(log_path, encoding="utf-8", errors="replace") as f:
            print(f.read()[-20000:], file=sys.stderr)
        return 1
    shutil.rmtree(base, ignore_errors=True)
    print("xembed tray: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
