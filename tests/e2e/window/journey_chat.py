#!/usr/bin/python3
"""Journey 4, chat: a message typed in the composer, with an endpoint chosen in the picker,
reaches the fixture backend with that endpoint; the reply streams back piece by piece (a Chinese
character split between two pieces included) and the page shows it growing; Stop asks the
backend to cancel; the backend here ignores the cancel, so the page stops the reply itself (two
seconds later, as it does when a reader is left): the piece sent after that never shows.

Usage: journey_chat.py PROGRAM
"""
import json
import sys

from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

import harness

ENDPOINTS = {"endpoints": [{"name": "fast", "model": "fast-model", "enabled": True},
                           {"name": "deep", "model": "deep-model", "enabled": True}]}


def text_delta_bytes(text):
    line = json.dumps({"type": "text_delta", "content": text}, ensure_ascii=False)
    return f"data: {line}\n".encode()


class ChatJourney(harness.WindowTest):
    def prepare(self):
        self.backend = b = harness.Backend(self.window)
        b.install()
        b.create_workspace()
        b.answer("GET /api/config/endpoints", ENDPOINTS)
        # The App's endpoint summary, which the chat's picker shows, comes from the models list.
        b.answer("GET /api/models", {"models": [dict(e, provider="openai", has_api_key=True, status="healthy")
                                                for e in ENDPOINTS["endpoints"]]})

    def release(self):
        self.backend.call("POST", "/__fixture/release", {})

    def test_streamed_reply_grows_and_stop_cancels(self):
        w, backend = self.window, self.backend
        # A whole line, then the next one cut inside its first character's three bytes.
        first, second = text_delta_bytes("你好"), text_delta_bytes("，世界")
        cut = second.index("，".encode()) + 1
        w.start()
        harness.wait_until(backend.alive, what="the backend started by the program")
        backend.call("POST", "/__fixture/chat", {"pieces": [
            "Hello, ", {"hex": (first + second[:cut]).hex()}, {"hex": second[cut:].hex()},
            " and more"]})
        backend.call("POST", "/__fixture/switch", {"cancel_ignored": True})

        w.click_text("Chat")
        picker = w.displayed(By.XPATH, "//button[contains(@class,'chat-chip-button')]"
                                       "[normalize-space(.)='Auto']", "the endpoint picker")
        picker.click()
        w.displayed(By.XPATH, "//button[@role='menuitem'][contains(., 'deep-model')]",
                    "the endpoint menu", enabled=True).click()
        composer = w.css("textarea.chat-textarea")
        composer.click()
        composer.send_keys("Hi there")
        composer.send_keys(Keys.ENTER)

        sent = backend.wait_request(lambda r: r["method"] == "POST" and r["path"] == "/api/chat",
                                    "the chat message")
        self.assertEqual(sent["body"]["message"], "Hi there")
        self.assertEqual(sent["body"]["endpoint"], "deep")

        self.release()
        w.wait_text("Hello,")  # a trailing blank is not rendered text
        self.release()  # the first line shows; the half character after it is held back
        w.wait_text("Hello, 你好")
        self.assertNotIn("\ufffd", w.page_text())
        self.release()
        w.wait_text("Hello, 你好，世界")
        self.assertNotIn("\ufffd", w.page_text())

        stop = w.displayed(By.CSS_SELECTOR, "button[title='Stop generating']", "the Stop button",
                           enabled=True)
        stop.click()
        cancel = backend.wait_request(
            lambda r: r["method"] == "POST" and r["path"] == "/api/chat/cancel", "the cancel")
        self.assertEqual(cancel["body"]["conversation_id"], sent["body"]["conversation_id"])
        # The page stops the reply on its own: Send comes back while the backend still streams.
        w.displayed(By.CSS_SELECTOR, "button[title='Send']", "the Send button to come back")
        self.assertFalse([r for r in backend.requests() if r["method"] == "STREAM"],
                         "the reply ended before the page stopped it")
        # The backend goes on: the last piece and the end are sent all the same, unseen.
        self.release()
        self.release()
        backend.wait_request(lambda r: r["method"] == "STREAM" and r["body"] in ("finished",
                                                                               "cancelled"),
                             "the reply's stream to end")
        w.displayed(By.CSS_SELECTOR, "button[title='Send']", "the Send button to stay")
        self.assertNotIn(" and more", w.page_text())


if __name__ == "__main__":
    sys.exit(harness.main())
