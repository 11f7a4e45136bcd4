#!/usr/bin/env python3
"""Prints the longest tests of a scripts/test run, so a run that grows shows where: CTest's tests
(ctest.xml, JUnit) and Vitest's files (vitest.json), each with its seconds, longest first.

Usage: slowest.py WORK [COUNT]
WORK is scripts/test's folder of reports; a report that is missing or unreadable is named and
passed over: this list only informs, it never fails the run.
"""
import json
import os
import sys
import xml.etree.ElementTree as ET


def ctest_times(path):
    """(seconds, name) of each test case in a JUnit report."""
    return [(float(case.get("time") or 0), case.get("name") or "?")
            for case in ET.parse(path).getroot().iter("testcase")]


def vitest_times(path):
    """(seconds, file) of each test file in Vitest's JSON report."""
    with open(path, encoding="utf-8") as f:
        report = json.load(f)
    return [((result.get("endTime", 0) - result.get("startTime", 0)) / 1000,
             os.path.relpath(result["name"]) if result.get("name") else "?")
            for result in report.get("testResults", [])]


def main(argv):
    work, count = argv[1], int(argv[2]) if len(argv) > 2 else 12
    for title, name, read in (("CTest", "ctest.xml", ctest_times),
                              ("Vitest", "vitest.json", vitest_times)):
        path = os.path.join(work, name)
        try:
            times = sorted(read(path), reverse=True)
        except (OSError, ValueError, ET.ParseError, AttributeError, TypeError) as e:
            print(f"slowest: {title}: {path} unreadable ({e})")
            continue
        total = sum(seconds for seconds, _ in times)
        print(f"slowest: {title}, {len(times)} in {total:.0f} s together; the longest:")
        for seconds, what in times[:count]:
            print(f"  {seconds:8.1f} s  {what}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
