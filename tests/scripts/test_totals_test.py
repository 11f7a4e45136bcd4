"""scripts/test-totals counts each runner from its own report of every test, fails the run when
the totals a runner printed disagree with that report, and judges an allowed skip by what the
test recorded when it skipped."""

import importlib.machinery
import importlib.util
import json
import os
import shutil
import subprocess
import sys
import tempfile
import textwrap
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
RUNNER = ROOT / "tests" / "tools" / "unittest_report.py"
ALLOWED = ROOT / "tests" / "allowed-skips.txt"


def load_totals():
    loader = importlib.machinery.SourceFileLoader("test_totals", str(ROOT / "scripts" / "test-totals"))
    spec = importlib.util.spec_from_loader("test_totals", loader)
    module = importlib.util.module_from_spec(spec)
    loader.exec_module(module)
    return module


totals = load_totals()

# A test module whose tests write to stderr what unittest itself writes.
NOISY = '''
import sys
import unittest


class Noisy(unittest.TestCase):
    def test_imitates_a_skip(self):
        sys.stderr.write("test_fake (test_noisy.Noisy.test_fake) ... skipped 'imitation'\\n")
        sys.stderr.write("Ran 9 tests in 0.001s\\n\\nOK (skipped=3)\\n")

    def test_skips_mid_line(self):
        sys.stderr.write("half a line, then ")
        self.skipTest("for real")

    def test_passes(self):
        print("ok")
'''

CTEST_XML = """<?xml version="1.0" encoding="UTF-8"?>
<testsuite name="(empty)" tests="4" failures="1" disabled="1" skipped="1">
  <testcase name="ok" status="run"><system-out>  3 - fake (Skipped)</system-out></testcase>
  <testcase name="skip" status="notrun"><skipped message="SKIP_RETURN_CODE=77"/></testcase>
  <testcase name="fail" status="fail"><failure message=""/></testcase>
  <testcase name="off" status="disabled"><system-out>Disabled</system-out></testcase>
</testsuite>
"""

CTEST_LOG = """3/4 Test #3: fail .............................***Failed    0.08 sec
The following tests did not run:
   9 - imitation (Skipped)

67% tests passed, 1 tests failed out of 3

Total Test time (real) =   0.31 sec

The following tests did not run:
\t  2 - skip (Skipped)
\t  4 - off (Disabled)

The following tests FAILED:
\t  3 - fail (Failed)
"""

VITEST_JSON = json.dumps({"testResults": [
    {"name": "web/src/a.test.ts", "status": "passed", "assertionResults": [
        {"fullName": "a works", "status": "passed"},
        {"fullName": "a later", "status": "skipped"},
        {"fullName": "a someday", "status": "todo"}]}]})

NODE_XML = """<?xml version="1.0" encoding="utf-8"?>
<testsuites>
  <testcase name="one" classname="test"/>
  <testsuite name="group" tests="2" failures="0" skipped="1">
    <testcase name="inner" classname="test"/>
    <testcase name="later" classname="test"><skipped type="skipped" message="why"/></testcase>
  </testsuite>
</testsuites>
"""

# The first line is a test's own output.
NODE_LOG = ("# skipped 0\n✔ one\nℹ tests 3\nℹ suites 1\nℹ pass 2\nℹ fail 0\nℹ cancelled 0\n"
            "ℹ skipped 1\nℹ todo 0\n")


class UnittestTotals(unittest.TestCase):
    def test_a_tests_own_output_changes_no_count(self):
        folder = Path(tempfile.mkdtemp(prefix="zv-totals-"))
        self.addCleanup(shutil.rmtree, folder, ignore_errors=True)
        (folder / "test_noisy.py").write_text(NOISY)
        report = folder / "report.json"
        log = subprocess.run([sys.executable, str(RUNNER), str(report), "-s", str(folder), "-t", str(folder)],
                             env=dict(os.environ, PYTHONUNBUFFERED="1"), stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT, text=True, timeout=120).stdout
        counted, problems = totals.unittest_totals(log, report.read_text())
        self.assertEqual(problems, [], log)
        self.assertEqual((counted.passed, counted.failed, counted.skipped),
                         (2, 0, ["test_noisy.Noisy.test_skips_mid_line"]), log)

    def test_a_verdict_that_disagrees_with_the_report_fails(self):
        report = {"ran": 3, "skipped": ["m.C.test_a"], "failed": ["m.C.test_b"]}
        cases = [
            ("agrees", "Ran 3 tests in 0.1s\n\nFAILED (failures=1, skipped=1)\n", report, False),
            ("expected failures are no failures",
             "Ran 3 tests in 0.1s\n\nFAILED (errors=1, skipped=1, expected failures=2)\n", report, False),
            ("a skip the verdict does not count", "Ran 3 tests in 0.1s\n\nFAILED (failures=1)\n", report, True),
            ("a skip the report does not hold", "Ran 3 tests in 0.1s\n\nFAILED (failures=1, skipped=2)\n",
             report, True),
            ("a failure the report does not hold", "Ran 3 tests in 0.1s\n\nFAILED (failures=2, skipped=1)\n",
             report, True),
            ("OK although a test failed", "Ran 3 tests in 0.1s\n\nOK (skipped=1)\n", report, True),
            ("another number of tests", "Ran 4 tests in 0.1s\n\nFAILED (failures=1, skipped=1)\n", report, True),
            ("no verdict", "Ran 3 tests in 0.1s\n", report, True),
            ("the last verdict counts", "OK\nRan 3 tests in 0.1s\n\nFAILED (failures=1, skipped=1)\n", report, False),
        ]
        for label, log, report, fails in cases:
            with self.subTest(label):
                _, problems = totals.unittest_totals(log, json.dumps(report))
                self.assertEqual(bool(problems), fails, problems)

    def test_a_missing_report_or_an_empty_run_fails(self):
        self.assertTrue(totals.unittest_totals("Ran 0 tests in 0.0s\n\nOK\n", "")[1])
        self.assertTrue(totals.unittest_totals("Ran 0 tests in 0.0s\n\nOK\n",
                                               json.dumps({"ran": 0, "skipped": [], "failed": []}))[1])


class OtherRunners(unittest.TestCase):
    def test_ctest_log_and_report_must_agree(self):
        counted, problems = totals.ctest_totals(CTEST_LOG, CTEST_XML)
        self.assertEqual(problems, [])
        self.assertEqual((counted.passed, counted.failed, counted.skipped), (1, 1, ["skip", "off"]))
        for label, log in [
            ("a skip missing from the log", CTEST_LOG.replace("\t  4 - off (Disabled)\n", "")),
            ("another failure count", CTEST_LOG.replace("1 tests failed out of 3", "0 tests failed out of 3")),
            ("no summary", CTEST_LOG.split("67%")[0]),
        ]:
            with self.subTest(label):
                self.assertTrue(totals.ctest_totals(log, CTEST_XML)[1])
        self.assertTrue(totals.ctest_totals(CTEST_LOG, "")[1], "no report")

    def test_vitest_log_and_report_must_agree(self):
        line = "      Tests  1 passed | 1 skipped | 1 todo (3)\n"
        counted, problems = totals.vitest_totals("Tests  9 passed (9)\n" + line, VITEST_JSON)
        self.assertEqual(problems, [])
        self.assertEqual((counted.passed, counted.failed, len(counted.skipped)), (1, 0, 2))
        for label, log in [("a skip the log does not count", "      Tests  1 passed | 1 todo (3)\n"),
                           ("another total", "      Tests  1 passed | 1 skipped | 1 todo (4)\n"),
                           ("no totals", "")]:
            with self.subTest(label):
                self.assertTrue(totals.vitest_totals(log, VITEST_JSON)[1])

    def test_node_log_and_report_must_agree(self):
        counted, problems = totals.node_totals(NODE_LOG, NODE_XML)
        self.assertEqual(problems, [])
        self.assertEqual((counted.passed, counted.failed, counted.skipped), (2, 0, ["group > later"]))
        for label, log in [("a skip the log does not count", NODE_LOG.replace("skipped 1", "skipped 0")),
                           ("another total", NODE_LOG.replace("tests 3", "tests 4")),
                           ("a failure the report does not hold", NODE_LOG.replace("fail 0", "fail 1")),
                           ("no totals", "")]:
            with self.subTest(label):
                self.assertTrue(totals.node_totals(log, NODE_XML)[1])
        failed = NODE_XML.replace('<testcase name="one" classname="test"/>',
                                  '<testcase name="one"><failure message="\x1b[31mred\x1b[0m"/></testcase>')
        counted, problems = totals.node_totals(NODE_LOG.replace("fail 0", "fail 1"), failed)
        self.assertEqual((counted.failed, problems), (1, []), "a failure message with control codes")


class AllowedSkips(unittest.TestCase):
    def setUp(self):
        self.records = Path(tempfile.mkdtemp(prefix="zv-skip-records-"))
        self.addCleanup(shutil.rmtree, self.records, ignore_errors=True)
        self.entries = totals.allowed_skips(ALLOWED)

    def test_the_first_run_skip_is_judged_by_the_load_it_recorded(self):
        busy = f"{2 * os.cpu_count() + 1}.50 1.00 1.00 1/100 200\n"
        name = "first_run_e2e_english"
        for label, record, allowed in [("recorded on a busy machine", busy, True),
                                       ("recorded on a quiet machine", "0.00 0.00 0.00 1/100 200\n", False),
                                       ("nothing recorded", None, False)]:
            with self.subTest(label):
                path = self.records / name
                if record is None:
                    path.unlink(missing_ok=True)
                else:
                    path.write_text(record)
                reason = totals.expected(self.entries, str(self.records), "ctest", name)
                self.assertEqual(bool(reason), allowed, reason)


class WholeRun(unittest.TestCase):
    def setUp(self):
        self.make_run()

    def make_run(self):
        """A work folder whose logs and reports agree."""
        self.work = Path(tempfile.mkdtemp(prefix="zv-totals-run-"))
        self.addCleanup(shutil.rmtree, self.work, ignore_errors=True)
        (self.work / "skip-records").mkdir()
        self.allowed = self.work / "allowed.txt"
        self.allowed.write_text(textwrap.dedent("""\
            ctest | skip | true | always
            ctest | off | true | always
            vitest | src/a.test.ts > * | true | always
            node | group > later | true | always
            """))
        for name, text in {
            "ctest.log": CTEST_LOG.replace("1 tests failed", "0 tests failed")
                                 .replace("\t  3 - fail (Failed)\n", ""),
            "ctest.xml": CTEST_XML.replace('status="fail"><failure message=""/>', 'status="run">'),
            "unittest.log": "test_a (m.C.test_a) ... ok\n\nRan 1 test in 0.001s\n\nOK\n",
            "unittest.json": json.dumps({"ran": 1, "skipped": [], "failed": []}),
            "web.log": "      Tests  1 passed | 1 skipped | 1 todo (3)\n" + NODE_LOG,
            "vitest.json": VITEST_JSON,
            "node.xml": NODE_XML,
        }.items():
            (self.work / name).write_text(text)

    def run_totals(self, status=0):
        result = subprocess.run([str(ROOT / "scripts" / "test-totals"), str(self.work), str(self.allowed),
                                 str(status)], capture_output=True, text=True, timeout=120)
        return result.returncode, result.stdout

    def test_a_run_whose_counts_agree_passes(self):
        code, out = self.run_totals()
        self.assertEqual(code, 0, out)
        self.assertIn("\n6 passed, 0 failed, 5 skipped\n", out)

    def test_a_green_run_lists_every_second_chance(self):
        code, out = self.run_totals()
        self.assertIn("second chances: 0\n", out)
        records = self.work / "retry-records"
        records.mkdir()
        (records / "window_chat a.B.test_x").write_text("window_chat a.B.test_x: the page crashed\n")
        (records / "window_shell c.D.test_y").write_text("window_shell c.D.test_y: lost again\n")
        code, out = self.run_totals()
        self.assertEqual(code, 0, out)
        self.assertIn("second chances: 2\n  ran again: window_chat a.B.test_x: the page crashed\n"
                      "  ran again: window_shell c.D.test_y: lost again\n", out)

    def test_a_disagreeing_runner_an_unexpected_skip_or_a_missing_report_fails(self):
        cases = [
            ("disagrees",
             lambda: (self.work / "unittest.log").write_text("Ran 1 test in 0.1s\n\nOK (skipped=1)\n"),
             "unittest: its verdict"),
            ("an unexpected skip", lambda: self.allowed.write_text("ctest | skip | true | always\n"),
             "ctest: off was skipped"),
            ("a missing report", lambda: (self.work / "node.xml").unlink(), "node: no report"),
        ]
        for label, change, problem in cases:
            with self.subTest(label):
                self.make_run()
                change()
                code, out = self.run_totals()
                self.assertEqual(code, 1, out)
                self.assertIn(problem, out)
        self.make_run()
        self.assertEqual(self.run_totals(status=1)[0], 1, "a runner failed")


if __name__ == "__main__":
    unittest.main()
