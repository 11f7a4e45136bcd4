#!/usr/bin/env python3
"""Runs a test program on a private X display, in the session one program run gets (its own
home, data root and runtime folder: see xvfb.desktop_session), and ends with its status.

Usage (under dbus-run-session): on_display.py PROGRAM [ARGS...]
"""
import shutil
import subprocess
import sys

from xvfb import desktop_session


def main():
    base, xvfb, env = desktop_session("zv-on-display-", GDK_BACKEND="x11")
    try:
        return subprocess.run(sys.argv[1:], env=env).returncode
    finally:
        xvfb.terminate()
        xvfb.wait()
        shutil.rmtree(base, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
