#!/usr/bin/python3
"""Journey 1, first launch on a fresh data root: the onboarding shows; welcome, agreement (the
phrase typed), endpoints and channels skipped, the command-line step, then the progress page,
where the program's own venv creation and pip installation put the backend (the fixture
package, from a local package index the test points pip at) into the data root; the closing
page leads to the main view with the service running.

Usage: journey_first_launch.py PROGRAM
"""
import glob
import os
import sys

from selenium.webdriver.common.by import By

import harness


class FirstLaunchJourney(harness.WindowTest):
    def prepare(self):
        w = self.window
        packages = harness.build_package_index(os.path.join(w.base, "index"))
        # The shipped runtime the program makes the venv with: the distribution's Python.
        internal = os.path.join(w.base, "server", "_internal")
        os.makedirs(internal)
        os.symlink(harness.SYSTEM_PYTHON, os.path.join(internal, "python3"))
        w.env.update({"ZELMORVIN_BUNDLED_SERVER_DIR": os.path.dirname(internal),
                      # pip's own settings: the local folder instead of any index.
                      "PIP_NO_INDEX": "1", "PIP_FIND_LINKS": packages,
                      "PIP_DISABLE_PIP_VERSION_CHECK": "1"})
        self.backend = harness.Backend(w)

    def test_onboarding_installs_and_starts_the_backend(self):
        w, backend = self.window, self.backend
        w.start()
        w.find_text("Welcome to Zelmorvin")
        w.click_text("Get started")
        phrase = w.displayed(By.CSS_SELECTOR, "input[placeholder='Type \"I ACKNOWLEDGE\"']",
                             "the agreement's confirmation field", enabled=True)
        w.click(phrase).send_keys("I ACKNOWLEDGE")
        w.click_text("Agree and continue")
        w.find_text("Configure AI models")
        w.click_text("Skip for now")
        w.find_text("Messaging channels")
        w.click_text("Next")  # nothing to fill in: this step only tells
        w.find_text("Command line and system options")
        w.click_text("Start installation")
        # Each stage of the installation is waited for on its own, so one that never ends fails
        # here, naming itself, with the screenshot and log.
        venv = os.path.join(w.root, "venv")
        harness.wait_until(lambda: os.path.exists(os.path.join(venv, "bin", "python")),
                           what="the program to create the venv")
        harness.wait_until(
            lambda: glob.glob(os.path.join(venv, "lib", "python3*", "site-packages", "zelmorvin",
                                           "main.py")),
            what="pip to install the backend into the venv")
        w.find_text("All set")
        w.click_text("Enter the app")
        harness.wait_until(backend.alive, what="the installed backend to answer")
        w.find_text("Running")


if __name__ == "__main__":
    sys.exit(harness.main())
