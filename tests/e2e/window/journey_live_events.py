#!/usr/bin/python3
"""Journey 3, live events: a command to an organisation, typed in the chat's composer, waits for
its result on the backend's event socket. The real page in the real window opens /ws/events on
the fixture backend (the upgrade is recorded: the page policy lets the socket through), and the
events the fixture pushes reach the page: a progress line, then the command's result.

Usage: journey_live_events.py PROGRAM
"""
import sys

from selenium.webdriver.common.keys import Keys

import harness

ORG = {"id": "o1", "name": "Ops", "icon": ""}


class LiveEventsJourney(harness.WindowTest):
    def prepare(self):
        self.backend = b = harness.Backend(self.window)
        b.ready_with_orgs([ORG])
        b.answer("POST /api/orgs/o1/command", {"command_id": "cmd-1"})
        # The page's slow fallback poll must not settle the command: only the socket does.
        b.answer("GET /api/orgs/o1/commands/cmd-1", {"status": "running"})

    def test_pushed_events_reach_the_page(self):
        w, backend = self.window, self.backend
        w.start()
        harness.wait_until(backend.alive, what="the backend started by the program")
        w.click_text("Chat")
        composer = w.css("textarea.chat-textarea")
        composer.send_keys("@org:o1 status report")
        composer.send_keys(Keys.ENTER)

        command = backend.wait_request(
            lambda r: r["method"] == "POST" and r["path"] == "/api/orgs/o1/command",
            "the organisation command")
        self.assertEqual(command["body"]["content"], "status report")
        backend.wait_request(lambda r: r["method"] == "WS" and r["path"] == "/ws/events",
                             "the event socket's upgrade")
        harness.wait_until(lambda: backend.call("GET", "/__fixture/sockets")["open"] > 0,
                           what="an open event socket")

        self.assertEqual(backend.push("org:node_status", {"org_id": "o1", "node_id": "lead",
                                                          "status": "busy",
                                                          "current_task": "collect figures"}), 1)
        w.wait_text("开始处理：collect figures")
        backend.push("org:command_done", {"org_id": "o1", "command_id": "cmd-1",
                                          "result": {"result": "Report ready: all green"}})
        w.wait_text("Report ready: all green")
        self.assertNotIn("Refused to connect", w.log_text())


if __name__ == "__main__":
    sys.exit(harness.main())
