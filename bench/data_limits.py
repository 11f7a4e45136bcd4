#!/usr/bin/env python3
"""What the data root's limits and lists cost: the backup export and the data-root move refused
past the walk's 1,000,000-entry budget (time and peak memory of the refusal), the move's other
refusals with that tree in place (ZELMORVIN_ROOT, a backend or pip running, writers holding the
root: each should cost next to nothing, the last its short wait), a .env edit of n and 4n keys,
a listing of n and 4n workspaces, and the parse of JSON documents of n and 4n keys (200,000 and
800,000 by default: one object, one checked for repeated keys, a list of objects, objects nested
500 deep) (time, memory and their growth, which should be about x4).

Run on demand (not in CI), after a build:
    bench/data_limits.py [BUILD_DIR] [ENTRIES] [KEYS] [WORKSPACES] [JSON_KEYS]
    (defaults: build/, 1000001, 50000, 5000, 200000; the 4n rows use 4x KEYS, WORKSPACES and
    JSON_KEYS)
"""
import os
import subprocess
import sys
import tempfile

from data_program import ROOT, build_data_program


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build"))
    sizes = sys.argv[2:6]
    with tempfile.TemporaryDirectory(prefix="zv-bench-") as work:
        program = build_data_program("data_limits", build, work, ("runtime", "data", "core"))
        print(f"cores {os.cpu_count()}, load average {os.getloadavg()[0]:.1f}")
        subprocess.run([program, *sizes], check=True)


if __name__ == "__main__":
    main()
