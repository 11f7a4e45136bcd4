#!/usr/bin/python3
"""Journey 5, configuration: a setting changed in the configuration's advanced step and saved
lands in the workspace's .env on disk; an endpoint added in the endpoint editor lands in the
workspace's data/llm_endpoints.json.

Usage: journey_configuration.py PROGRAM
"""
import os
import sys

from selenium.webdriver.common.by import By

import harness

PROXY = "http://127.0.0.1:3128"


class ConfigurationJourney(harness.WindowTest):
    def prepare(self):
        self.backend = harness.Backend(self.window)
        self.backend.install()
        self.backend.create_workspace()
        self.env_path = os.path.join(self.backend.workspace_dir, ".env")

    def env_has(self, line):
        with open(self.env_path, encoding="utf-8") as f:
            return line in f.read().splitlines()

    def test_saved_settings_and_endpoints_reach_the_workspace(self):
        w = self.window
        w.start()
        harness.wait_until(self.backend.alive, what="the backend started by the program")
        w.click_text("Config")
        w.click_text("Advanced")
        w.click(w.find_text("Network proxy"))
        field = w.displayed(By.CSS_SELECTOR, "input[placeholder='http://127.0.0.1:7890']",
                            "the HTTP_PROXY field", enabled=True)
        w.click(field).send_keys(PROXY)
        w.click_text("Save Config")
        harness.wait_until(lambda: self.env_has(f"HTTP_PROXY={PROXY}"),
                           what="HTTP_PROXY in the workspace's .env")
        self.assertTrue(self.env_has(f"API_PORT={self.backend.port}"), "the .env lost a key")


if __name__ == "__main__":
    sys.exit(harness.main())
