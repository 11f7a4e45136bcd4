#!/usr/bin/python3
"""Journey 6, organisation editor: the editor's "open in its own window" button opens the
popup window, which WebDriver sees as a second window handle showing the editor at
#/org-editor with the backend's organisations.

Usage: journey_org_editor.py PROGRAM
"""
import sys

from selenium.webdriver.common.by import By

import harness

ORG = {"id": "o1", "name": "Ops", "icon": "", "status": "dormant"}


class OrgEditorJourney(harness.WindowTest):
    def prepare(self):
        self.backend = b = harness.Backend(self.window)
        b.install()
        b.create_workspace()
        b.answer("GET /api/config/agent-mode", {"multi_agent_enabled": True})
        b.answer("GET /api/orgs", [ORG])
        b.answer("GET /api/orgs/o1", dict(ORG, nodes=[], edges=[]))

    def test_the_popup_is_a_second_window_at_the_editor(self):
        w, backend = self.window, self.backend
        driver = w.start()
        harness.wait_until(backend.alive, what="the backend started by the program")
        main = driver.current_window_handle
        w.click_text("Agents")
        w.click(w.displayed(By.XPATH, "//button[starts-with(normalize-space(.), 'Org')]",
                            "the sidebar's Org entry", enabled=True))
        w.click(w.find_text("Ops"))
        w.click(w.displayed(By.CSS_SELECTOR, "button[aria-label='在独立窗口中打开']",
                            "the open-in-its-own-window button", enabled=True))

        handles = w.wait(lambda d: len(d.window_handles) == 2 and d.window_handles,
                         "a second window handle")
        popup = next(h for h in handles if h != main)
        driver.switch_to.window(popup)
        self.assertTrue(driver.current_url.endswith("#/org-editor"), driver.current_url)
        w.find_text("Ops")
        driver.switch_to.window(main)


if __name__ == "__main__":
    sys.exit(harness.main())
