#!/usr/bin/python3
"""Tour of every view: with the backend running and multi-agent mode on, the sidebar opens each
view and each configuration step in turn (then the onboarding, through its shortcut), and for
each one the window must show the view's own heading or landmark and no uncaught error or
unhandled rejection may reach the page. Each view is then laid out at the default size and at
the window's smallest width, there with the sidebar collapsed (as it does by itself) and
expanded by hand (the organisation editor with an organisation open, then with a node's
property panel too); at each size nothing may scroll sideways or be cut off, nothing may lie
over the top bar, no control's label may be cut, broken inside a word or squeezed into a column,
every placeholder must fit its field, every visible button and input must have a size, nothing
floating may lie over a control or a panel, no text may run past its box (the backend reports a
long version, which the sidebar shows), cards side by side must line up and the organisation
editor's bar must show the organisation's name (layout_problems.js). Before the views, a toast
is raised at each size (the shell's quit_failed event), and two error toasts after the user used
the MCP switch of the tools step against a backend that refuses it: they must stand clear of the
top bar and of every control; three long error toasts in a window of the least height (800x600
and 1100x600), and the toast of a refused quick creation with a long name and a long reason,
must leave most of it to the page, each showing four lines of text at most (as rendered: their
text is longer, and the page cuts it); and the version notice, before the user closes it, must
cover nothing of the top bar. Toasts are checked while held as a user's pointer resting on them
holds them (they go by themselves after 8 s, which a busy machine reaches before a check). A
screenshot of each view, and of each size where it has faults, is kept in the test's folder
(shots/), which stays on failure.

Environment:
  ZV_TOUR_LANGUAGE=en|zh   the window's language (the sidebar is read in it)
  ZV_FIXTURE_HOSTILE=1     the fixture backend answers every GET and socket event with a wrong
                           shape; each view must then show its content or an inline error, the
                           sidebar must keep navigating and the page-wide recovery card must
                           never appear

Usage: journey_tour.py PROGRAM
"""
import functools
import json
import os
import re
import sys
import time

from selenium.common.exceptions import WebDriverException
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

import harness
import layout

LANGUAGE = os.environ.get("ZV_TOUR_LANGUAGE", "en")
HOSTILE = os.environ.get("ZV_FIXTURE_HOSTILE") == "1"
WIDTH, HEIGHT = 1100, 760
# Where each view is laid out: (width, sidebar collapsed). The default window, and its minimum
# width, where the sidebar collapses by itself and a user may expand it again.
SIZES = [(WIDTH, False), (800, True), (800, False)]
# The window's least height, where long toasts are laid out at the default and the least width.
SHORT = 600
SHORT_SIZES = [(800, True), (WIDTH, False)]
LONG_FAILURE = ("tour: the backend could not be stopped: "
                + "pid 4242 (workspace w1) still runs after a graceful and a forced stop; " * 6)
LOCALES = os.path.join(harness.HERE, "..", "..", "..", "web", "src", "i18n", "locales")

ORG = {"id": "o1", "name": "Ops", "icon": "", "status": "dormant", "node_count": 2}
# The organisation the editor opens: two nodes, one reporting to the other.
ORG_RECORD = dict(
    ORG, nodes=[{"id": "n1", "role_title": "Lead", "department": "Ops", "status": "idle",
                 "position": {"x": 0, "y": 0}},
                {"id": "n2", "role_title": "Worker", "department": "Ops", "status": "idle",
                 "position": {"x": 0, "y": 240}}],
    edges=[{"id": "e1", "source": "n1", "target": "n2", "edge_type": "hierarchy"}])

RECOVERY_CARD = "the page-wide recovery card replaced the window"
CLOSE_TOASTS = "for (const b of document.querySelectorAll('[data-sonner-toast] [data-close-button]')) b.click()"
# The toasts the page holds (shown, or waiting behind those shown), not those on their way out.
PRESENT_TOASTS = ("return [...document.querySelectorAll('[data-sonner-toast][data-mounted=true]')]"
                  ".filter((t) => t.dataset.removed !== 'true')")
# The texts of present toasts that show all they hold: a long toast's title and description must
# each be cut by the page's line rule, or its check of the lines has nothing to see.
UNCUT_TEXTS = ("return [...document.querySelectorAll('[data-sonner-toast][data-mounted=true]:not([data-removed=true]) "
               ":is([data-title], [data-description])')].filter((e) => e.scrollHeight <= e.clientHeight + 1)"
               ".map((e) => e.textContent.slice(0, 40))")
# A name longer than a toast is wide, for a workspace whose folder is taken by a file (made
# before the start): the program refuses its quick creation with the folder's path, so the toast
# has a long title and a long reason, which share its four lines.
LONG_NAME = "Quarterly planning of the operations team and everyone who reports to it, " * 2
MEMORY = {"id": "m1", "type": "fact", "content": "The user prefers short answers.",
          "importance_score": 0.8, "created_at": "2026-01-02T03:04:05Z", "tags": []}
# A development build's version: one long word, longer than the sidebar is wide.
LONG_VERSION = "0.0.0-dev+build.20260102.0123456789abcdef0123456789abcdef"

# Where each stop is in the sidebar: a view's item (in a group, or at the top), a configuration
# step, the identity item of the configuration list, or the onboarding's shortcut.
CAPABILITIES, MONITOR = "sidebar.groupCapabilities", "sidebar.groupMonitor"
MULTI_AGENT, STORE = "sidebar.groupMultiAgent", "sidebar.groupStore"

# (name, how to get there, what the view itself shows: a CSS selector and, when given, the
# translation key of its text or title)
STOPS = [
    ("chat", ("view", "chat", None), "textarea.chat-textarea", None),
    ("im", ("view", "im", None), ".im-view [role=tablist]", None),
    ("status", ("view", "status", None), "[data-testid=status-view]", None),
    ("skills", ("view", "skills", CAPABILITIES), "[data-testid=skills-view]", None),
    ("mcp", ("view", "mcp", CAPABILITIES), "h2", "mcp.title"),
    ("plugins", ("view", "plugins", CAPABILITIES), "h2", "plugins.title"),
    ("memory", ("view", "memory", CAPABILITIES), "[data-testid=memory-view]", None),
    ("scheduler", ("view", "scheduler", CAPABILITIES), ".sched-view [role=tablist]", None),
    ("token_stats", ("view", "token_stats", MONITOR), "h2", "tokenStats.title"),
    ("security", ("view", "security", MONITOR), "h2", "security.title"),
    ("dashboard", ("view", "dashboard", MULTI_AGENT),
     "[data-testid=topology], [data-testid=topology-disabled]", None),
    ("org_editor", ("view", "org_editor", MULTI_AGENT), ".org-editor", None),
    ("agent_manager", ("view", "agent_manager", MULTI_AGENT), "h2", "agentManager.title"),
    ("agent_store", ("view", "agent_store", STORE), "[data-testid=agentStore-view] h2", None),
    ("skill_store", ("view", "skill_store", STORE), "[data-testid=skillStore-view] h2", None),
    ("config-llm", ("step", "llm"), "[data-testid=wizard][data-step=llm]", None),
    ("config-im", ("step", "im"), "[data-testid=wizard][data-step=im]", None),
    ("config-tools", ("step", "tools"), "[data-testid=wizard][data-step=tools]", None),
    ("config-agent", ("step", "agent"), "[data-testid=wizard][data-step=agent]", None),
    ("identity", ("identity",), "[data-testid=identity-view]", None),
    ("config-advanced", ("step", "advanced"), "[data-testid=wizard][data-step=advanced]", None),
    ("docs", ("docs",), "iframe.docs-frame", "sidebar.docs"),
    ("onboarding", ("onboarding",), "[data-testid=onboarding] h1", None),
]

# Installed in the page once it has loaded: records uncaught errors and unhandled rejections,
# counts requests in flight and animation frames, so the tour can tell when a view has settled.
PROBE = """
if (!window.__zvTour) {
  // inflight: the frame each request in flight started at
  const tour = window.__zvTour = {errors: [], inflight: [], frames: 0, settledAt: 0};
  addEventListener('error', (e) => tour.errors.push('Uncaught error: ' + e.message));
  addEventListener('unhandledrejection', (e) => {
    const r = e.reason;
    tour.errors.push('Unhandled promise rejection: ' + (r instanceof Error ? r.message : String(r)));
  });
  const fetchBefore = window.fetch;
  // the shell's own polls (every few seconds, whatever the view) say nothing about the view; on a
  // busy machine, where a frame takes long, one always ended a frame or two ago
  const background = /\/api\/(health|chat\/busy)([?#]|$)/;
  window.fetch = function (...args) {
    const url = args[0] instanceof Request ? args[0].url : String(args[0]);
    if (background.test(url)) return fetchBefore.apply(this, args);
    const started = tour.frames;
    tour.inflight.push(started);
    const done = () => {
      tour.inflight.splice(tour.inflight.indexOf(started), 1);
      tour.settledAt = tour.frames;
    };
    return fetchBefore.apply(this, args).then((r) => { done(); return r; },
                                              (e) => { done(); throw e; });
  };
  // While holdToasts is set the pointer rests on the toasts, as a user's does while reading them:
  // the toaster keeps them while it sees the pointer move over it, from the moment each comes.
  const hold = () => {
    if (!tour.holdToasts) return;
    for (const list of document.querySelectorAll('[data-sonner-toaster]'))
      list.dispatchEvent(new MouseEvent('mousemove', {bubbles: true}));
  };
  const tick = () => { tour.frames++; hold(); requestAnimationFrame(tick); };
  requestAnimationFrame(tick);
  // toasts raised so far, also those that went by themselves since
  tour.toasts = 0;
  tour.holdToasts = false;
  new MutationObserver((records) => {
    for (const record of records)
      for (const node of record.addedNodes)
        if (node instanceof Element)
          tour.toasts += node.matches('[data-sonner-toast]') + node.querySelectorAll('[data-sonner-toast]').length;
    hold();
  }).observe(document.body, {childList: true, subtree: true});
}
return true;
"""

# What the window shows: the page-wide recovery card, the view's own landmark (an element the
# selector finds, shown, with the given text or title when one is given) or an inline error;
# settled once no request ended in the last few frames and none is in flight but those that
# have hung for hundreds of frames (the view shows them as loading; waiting on them would wait
# for ever).
PAGE_STATE = """
const [selector, text] = arguments;
const shown = (e) => e.getClientRects().length > 0 && getComputedStyle(e).visibility === 'visible';
const tour = window.__zvTour;
const state = {settled: !!tour && tour.frames - tour.settledAt >= 3
                         && tour.inflight.every((started) => tour.frames - started > 300),
               shows: null};
if ([...document.querySelectorAll('.recovery-screen')].some((e) => !e.closest('[data-testid=content]')))
  state.shows = 'recovery';
else if (selector && [...document.querySelectorAll(selector)].some((e) => shown(e)
         && (text === null || (e.textContent || '').trim() === text || e.getAttribute('title') === text)))
  state.shows = 'content';
else if ([...document.querySelectorAll('[data-testid=content] [role=alert]')].some(shown))
  state.shows = 'inline error';
return state;
"""

@functools.lru_cache(maxsize=None)
def namespace(name):
    with open(os.path.join(LOCALES, LANGUAGE, f"{name}.json"), encoding="utf-8") as f:
        return json.load(f)


def tr(key):
    """The text of "namespace.path" in the tour's language."""
    first, *path = key.split(".")
    value = namespace(first)
    for part in path:
        value = value[part]
    return value


class Tour(harness.WindowTest):
    extra_env = ({"LANGUAGE": "zh_CN", "LANG": "zh_CN.UTF-8"} if LANGUAGE == "zh" else
                 {"LANGUAGE": "en", "LANG": "en_US.UTF-8"})

    def prepare(self):
        self.began = time.monotonic()
        self.backend = b = harness.Backend(self.window)
        b.ready_with_orgs([ORG])
        b.answer("GET /api/orgs/o1", ORG_RECORD)
        b.answer("POST /api/orgs/o1/command", {"command_id": "cmd-1"})
        b.answer("GET /api/health", {"version": LONG_VERSION})
        # a views list read well: the MCP switch writes only over it
        b.answer("GET /api/config/disabled-views", {"disabled_views": []})
        # memories to count: the view shows a row of figure cards
        b.answer("GET /api/memories", {"memories": [MEMORY]})
        b.answer("GET /api/memories/stats", {"total": 3, "avg_score": 0.72, "by_type": {"fact": 2, "rule": 1}})
        self.shots = os.path.join(self.window.base, "shots")
        os.makedirs(self.shots)
        # the id the page derives from the name (lower case, a-z0-9_- kept, 32 characters)
        taken = re.sub(r"[^a-z0-9_-]", "_", LONG_NAME.strip().lower()).strip("_")[:32]
        with open(os.path.join(self.window.root, "workspaces", taken), "w", encoding="utf-8") as f:
            f.write("not a workspace\n")

    # --- the page -------------------------------------------------------------------------------

    def js(self, script, *args):
        return self.window.driver.execute_script(script, *args)

    def probe(self):
        return self.js("return window.__zvTour || null")

    def settled(self):
        return self.js(PAGE_STATE, "", None)["settled"]

    def state(self, selector, key):
        """What the window shows now: "recovery" (the page-wide card), "content" (the view's
        own heading or landmark), "inline error" (an error in the view's place) or None, and
        whether the page has settled."""
        return self.js(PAGE_STATE, selector, tr(key) if key else None)

    # --- the sidebar ----------------------------------------------------------------------------

    def sidebar_button(self, xpath, what):
        return self.window.displayed(By.XPATH, "//aside[@data-testid='sidebar']" + xpath, what)

    def open_section(self, label_key):
        """Opens a sidebar group (or the configuration list) when it is closed."""
        header = self.sidebar_button(
            "//button[contains(@class, 'nav-group-label')][normalize-space(.)="
            f"{harness.xpath_literal(tr(label_key))}]", f"the sidebar's {tr(label_key)!r}")
        if header.get_attribute("aria-expanded") != "true":
            self.window.click(header)

    def ensure_multi_agent(self):
        """Multi-agent mode on: from the backend's answer, or by the switch when the answer was
        of no use (the hostile backend). A switch writes only over a setting it read, so the
        hostile backend answers the page's read again well-formed before the click."""
        w = self.window
        self.backend.wait_request(
            lambda r: r["method"] == "GET" and r["path"] == "/api/config/agent-mode",
            "the agent-mode request")
        w.wait(lambda d: self.settled(), "the page to settle")
        switch = w.css("label.multi-agent-switch input[role=switch]")
        if not switch.is_selected():
            if HOSTILE:
                self.backend.call("POST", "/__fixture/switch",
                                  {"spare": ["GET /api/config/agent-mode"]})
            w.click(switch)
        w.wait(lambda d: switch.is_selected(), "multi-agent mode on")
        if HOSTILE:
            self.backend.call("POST", "/__fixture/switch", {"spare": []})

    def go(self, route):
        w = self.window
        kind = route[0]
        if kind == "view":
            _, view, group = route
            if group:
                self.open_section(group)
            w.click(self.sidebar_button(f"//button[@data-view='{view}']", f"the item {view}"))
        elif kind == "step":
            self.open_section("sidebar.config")
            w.click(self.sidebar_button(f"//button[@data-step='{route[1]}']",
                                        f"the step {route[1]}"))
        elif kind == "identity":
            self.open_section("sidebar.config")
            w.click(self.sidebar_button(
                f"//button[normalize-space(.)={harness.xpath_literal(tr('sidebar.identity'))}]",
                "the identity item"))
        elif kind == "docs":
            w.click(self.sidebar_button(
                f"//footer//button[@title={harness.xpath_literal(tr('sidebar.docs'))}]",
                "the docs link"))
        elif kind == "onboarding":
            ActionChains(w.driver).key_down(Keys.CONTROL).key_down(Keys.SHIFT).send_keys("o") \
                .key_up(Keys.SHIFT).key_up(Keys.CONTROL).perform()

    # --- one stop -------------------------------------------------------------------------------

    def visit(self, index, name, route, selector, key):
        """Opens one view and checks it; the list of what is wrong with it."""
        w = self.window
        marks = [time.monotonic()]
        if HOSTILE:  # each view meets every wrong shape in the same order, an object for a list first
            self.backend.call("POST", "/__fixture/switch", {"round": name})
        self.js("window.__zvTour.errors = []")
        self.go(route)
        marks.append(time.monotonic())

        accepted = ("content", "inline error") if HOSTILE else ("content",)

        def outcome(driver):
            state = self.state(selector, key)
            return state["shows"] == "recovery" or (state["shows"] in accepted and state)

        def settled(driver):
            state = self.state(selector, key)
            return state["settled"] and state

        problems = []
        shown = None
        try:
            w.wait(outcome, f"{name} to show its heading or landmark")
            marks.append(time.monotonic())
            shown = w.wait(settled, f"{name} to settle")["shows"]
            marks.append(time.monotonic())
            if shown not in accepted + ("recovery",):
                problems.append(f"it showed its landmark, then {shown or 'nothing'}")
        except (AssertionError, WebDriverException) as e:  # one finding; the tour goes on
            problems.append(str(e).strip())
        if self.probe() is None:
            problems.append("the page reloaded")
            self.js(PROBE)
        shot = f"{LANGUAGE}-{index:02d}-{name}"
        if shown == "recovery":
            problems.append(RECOVERY_CARD)
        elif name == "org_editor" and shown == "content" and not HOSTILE:
            problems += self.org_states(shot)
        else:
            problems += self.check_sizes(shot)
        problems += (self.probe() or {}).get("errors", [])
        marks.append(time.monotonic())
        steps = " ".join(f"{b - a:.1f}" for a, b in zip(marks, marks[1:]))
        print(f"tour: {name} {marks[-1] - marks[0]:.1f}s ({steps}) {'FAULT' if problems else 'ok'}",
              file=sys.stderr, flush=True)
        return problems

    def org_states(self, shot):
        """The organisation editor laid out with the organisation open, then with a node's
        property panel beside the canvas; what is wrong, as a list."""
        w = self.window
        problems = []
        try:
            w.click(w.displayed(By.XPATH, "//button[contains(@class, 'org-list-pick')]"
                                f"[span[normalize-space(.)={harness.xpath_literal(ORG['name'])}]]",
                                "the organisation in the editor's list", True))
            w.css(".org-topbar")
            node = w.css(".react-flow__node[data-id='n1']")
            w.wait(lambda d: self.settled(), "the organisation to settle")
            named = [(".org-topbar", ORG["name"])]  # the bar names the organisation at every size
            problems += [f"with the organisation open, {p}" for p in self.check_sizes(f"{shot}-org", named)]
            w.click(node)
            w.css("aside[aria-label='节点属性']")
            w.wait(lambda d: self.settled(), "the node's panel to settle")
            problems += [f"with a node's panel open, {p}"
                         for p in self.check_sizes(f"{shot}-node", named)]
        except (AssertionError, WebDriverException) as e:
            problems.append(f"in the organisation: {str(e).strip()}")
        return problems

    def check_sizes(self, shot, shows=(), toasts=None):
        """Lays the view out at each size and checks it there (`shows`: texts that must show
        whole, see layout.problems; `toasts`, when given, (raise, count): the check runs at
        each size with those toasts held, see with_toasts_held); what is wrong, each finding
        named by its size. Leaves the window at the default size with the sidebar expanded."""
        problems = []
        done = set()
        try:
            for width, collapsed in SIZES:
                has_sidebar = layout.frame(self.window)["shell"]
                size = f"{width}px" + ((", sidebar collapsed" if collapsed else ", sidebar expanded")
                                       if has_sidebar else "")
                if size in done:
                    continue
                done.add(size)
                layout.size_window(self.window, width, HEIGHT, collapsed)
                found = (self.with_toasts_held(*toasts, lambda: layout.problems(self.window, shows))
                         if toasts else layout.problems(self.window, shows))
                if found or width == WIDTH:  # the view as it looks, and where it has faults
                    suffix = f"{width}{'c' if collapsed else 'e'}" if has_sidebar else f"{width}"
                    self.window.driver.save_screenshot(os.path.join(self.shots, f"{shot}-{suffix}.png"))
                problems += [f"at {size}: {p}" for p in found]
            layout.size_window(self.window, WIDTH, HEIGHT, False)
        except (AssertionError, WebDriverException) as e:
            problems.append(f"laying the view out: {str(e).strip()}")
        return problems

    def wrong_events(self):
        """The desktop page opens the event socket for an organisation command from the chat:
        with the organisation list spared, the command goes out, the socket's greeting of wrong
        payloads and unreadable frames arrives, and a well-formed event after them still shows.
        What is wrong, as a list."""
        w, b = self.window, self.backend
        b.call("POST", "/__fixture/switch", {"spare": ["GET /api/orgs"]})
        self.js("window.__zvTour.errors = []")
        problems = []
        seen = len(b.requests())

        def after(method, path, what):
            harness.wait_until(lambda: any(r["method"] == method and r["path"] == path
                                           for r in b.requests()[seen:]), what=what)

        try:
            self.go(("view", "chat", None))  # shown again, the chat fetches the organisations
            after("GET", "/api/orgs", "the chat's organisation list")
            w.wait(lambda d: self.settled(), "the chat to settle")
            composer = w.css("textarea.chat-textarea")
            w.click(composer).send_keys("@org:o1 status report")
            composer.send_keys(Keys.ENTER)
            after("WS", "/ws/events", "the event socket with its greeting")
            b.push("org:node_status", {"org_id": "o1", "node_id": "lead", "status": "busy",
                                       "current_task": "tour probe"})
            w.wait_text("tour probe")
        except (AssertionError, WebDriverException) as e:
            problems.append(str(e).strip())
        w.driver.save_screenshot(os.path.join(self.shots, f"{LANGUAGE}-socket.png"))
        if self.state("textarea.chat-textarea", None)["shows"] != "content":
            problems.append("the chat no longer shows")
        problems += (self.probe() or {}).get("errors", [])
        return problems

    def dismiss_version_banner(self):
        """The backend's long version differs from the desktop's: the mismatch notice shows, and
        the user closes it, as one does after reading it."""
        w = self.window
        w.click(w.css(".banner-mismatch .banner-close"))
        w.wait(lambda d: not d.find_elements(By.CSS_SELECTOR, ".banner-mismatch"), "the version notice to close")

    def with_toasts_held(self, raise_toasts, count, check):
        """What `check` finds while the `count` toasts that `raise_toasts` raises are there (earlier
        ones closed first), held as a user's pointer resting on them holds them (see PROBE).
        Otherwise each goes by itself after a few seconds, which a busy machine reaches before
        the check. Should some go all the same before the check was done, they are raised again."""
        w = self.window
        self.js("window.__zvTour.holdToasts = true")
        try:
            while True:
                self.js(CLOSE_TOASTS)
                w.wait(lambda d: not self.js(PRESENT_TOASTS), "earlier toasts to go")
                raised = self.probe()["toasts"]
                raise_toasts()
                w.wait(lambda d: self.probe()["toasts"] >= raised + count, f"{count} toasts")
                if len(self.js(PRESENT_TOASTS)) >= count:
                    found = check()
                    if len(self.js(PRESENT_TOASTS)) >= count:
                        return found
                if harness.time_left() <= 0:
                    raise AssertionError(f"timed out waiting for {count} toasts to stay for their check")
        finally:
            self.js("window.__zvTour.holdToasts = false")

    def raise_toast(self):
        """A toast: the shell's quit_failed event shows one for 8 s."""
        self.js("window.__ZV_SHELL__.event('quit_failed', {message: 'tour: a toast over the window'})")

    def toast_place(self):
        """Where toasts stand at each size; what is wrong, as a list."""
        problems = self.check_sizes(f"{LANGUAGE}-toast", toasts=(self.raise_toast, 1))
        self.js(CLOSE_TOASTS)
        return problems

    def raise_long_toasts(self):
        """Three long error toasts: the shell's quit_failed event, three times."""
        for n in range(3):
            self.js("window.__ZV_SHELL__.event('quit_failed', {message: arguments[0]})", f"{n + 1}. {LONG_FAILURE}")

    def refuse_a_long_quick_creation(self):
        """The user quick-creates a workspace of a long name, whose folder is taken: the program
        refuses, and one error toast tells the name and the reason. The menu is closed after it,
        as the user closes it."""
        w = self.window
        w.click(w.css(".topbar-workspace"))
        w.click(w.displayed(By.XPATH, "//div[contains(@class, 'ws-menu')]/button[normalize-space(.)="
                            f"{harness.xpath_literal('+ ' + tr('topbar.quickCreateWs'))}]",
                            "the quick creation in the workspace menu", True))
        field = w.css(".ws-create input")
        raised = self.probe()["toasts"]
        field.send_keys(LONG_NAME, Keys.ENTER)
        w.wait(lambda d: self.probe()["toasts"] > raised, "the refused creation's toast")
        w.wait(lambda d: field.is_enabled(), "the creation's answer")
        field.send_keys(Keys.ESCAPE)
        w.wait(lambda d: not d.find_elements(By.CSS_SELECTOR, ".ws-menu"), "the workspace menu to close")

    def long_toasts_check(self):
        """What is wrong with the layout, and a long toast whose text the page did not cut."""
        return layout.problems(self.window) + [f"the long toast's text {text!r}… is not cut"
                                               for text in self.js(UNCUT_TEXTS)]

    def long_toasts_in_a_short_window(self):
        """Three long error toasts in a window of the least height, at the least and the default
        width, then the toast of a refused quick creation with a long title and a long reason:
        their strip leaves most of the window to the page, each shows four lines of text at most
        and none lies over the top bar or a control. What is wrong, as a list."""
        w, problems = self.window, []
        try:
            for width, collapsed in SHORT_SIZES:
                w.driver.set_window_size(width, SHORT)
                w.wait(lambda d: self.js("return [innerWidth, innerHeight]") == [width, SHORT],
                       f"a {width}x{SHORT} window")
                layout.size_window(w, width, SHORT, collapsed)
                found = self.with_toasts_held(self.raise_long_toasts, 3, self.long_toasts_check)
                w.driver.save_screenshot(os.path.join(self.shots, f"{LANGUAGE}-long-toasts-{width}x{SHORT}.png"))
                problems += [f"at {width}x{SHORT}: {p}" for p in found]
                found = self.with_toasts_held(self.refuse_a_long_quick_creation, 1, self.long_toasts_check)
                w.driver.save_screenshot(os.path.join(self.shots, f"{LANGUAGE}-described-toast-{width}x{SHORT}.png"))
                problems += [f"at {width}x{SHORT}, the refused creation's toast: {p}" for p in found]
            w.driver.set_window_size(WIDTH, HEIGHT)
            w.wait(lambda d: self.js("return [innerWidth, innerHeight]") == [WIDTH, HEIGHT],
                   f"a {WIDTH}x{HEIGHT} window")
            layout.size_window(w, WIDTH, HEIGHT, False)
        except (AssertionError, WebDriverException) as e:
            problems.append(f"laying long toasts out: {str(e).strip()}")
        self.js(CLOSE_TOASTS)
        return problems

    def refuse_the_mcp_switch_twice(self):
        """The user uses the tools step's MCP switch twice and the backend refuses both writes:
        two error toasts are raised."""
        w = self.window
        for shown in (1, 2):
            raised = self.probe()["toasts"]
            w.click(w.displayed(By.CSS_SELECTOR, "[data-testid=tools-step] [role=switch]",
                                "the MCP switch", True))
            w.wait(lambda d: self.probe()["toasts"] > raised, f"refusal toast {shown}")

    def toasts_after_a_switch(self):
        """Two error toasts after the user used the MCP switch (the backend refuses it), laid out
        at each size: they stand clear of the switch and of every other control. What is wrong,
        as a list."""
        self.go(("step", "tools"))
        self.window.css("[data-testid=tools-step] [role=switch]")
        self.backend.call("POST", "/__fixture/switch", {"fail": {"POST /api/config/disabled-views": 500}})
        try:
            return self.check_sizes(f"{LANGUAGE}-toasts-after-a-switch",
                                    toasts=(self.refuse_the_mcp_switch_twice, 2))
        finally:
            self.backend.call("POST", "/__fixture/switch", {"fail": {}})
            self.js(CLOSE_TOASTS)

    def test_every_view_opens_whole(self):
        w, driver = self.window, self.window.driver
        print(f"tour: prepared {time.monotonic() - self.began:.1f}s", file=sys.stderr, flush=True)
        w.start()
        harness.wait_until(self.backend.alive, what="the backend started by the program")
        w.css("[data-testid=app-shell]")
        # The store group is shown only for those who switched it on; the page reads it at load.
        self.js("window.__zvOldPage = true; localStorage.setItem('zelmorvin_storeVisible', 'true');"
                "location.reload()")
        w.wait(lambda d: not self.js("return window.__zvOldPage === true"), "the page to reload")
        w.css("[data-testid=app-shell]")
        self.js(PROBE)
        if self.js("return [innerWidth, innerHeight]") != [WIDTH, HEIGHT]:
            driver.set_window_size(WIDTH, HEIGHT)
            w.wait(lambda d: self.js("return [innerWidth, innerHeight]") == [WIDTH, HEIGHT],
                   f"a {WIDTH}x{HEIGHT} window")
        findings = {}
        # the version notice, until the user closes it, covers nothing of the top bar at any size:
        # laid out once it shows and the page's first reads are done
        w.css(".banner-mismatch")
        w.wait(lambda d: self.settled(), "the page to settle")
        problems = self.check_sizes(f"{LANGUAGE}-version-notice")
        if problems:
            findings["version notice"] = problems
        self.dismiss_version_banner()
        self.ensure_multi_agent()
        print(f"tour: shell ready {time.monotonic() - self.began:.1f}s", file=sys.stderr, flush=True)

        problems = self.long_toasts_in_a_short_window()
        if problems:
            findings["long toasts in a short window"] = problems
        problems = self.toast_place()
        if problems:
            findings["toasts"] = problems
        if not HOSTILE:  # the switch writes only over the setting it read well
            problems = self.toasts_after_a_switch()
            if problems:
                findings["toasts after a switch"] = problems
        for index, (name, route, selector, key) in enumerate(STOPS):
            if route[0] == "onboarding" and HOSTILE:  # the shell's last chance: the socket
                problems = self.wrong_events()
                if problems:
                    findings["event socket"] = problems
            if route[0] == "view" and route[2] == MULTI_AGENT:
                self.ensure_multi_agent()
            problems = self.visit(index, name, route, selector, key)
            if problems:
                findings[name] = problems
            if RECOVERY_CARD in problems:
                findings["the tour"] = [f"stopped at {name}: the shell is gone"]
                break
            if harness.time_left() <= 0:  # a wait there ran to the test's limit
                findings["the tour"] = [f"stopped at {name}: the test's time is up"]
                break
        report = "\n".join(f"  {name}: " + "\n    ".join(problems)
                           for name, problems in findings.items())
        self.assertFalse(findings, f"views with faults ({LANGUAGE}{', hostile' if HOSTILE else ''};"
                                   f" screenshots in {self.shots}):\n{report}")


if __name__ == "__main__":
    sys.exit(harness.main())
