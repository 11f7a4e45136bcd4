#!/usr/bin/python3
"""Journey 5, configuration: a setting changed in the configuration's advanced step and saved
is sent to the running backend as that one .env entry; an endpoint added in the endpoint editor
is sent with its model, provider and key. While the backend runs, the backend writes the files,
so what is judged is what the page sent; when the backend refuses the settings, the program
writes them into the workspace's .env itself, and that file is judged.

Usage: journey_configuration.py PROGRAM
"""
import os
import sys

from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

import harness

PROXY = "http://127.0.0.1:3128"
OTHER_PROXY = "http://127.0.0.1:8118"
MODEL = "gpt-4.1-journey"


class ConfigurationJourney(harness.WindowTest):
    def prepare(self):
        self.backend = harness.Backend(self.window)
        self.backend.install()
        self.backend.create_workspace()

    def env_has(self, line):
        with open(os.path.join(self.backend.workspace_dir, ".env"), encoding="utf-8") as f:
            return line in f.read().splitlines()

    def sent(self, method, path, what):
        return self.backend.wait_request(lambda r: r["method"] == method and r["path"] == path,
                                         what)["body"]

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
        env = self.sent("POST", "/api/config/env", "the saved settings")
        self.assertEqual(env["entries"].get("HTTP_PROXY"), PROXY)
        w.toast_passes("Advanced config saved")
        # The step's own keys only: nothing else the .env holds is touched.
        self.assertNotIn("API_PORT", env["entries"])
        self.assertNotIn("API_PORT", env.get("delete_keys", []))

        # The backend refuses the next save: the program writes the .env in its place.
        self.backend.call("POST", "/__fixture/switch", {"fail": {"POST /api/config/env": 500}})
        w.click(field).send_keys(Keys.CONTROL, "a")
        field.send_keys(OTHER_PROXY)
        w.click_text("Save Config")
        harness.wait_until(lambda: self.env_has(f"HTTP_PROXY={OTHER_PROXY}"),
                           what="the program to write HTTP_PROXY into the workspace's .env")
        self.assertTrue(self.env_has(f"API_PORT={self.backend.port}"), "the .env lost a key")
        w.toast_passes("Advanced config saved")
        self.backend.call("POST", "/__fixture/switch", {"fail": {}})

        w.click_text("LLM Endpoints")
        w.click(w.displayed(By.CSS_SELECTOR, "button[aria-label='LLM Endpoints Add endpoint']",
                            "the main list's add button", enabled=True))
        dialog = w.css("[data-testid='add-endpoint-dialog']")
        w.click(dialog.find_element(By.CSS_SELECTOR, "input[aria-label='API Key']")).send_keys(
            "sk-journey")
        w.click(dialog.find_element(By.CSS_SELECTOR, "input[aria-label='Model']")).send_keys(MODEL)
        add = w.displayed(By.XPATH, "//*[@data-testid='add-endpoint-dialog']"
                          "//button[normalize-space(.)='Add endpoint']", "the dialog's add button",
                          enabled=True)
        w.click(add)
        saved = self.sent("POST", "/api/config/save-endpoint", "the new endpoint")
        self.assertEqual(saved["endpoint"].get("model"), MODEL)
        self.assertEqual(saved["endpoint"].get("provider"), "openai")
        self.assertEqual(saved.get("api_key"), "sk-journey")
        self.assertEqual(saved.get("endpoint_type", "endpoints"), "endpoints")


if __name__ == "__main__":
    sys.exit(harness.main())
