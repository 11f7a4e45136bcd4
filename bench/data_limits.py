#!/usr/bin/env python3
"""What the data root's limits and lists cost: the backup export and the data-root move refused
past the walk's 1,000,000-entry budget (time and peak memory of the refusal), a .env edit of n
and 4n keys and a listing of n and 4n workspaces (time, memory and their growth, which should be
about x4).

Run on demand (not in CI), after a build:
    bench/data_limits.py [BUILD_DIR] [ENTRIES] [KEYS] [WORKSPACES]
    (defaults: build/, 1000001, 50000, 5000; the 4n rows use 4x KEYS and WORKSPACES)
"""
import os
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build"))
    sizes = sys.argv[2:5]
    with tempfile.TemporaryDirectory(prefix="zv-bench-") as work:
        program = os.path.join(work, "data_limits")
        subprocess.run(
            ["c++", "-std=c++20", "-O2", "-I", os.path.join(ROOT, "src"),
             os.path.join(ROOT, "bench", "data_limits.cpp"),
             os.path.join(build, "src", "libzv_data.a"), os.path.join(build, "src", "libzv_core.a"),
             "-larchive", "-lcurl", "-pthread", "-o", program],
            check=True)
        print(f"cores {os.cpu_count()}, load average {os.getloadavg()[0]:.1f}")
        subprocess.run([program, *sizes], check=True)


if __name__ == "__main__":
    main()
