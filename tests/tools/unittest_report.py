#!/usr/bin/env python3
"""Runs `python3 -m unittest discover -v ARGS...` with its usual log and verdict, and writes what
the run's result object holds to REPORT (JSON): how many tests ran and the ids of those that were
skipped or failed. A test's own output can garble the log; it cannot reach the result object.

Usage: unittest_report.py REPORT [discover arguments]
"""
import json
import sys
import unittest


def main():
    report, args = sys.argv[1], sys.argv[2:]
    result = unittest.main(module=None, argv=["unittest", "discover", "-v", *args], exit=False).result
    failed = [test for test, _ in result.failures + result.errors] + result.unexpectedSuccesses
    with open(report, "w", encoding="utf-8") as f:
        json.dump({"ran": result.testsRun,
                   "skipped": [test.id() for test, _ in result.skipped],
                   "failed": [test.id() for test in failed]}, f)
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
