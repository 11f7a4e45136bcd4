#!/usr/bin/python3
"""Which failed window test gets a second chance: only one whose failure was the WebDriver
session that the page's crash ended, and never one that crashes the page on purpose.

No window is started: a stand-in window answers with the log and the session state of each case.
"""
import unittest

from selenium.common.exceptions import (InvalidSessionIdException, TimeoutException,
                                        WebDriverException)

import harness

CRASHED = "window: the web process of window main crashed; reloading\n"


class StandInWindow(harness.Window):
    def __init__(self, log, session_answers):
        self.log, self.answers = log, session_answers

    def report_failure(self):
        return self.log

    def session_answers(self):
        return self.answers

    def cleanup(self):
        pass

    def stop(self):
        pass


def failing(error, on_purpose=False):
    """A test method that fails with `error`."""
    def test(self):
        raise error
    return harness.crashes_the_page(test) if on_purpose else test


class SecondChance(unittest.TestCase):
    def run_case(self, error, log, session_answers=False, on_purpose=False):
        """Runs a window test that fails with `error`; whether it was given a second chance."""

        class Case(harness.WindowTest):
            def setUp(self):
                self.window = StandInWindow(log, session_answers)

            test_it = failing(error, on_purpose)

        harness.LOST_PAGE.clear()
        result = unittest.TestResult()
        Case("test_it").run(result)
        self.assertEqual(len(result.failures + result.errors), 1)
        return harness.LOST_PAGE.get(Case("test_it").id())

    def test_only_the_session_lost_with_the_page_runs_again(self):
        lost = InvalidSessionIdException("invalid session id")
        cases = [
            ("the session ended by the crash", lost, CRASHED, False, False, True),
            ("a WebDriver error of a session that still answers", WebDriverException("no such element"),
             CRASHED, True, False, False),
            ("an assertion in a run that logged a crash", AssertionError("wrong text"), CRASHED, False,
             False, False),
            ("a wait that timed out in a run that logged a crash", TimeoutException("timed out"),
             CRASHED, False, False, False),
            ("a lost session without a crash", lost, "window main shown\n", False, False, False),
            ("the test that crashes the page itself", lost, CRASHED, False, True, False),
        ]
        for label, error, log, answers, on_purpose, again in cases:
            with self.subTest(label):
                cause = self.run_case(error, log, answers, on_purpose)
                self.assertEqual(bool(cause), again, cause)
                if again:
                    self.assertIn("invalid session id", cause)


if __name__ == "__main__":
    unittest.main(verbosity=2)
