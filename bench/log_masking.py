#!/usr/bin/env python3
"""Secret masking of application log lines: milliseconds for a 1 MiB line of several shapes,
whole and through the stream masker, against a floor of copying the same line in the same run;
and the search for a log tail's start in a 128 MiB log against reading it.

Run on demand (not in CI), after a build:
    bench/log_masking.py [BUILD_DIR] [RUNS]   (BUILD_DIR defaults to build/, RUNS to 5)
"""
import os
import subprocess
import sys
import tempfile

from data_program import ROOT, build_data_program


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build"))
    runs = sys.argv[2] if len(sys.argv) > 2 else "5"
    with tempfile.TemporaryDirectory(prefix="zv-bench-") as work:
        program = build_data_program("log_masking", build, work)
        subprocess.run([program, runs], check=True)


if __name__ == "__main__":
    main()
