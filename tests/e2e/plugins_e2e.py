#!/usr/bin/env python3
"""End-to-end check of the plug-in layer in a real web view on a virtual X display.

Usage (under dbus-run-session): plugins_e2e.py PROGRAM
PROGRAM shows tests/fixtures/plugin_page: its inline script runs under the content security
policy (its hash is listed) while an inline handler attribute does not, plays the metadata of a
sound file and shows a local picture from a hidden folder with spaces and
non-ASCII characters in its path through asset://, tries to fetch it (connect-src refuses),
calls a refused and a granted window command, opens the organisation editor's popup (which
calls a plug-in command of its own), lists the windows and restarts the application once
through the process plug-in. The page reports in its title, which the IPC trace prints.
"""
import json
import os
import signal
import struct
import subprocess
import sys
import wave
import zlib

import proc_table
from desktop_checks import finish, stop, wait_for, wait_until
from xvfb import desktop_session

PROGRAM = sys.argv[1]


def png(width, height):
    """A plain RGB picture."""
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))
    rows = b"".join(b"\x00" + b"\x20\x80\xe0" * width for _ in range(height))
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows))
            + chunk(b"IEND", b""))


def live_web_processes(root):
    """Pids of WebKit's helper processes of this test's data root that still run (no zombies)."""
    return {p.pid for p in proc_table.of_root(root)
            if p.name.startswith("WebKit") and p.state != "Z"}


def zombie_children(pid):
    return [p.pid for p in proc_table.processes() if p.state == "Z" and p.parent == pid]


def main():
    base, xvfb, env = desktop_session("zv-e2e-plugins-")
    root = env["ZELMORVIN_ROOT"]
    picture_dir = os.path.join(root, ".hidden folder")
    os.makedirs(picture_dir)
    with open(os.path.join(picture_dir, "图片 1.png"), "wb") as f:
        f.write(png(7, 5))
    with wave.open(os.path.join(picture_dir, "tone.wav"), "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(8000)
        w.writeframes(b"\x00\x10\x00\xf0" * 8000)  # two seconds
    log_path = os.path.join(base, "program.log")
    failures = []
    program = None
    try:
        with open(log_path, "w") as log:
            program = subprocess.Popen([PROGRAM], env=env, stdout=log, stderr=log)
        marker = "[ipc] page-title main results "
        found = wait_for(log_path, marker)
        first_run = live_web_processes(root)
        # The page restarts once it can show this picture.
        with open(os.path.join(picture_dir, "restart.png"), "wb") as f:
            f.write(png(1, 1))
        if not found:
            failures.append("the page did not report its results")
        else:
            with open(log_path, encoding="utf-8") as f:
                line = next(l for l in f if marker in l)
            results = json.loads(line.split(marker, 1)[1])
            # The policy is enforced: the inline handler attribute and the fetch were refused.
            results["violations"] = sorted(results.get("violations", []))
            expected = {"violations": ["connect-src", "script-src-attr"], "audio": "2.0", "image": "7x5",
                        "fetch": "blocked", "set_title": "refused",
                        "set_theme": "ok", "popup": "ok", "windows": ["main", "org-editor-popup"]}
            if results != expected:
                failures.append(f"results {results}, expected {expected}")
        if not wait_for(log_path, "[ipc] page-title org-editor-popup popup ok 1.27.5"):
            failures.append("the popup did not call its plug-in command")
        with open(log_path, encoding="utf-8", errors="replace") as f:
            if "inline handler ran" in f.read():
                failures.append("an inline handler attribute ran")
        if not wait_for(log_path, "plugin:window|set_title not allowed"):
            failures.append("the refusal of set_title is not in the trace")
        # The page then restarts the application through the process plug-in: the same process
        # runs the exit clean-up and executes the program again, which shows the page anew.
        if not wait_for(log_path, "plugin:process|restart"):
            failures.append("the page did not ask for a restart")
        elif not wait_for(log_path, marker, count=2):
            failures.append("the program did not come back after the restart")
        elif not first_run or not wait_until(lambda: not first_run & live_web_processes(root)):
            failures.append(f"web processes of the first run outlived it: {first_run}")
        elif not wait_until(lambda: not zombie_children(program.pid)):
            failures.append(f"zombies left by the first run: {zombie_children(program.pid)}")
        if program.poll() is not None:
            failures.append(f"the program ended with {program.returncode}")
    finally:
        stop(program)
    return finish("plug-in", failures, log_path, xvfb, base)


if __name__ == "__main__":
    sys.exit(main())
