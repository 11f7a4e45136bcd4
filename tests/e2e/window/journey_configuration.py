#!/usr/bin/python3
"""Journey 5, configuration: a setting changed in the configuration's advanced step and saved
lands in the workspace's .env on disk; an endpoint added in the endpoint editor lands in the
workspace's data/llm_endpoints.json.

Usage: journey_configuration.py PROGRAM
"""
import json
import os
import sys

from selenium.webdriver.common.by import By

import harness

PROXY = "http://127.0.0.1:3128"
MODEL = "gpt-4.1-journey"


class ConfigurationJourney(harness.WindowTest):
    def prepare(self):
        self.backend = harness.Backend(self.window)
        self.backend.install()
        self.backend.create_workspace()
        self.env_path = os.path.join(self.backend.workspace_dir, ".env")
        self.endpoints_path = os.path.join(self.backend.workspace_dir, "data", "llm_endpoints.json")

    def env_has(self, line):
        with open(self.env_path, encoding="utf-8") as f:
            return line in f.read().splitlines()

    def endpoint_named(self, model):
        """The stored main endpoint whose model is `model`, once the file has it."""
        try:
            with open(self.endpoints_path, encoding="utf-8") as f:
                entries = json.load(f).get("endpoints", [])
        except (OSError, ValueError):
            return None
        return next((e for e in entries if e.get("model") == model), None)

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
        stored = harness.wait_until(lambda: self.endpoint_named(MODEL),
                                    what="the new endpoint in data/llm_endpoints.json")
        self.assertEqual(stored.get("provider"), "openai")
        self.assertTrue(self.env_has(f"{stored['api_key_env']}=sk-journey"),
                        "the endpoint's key is not in the .env")


if __name__ == "__main__":
    sys.exit(harness.main())
