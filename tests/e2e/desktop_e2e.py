#!/usr/bin/env python3
"""End-to-end run of the desktop program (with the placeholder page) on a virtual X display.

Usage (under dbus-run-session): desktop_e2e.py PROGRAM
Starts its own Xvfb on a display that Xvfb picks itself (-displayfd), so parallel runs never
race for a display number.

1. PROGRAM --background: the page loads from app:// and calls plugin:app|version,
   get_platform_info and zelmorvin_version (asynchronous) through the IPC channel; the window
   ends hidden and the screen shows nothing.
2. PROGRAM again: the second launch exits at once and the first shows its window; the page
   shows the answer (its title becomes "Zelmorvin - linux" once that frame is painted) and the
   screenshot has content.
3. The tray: with a stand-in panel watcher on the bus (tray_watcher.py) the indicator registers
   with title "Zelmorvin" and the five menu items; "hide" hides the window, the secondary
   activation brings it back, and "quit" ends the program with status 0 (the first instance runs
   in its own PID namespace, so the quit's sweeps reach nothing outside the test).
Before that, PROGRAM without a display must end with status 1 and a crash-log record, and
PROGRAM --clean-env venv cleans and ends with status 0.
The program's IPC trace (ZELMORVIN_IPC_TRACE=1) on standard error tells what happened.
"""
import os
import subprocess
import sys

from desktop_checks import (WATCHER, finish, gdbus, registered_item, remaining, stop, tray_menu,
                            wait_for, wait_until)
from xvfb import desktop_session

PROGRAM = sys.argv[1]


def screenshot_colours(path, env):
    """Distinct colours of the root window and the share of the most common one."""
    subprocess.run(["import", "-window", "root", "-depth", "8", path], env=env, check=True)
    with open(path, "rb") as f:
        data = f.read()
    # Binary PPM: "P6\n<w> <h>\n<max>\n" then RGB triples.
    fields = []
    pos = 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    pixels = data[pos + 1:]
    counts = {}
    for i in range(0, len(pixels) - 2, 3 * 7):  # every 7th pixel is plenty
        key = pixels[i:i + 3]
        counts[key] = counts.get(key, 0) + 1
    total = sum(counts.values())
    return len(counts), max(counts.values()) / total


def check_tray(item, first, log_path, failures):
    name, path = item
    items = tray_menu(item, failures)
    if items is None:
        return

    def click(label):
        gdbus("-d", name, "-o", path + "/Menu", "-m", "com.canonical.dbusmenu.Event",
              str(items[label]), "clicked", "<int32 0>", "0")

    click("隐藏窗口")
    if not wait_for(log_path, "window main hidden", count=2):
        failures.append("the tray's hide item did not hide the window")
    gdbus("-d", name, "-o", path, "-m", "org.kde.StatusNotifierItem.SecondaryActivate", "0", "0")
    if not wait_for(log_path, "window main shown", count=3):
        failures.append("the tray's secondary activation did not show the window")
    # The click on the icon runs the icon's own action (show, unminimise, focus), not the
    # status item's, although the indicator delivers it as that item's activation.
    with open(log_path, encoding="utf-8", errors="replace") as f:
        if f.read().count("tray icon activated") != 1:
            failures.append("the tray's secondary activation did not run the icon's action")
    click("退出（Quit）")
    try:
        status = first.wait(timeout=remaining())
        if status != 0:
            failures.append(f"quit from the tray ended the program with status {status}")
    except subprocess.TimeoutExpired:
        failures.append("quit from the tray did not end the program")


def main():
    base, xvfb, env = desktop_session("zv-e2e-")
    log_path = os.path.join(base, "first.log")
    failures = []
    first = None
    watcher = None
    try:
        # Without a display the application cannot be built: status 1 and a crash-log record.
        no_display = {k: v for k, v in env.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        headless = subprocess.run([PROGRAM], env=no_display, capture_output=True,
                                  timeout=remaining())
        crash_log = os.path.join(env["ZELMORVIN_ROOT"], "logs", "crash.log")
        if headless.returncode != 1 or not os.path.exists(crash_log) or \
                "build failed" not in open(crash_log).read():
            failures.append(f"start without a display: status {headless.returncode}, {headless.stderr!r}")

        # Maintenance mode cleans the virtual environment and ends with status 0, showing nothing.
        venv = os.path.join(env["ZELMORVIN_ROOT"], "venv")
        os.makedirs(os.path.join(venv, "bin"))
        clean = subprocess.run([PROGRAM, "--clean-env", "venv", "--background"], env=env,
                               capture_output=True, text=True, timeout=remaining())
        if clean.returncode != 0 or "Clean env: " not in clean.stderr or os.path.exists(venv) \
                or "window main shown" in clean.stderr:
            failures.append(f"--clean-env venv: status {clean.returncode}, {clean.stderr!r}")

        watch_path = os.path.join(base, "watcher.log")
        with open(watch_path, "w") as watch_log:
            watcher = subprocess.Popen(["/usr/bin/python3", WATCHER], stdout=watch_log,
                                       stderr=subprocess.STDOUT)
        if not wait_for(watch_path, "ready"):
            failures.append("the stand-in tray watcher did not start")
        # The tray's Quit runs the exit clean-up, which stops every backend-shaped process it can
        # see: only in a PID namespace of its own is that safe to try.
        launch = ["unshare", "--pid", "--fork", "--mount-proc", "--kill-child"]
        with open(log_path, "w") as log:
            probe = subprocess.run(launch + ["true"], capture_output=True, text=True)
            if probe.returncode != 0:
                failures.append(f"cannot give the program a PID namespace: {probe.stderr.strip()}")
                return finish("desktop", failures, log_path, xvfb, base)
            first = subprocess.Popen(launch + [PROGRAM, "--background"], env=env, stdout=log,
                                     stderr=log)

        if not wait_for(log_path, "window main hidden"):
            failures.append("--background did not hide the main window")
        # A plug-in command, a synchronous and an asynchronous command, answered in turn.
        for expected in ("[ipc] call main 1 plugin:app|version", "[ipc] reply main 1 ok",
                         "[ipc] call main 2 get_platform_info", "[ipc] reply main 2 ok",
                         "[ipc] call main 3 zelmorvin_version", "[ipc] reply main 3 "):
            if not wait_for(log_path, expected):
                failures.append(f"missing from the IPC trace: {expected}")
        # The X server unmaps the hidden window a moment after the program hid it.
        shot = os.path.join(base, "hidden.ppm")
        if not wait_until(lambda: screenshot_colours(shot, env)[1] >= 0.99):
            colours, _ = screenshot_colours(shot, env)
            failures.append(f"the screen is not empty while hidden ({colours} colours)")

        second = subprocess.run([PROGRAM], env=env, capture_output=True, timeout=remaining())
        if second.returncode != 0:
            failures.append(f"the second launch exited with {second.returncode}: {second.stderr!r}")
        # Shown once at creation (before the start-up hook hid it), and now again.
        if not wait_for(log_path, "window main shown", count=2):
            failures.append("the second launch did not show the first instance's window")
        # The page sets this title once the frame with the answer has been painted.
        if not wait_for(log_path, "[ipc] page-title main Zelmorvin - linux"):
            failures.append("the page did not show the answer of get_platform_info")
        # Painted a moment after the page set its title.
        shot = os.path.join(base, "shown.ppm")

        def painted():
            colours, dominant = screenshot_colours(shot, env)
            return colours >= 8 and dominant < 0.95
        if not wait_until(painted):
            colours, dominant = screenshot_colours(shot, env)
            failures.append(f"the window looks blank ({colours} colours, {dominant:.0%} one colour)")
        if first.poll() is not None:
            failures.append(f"the first instance ended with {first.returncode}")
        item = registered_item(watch_path)
        if not item:
            failures.append("the tray icon did not register with the watcher")
        else:
            check_tray(item, first, log_path, failures)
    finally:
        if watcher:
            watcher.kill()
            watcher.wait()
        stop(first)
    return finish("desktop", failures, log_path, xvfb, base)


if __name__ == "__main__":
    sys.exit(main())
