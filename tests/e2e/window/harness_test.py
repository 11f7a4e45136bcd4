#!/usr/bin/python3
"""Which failed window test gets a second chance: only one that failed after the page's web
process ended and the program reloaded the page (whether the WebDriver session ended with it or
the reloaded page had lost the test's place), and never one that crashes the page on purpose.

No window is started: a stand-in window answers with the log and the session state of each case.
"""
import unittest

from selenium.common.exceptions import (InvalidSessionIdException, NoSuchElementException,
                                        StaleElementReferenceException, TimeoutException)

import harness

SHOWN = "window main shown\n"
CRASHED = SHOWN + "window: the web process of window main crashed; reloading\n"
OVER_MEMORY = "window: the web process of window main exceeded its memory limit; reloading\n"
POPUP_ENDED = ("window: the web process of window org-editor-popup was ended by the program; "
               "reloading\n")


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

    def test_only_a_failure_after_the_page_was_reloaded_runs_again(self):
        lost = InvalidSessionIdException("invalid session id")
        timed_out = TimeoutException("timed out waiting for the next step")
        missing = NoSuchElementException("no such element: the 下一步 button")
        stale = StaleElementReferenceException("stale element reference")
        waited = AssertionError("timed out waiting for the backend to answer")
        wrong = AssertionError("wrong text")
        # label, error, log, the session answers, crashes the page on purpose, runs again
        cases = [
            ("the session ended with the page", lost, CRASHED, False, False, True),
            ("a wait of the reloaded page timed out", timed_out, CRASHED, True, False, True),
            ("an element the reloaded page lacks", missing, CRASHED, True, False, True),
            ("an element of the page before the reload", stale, CRASHED, True, False, True),
            ("a harness wait after the reload", waited, CRASHED, True, False, True),
            ("an assertion on the reloaded page", wrong, CRASHED, True, False, True),
            ("a page over its memory limit", timed_out, OVER_MEMORY, True, False, True),
            ("the popup's page ended by the program", missing, POPUP_ENDED, True, False, True),
            ("a lost session without a reload", lost, SHOWN, False, False, False),
            ("a wait that timed out without a reload", timed_out, SHOWN, True, False, False),
            ("an element missing without a reload", missing, SHOWN, True, False, False),
            ("an assertion without a reload", wrong, "", True, False, False),
            ("a crash named without the program's reload", lost,
             "console: the web process of window main crashed\n", False, False, False),
            ("the test that crashes the page itself", lost, CRASHED, False, True, False),
            ("the test that crashes the page, its wait", timed_out, CRASHED, True, True, False),
        ]
        for label, error, log, answers, on_purpose, again in cases:
            with self.subTest(label):
                cause = self.run_case(error, log, answers, on_purpose)
                self.assertEqual(bool(cause), again, cause)
                if again:
                    window = "org-editor-popup" if log is POPUP_ENDED else "main"
                    self.assertIn(f"the web process of window {window} ", cause)
                    self.assertIn(str(error).strip().splitlines()[0], cause)
                    what = "the WebDriver session" if error is lost else "where the test was"
                    self.assertIn(what, cause)


if __name__ == "__main__":
    unittest.main(verbosity=2)
