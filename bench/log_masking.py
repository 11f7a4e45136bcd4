#!/usr/bin/env python3
"""Secret masking of application log lines: milliseconds for a 1 MiB line of several shapes,
against a floor of copying the same line in the same run.

Run on demand (not in CI), after a build:
    bench/log_masking.py [BUILD_DIR] [RUNS]   (BUILD_DIR defaults to build/, RUNS to 5)
"""
import os
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build"))
    runs = sys.argv[2] if len(sys.argv) > 2 else "5"
    with tempfile.TemporaryDirectory(prefix="zv-bench-") as work:
        program = os.path.join(work, "log_masking")
        subprocess.run(
            ["c++", "-std=c++20", "-O2", "-I", os.path.join(ROOT, "src"),
             os.path.join(ROOT, "bench", "log_masking.cpp"),
             os.path.join(build, "src", "libzv_data.a"), os.path.join(build, "src", "libzv_core.a"),
             "-larchive", "-lcurl", "-pthread", "-o", program],
            check=True)
        subprocess.run([program, runs], check=True)


if __name__ == "__main__":
    main()
