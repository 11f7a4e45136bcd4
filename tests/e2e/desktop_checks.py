"""Waits and checks the desktop end-to-end tests share: on files the run writes, and on the tray
item that registered with the stand-in panel watcher (tray_watcher.py). A wait given a budget
(seconds) ends with it; without one it has only the run's deadline: a busy machine makes the run
slower, never wrong, and a run that fails still reports before the test runner's time-out
(300 s)."""
import os
import re
import shutil
import signal
import subprocess
import sys
import time

RUN_DEADLINE = time.monotonic() + 270
WATCHER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "tray_watcher.py")
TRAY_LABELS = ["打开状态面板", "打开网页版", "显示窗口", "隐藏窗口", "退出（Quit）"]


def remaining():
    return max(RUN_DEADLINE - time.monotonic(), 1.0)


def wait_until(condition, budget=None):
    """Polls `condition` until it holds (True) or the budget, else the run's time, is up
    (False)."""
    deadline = RUN_DEADLINE if budget is None else time.monotonic() + budget
    while not condition():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.05)
    return True


def wait_for(path, text, count=1, budget=None):
    """Until `text` is in the file `count` times."""
    def found():
        with open(path, encoding="utf-8", errors="replace") as f:
            return f.read().count(text) >= count
    return wait_until(found, budget)


def gdbus(*args, env=None):
    """A call on the session bus (of `env`, else this process's)."""
    return subprocess.run(["gdbus", "call", "--session", *args], capture_output=True, text=True,
                          env=env, timeout=remaining()).stdout


def registered_item(path):
    """(bus name, object path) of the tray item the watcher, writing to `path`, saw register."""
    item = []

    def registered():
        with open(path, encoding="utf-8") as f:
            item[:] = [line.split()[1:3] for line in f if line.startswith("registered ")][:1]
        return bool(item)
    return item[0] if wait_until(registered) else None


def tray_menu(item, failures, env=None):
    """The menu ids by label of the registered tray item (bus name, object path), once its title
    and its menu's labels are checked; None when the menu is not the tray's."""
    name, path = item
    title = gdbus("-d", name, "-o", path, "-m", "org.freedesktop.DBus.Properties.Get",
                  "org.kde.StatusNotifierItem", "Title", env=env)
    if "'Zelmorvin'" not in title:
        failures.append(f"tray title: {title!r}")
    layout = gdbus("-d", name, "-o", path + "/Menu", "-m", "com.canonical.dbusmenu.GetLayout",
                   "0", "int32 -1", "@as []", env=env)
    items = {label: int(i) for i, label in
             re.findall(r"\((\d+), \{[^{}]*?'label': <'([^']*)'>", layout)}
    if list(items) != TRAY_LABELS:
        failures.append(f"tray menu: {layout!r}")
        return None
    return items


def stop(process):
    """Ends a program that still runs: TERM, then KILL after 5 s."""
    if process and process.poll() is None:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def finish(name, failures, log_path, xvfb, base):
    """Shows the program's log when something failed, tears down, prints the verdict."""
    if failures or os.environ.get("ZV_E2E_VERBOSE"):
        with open(log_path, encoding="utf-8", errors="replace") as f:
            sys.stderr.write(f.read())
    xvfb.terminate()
    xvfb.wait()
    shutil.rmtree(base, ignore_errors=True)
    for failure in failures:
        print("FAIL:", failure)
    if not failures:
        print(f"{name} end-to-end: ok")
    return 1 if failures else 0
