#!/usr/bin/python3
"""Journey 6, organisation editor: the editor's "open in its own window" button opens the
popup window, which WebDriver sees as a second window handle showing the editor at
#/org-editor with the backend's organisations. In the popup, clicks on the property panels'
field headings change nothing; a real edit is saved to the backend on its own.

Usage: journey_org_editor.py PROGRAM
"""
import copy
import sys

from selenium.webdriver.common.actions.action_builder import ActionBuilder
from selenium.webdriver.common.by import By

import harness

ORG = {"id": "o1", "name": "Ops", "icon": "", "status": "dormant", "node_count": 2}


def node(node_id, title, y):
    return {
        "id": node_id, "role_title": title, "role_goal": "", "role_backstory": "",
        "agent_source": "local", "agent_profile_id": None, "position": {"x": 0, "y": y},
        "level": 0, "department": "Ops", "custom_prompt": "", "identity_dir": None,
        "mcp_servers": [], "skills": [], "skills_mode": "all", "preferred_endpoint": None,
        "max_concurrent_tasks": 1, "timeout_s": 600, "can_delegate": False,
        "can_escalate": False, "can_request_scaling": False, "is_clone": False,
        "clone_source": None, "external_tools": [], "ephemeral": False, "frozen_by": None,
        "frozen_reason": None, "frozen_at": None, "avatar": None, "status": "idle",
        "auto_clone_enabled": False, "auto_clone_threshold": 3, "auto_clone_max": 3,
    }


# Two nodes one above the other: the edge between them is a straight line a click can hit.
NODES = [node("n1", "Lead", 0), node("n2", "Worker", 320)]
EDGES = [{"id": "e1", "source": "n1", "target": "n2", "edge_type": "hierarchy", "label": "",
          "bidirectional": False, "priority": 0, "bandwidth_limit": 0}]
NODE_HEADINGS = {"概览": ["头像"], "能力": ["执行工具", "MCP 服务器", "技能", "自动分身", "权限控制"]}


class OrgEditorJourney(harness.WindowTest):
    def prepare(self):
        self.backend = b = harness.Backend(self.window)
        b.ready_with_orgs([ORG])
        b.answer("GET /api/orgs/o1", dict(ORG, nodes=NODES, edges=EDGES))
        # a group's first control is what a click on its heading used to reach
        b.answer("GET /api/mcp/servers", {"servers": [{"name": "files", "status": "running"}]})
        b.answer("GET /api/skills", {"skills": [{"name": "web-search"}]})

    def open_popup(self):
        w, driver = self.window, self.window.driver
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
        return main

    def canvas_node(self, node_id):
        return self.window.displayed(By.CSS_SELECTOR, f".react-flow__node[data-id='{node_id}']",
                                     f"the canvas node {node_id}")

    def click_heading(self, panel, heading):
        w = self.window
        w.click(w.displayed(By.XPATH, f"//aside[@aria-label={harness.xpath_literal(panel)}]"
                            f"//span[normalize-space(.)={harness.xpath_literal(heading)}]",
                            f"the heading {heading!r}"))

    def panel_controls(self, panel):
        """What the panel's controls show: checkboxes' and fields' values, pressed buttons."""
        return self.window.driver.execute_script(
            "const p = document.querySelector(`aside[aria-label='${arguments[0]}']`);"
            "return [...p.querySelectorAll('input, select, textarea, button')].map(e =>"
            " [e.type, e.checked, e.value, e.className, e.getAttribute('aria-pressed')]);",
            panel)

    def open_tab(self, tab):
        w = self.window
        w.click(w.displayed(By.XPATH, "//aside[@aria-label='节点属性']//button[@role='tab']"
                            f"[normalize-space(.)={harness.xpath_literal(tab)}]", f"tab {tab}",
                            enabled=True))

    def org_saves(self):
        return [r for r in self.backend.requests()
                if r["method"] == "PUT" and r["path"] == "/api/orgs/o1"]

    def test_the_popup_is_a_second_window_at_the_editor(self):
        w, backend = self.window, self.backend
        driver = w.start()
        harness.wait_until(backend.alive, what="the backend started by the program")
        main = self.open_popup()
        w.click(w.displayed(By.XPATH, "//button[contains(@class, 'org-list-pick')]"
                            "[span[normalize-space(.)='Ops']]",
                            "the organisation in the popup's list", enabled=True))

        # headings of the node panel: nothing the panel shows changes
        w.click(self.canvas_node("n1"))
        for tab, headings in NODE_HEADINGS.items():
            self.open_tab(tab)
            w.wait_text(headings[0])
            for heading in headings:
                before = self.panel_controls("节点属性")
                self.click_heading("节点属性", heading)
                self.assertEqual(self.panel_controls("节点属性"), before,
                                 f"a click on {heading!r} changed the panel")

        # the edge panel's heading (selecting the edge also schedules a save)
        # an SVG line is no element WebDriver clicks: the pointer goes to the line's middle
        line = w.displayed(By.CSS_SELECTOR, "[data-id='e1'] .react-flow__edge-interaction, "
                           "[data-testid='rf__edge-e1'] .react-flow__edge-interaction",
                           "the edge e1")
        x, y = driver.execute_script(
            "const r = arguments[0].getBoundingClientRect();"
            "return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];", line)
        pointer = ActionBuilder(driver)
        pointer.pointer_action.move_to_location(x, y).click()
        pointer.perform()
        edge_panel = w.displayed(By.XPATH, "//aside[.//span[normalize-space(.)='连线类型']]",
                                 "the edge panel")
        label = edge_panel.get_attribute("aria-label")
        before = self.panel_controls(label)
        self.click_heading(label, "连线类型")
        self.assertEqual(self.panel_controls(label), before, "a click on '连线类型' changed it")

        # a real edit: the first node gets the search tool; moving to the other node saves
        w.click(self.canvas_node("n1"))
        self.open_tab("能力")
        w.click(w.displayed(By.XPATH, "//aside[@aria-label='节点属性']//label[.//span["
                            "normalize-space(.)='◎ 搜索']]", "the search tool's checkbox"))
        w.click(self.canvas_node("n2"))
        saved = backend.wait_request(
            lambda r: r["method"] == "PUT" and r["path"] == "/api/orgs/o1",
            "the autosave of the organisation")

        expected_nodes = copy.deepcopy(NODES)
        expected_nodes[0]["external_tools"] = ["research"]
        body = saved["body"]
        self.assertEqual(body["nodes"], expected_nodes, "the save is not the edit alone")
        self.assertEqual([{k: e.get(k) for k in EDGES[0]} for e in body["edges"]], EDGES,
                         "the edge changed")
        for other in self.org_saves():
            self.assertEqual(other["body"]["nodes"][0]["external_tools"], ["research"],
                             "a save without the edit: something else changed the data")
        driver.switch_to.window(main)


if __name__ == "__main__":
    sys.exit(harness.main())
