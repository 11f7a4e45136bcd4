#!/usr/bin/python3
"""The harness itself: a WebDriver session opens on the real front end in the program's window,
and ending the session ends the program cleanly.

Usage: session_test.py PROGRAM
"""
import sys

import harness


class SessionTest(harness.WindowTest):
    def test_session_drives_the_real_front_end(self):
        w = self.window
        driver = w.start()
        self.assertEqual(driver.capabilities.get("browserName"), harness.BROWSER_NAME)
        # A fresh data root: the page shows the onboarding's welcome.
        w.find_text("Welcome to Zelmorvin")
        self.assertTrue(driver.current_url.startswith("app://localhost/"), driver.current_url)
        w.quit_session()
        self.assertEqual(w.wait_exit_status(), 0)


if __name__ == "__main__":
    sys.exit(harness.main())
