#!/usr/bin/env python3
"""What a new user sees in the real program (real front end) on a virtual X display.

Usage: first_run_e2e.py PROGRAM INVOKE WEB_DIST LOCALES CHECK
Runs one of the checks below (english, chinese, top-bar-english, top-bar-chinese).
Run in a network namespace of its own with loopback up: the page looks for its backend on the
fixed local port 18900, which a stand-in answers here. Each check runs under its own
dbus-run-session and reads the page through the accessibility bus (AT-SPI): its texts and the
places they are drawn.

1. A fresh data root with LANG=C.UTF-8 shows the onboarding in English.
2. With LANG=zh_CN.UTF-8 it shows it in Chinese, the family the page's font stack asks for first
   is installed, and the heading's glyphs differ from a rendering with the CJK fonts removed
   (that one draws boxes).
3. With a workspace and a running backend, the top bar of the default-sized window holds all of
   its controls on one row, in English and in Chinese.
"""
import glob
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop_checks import stop, wait_until  # noqa: E402
from xvfb import start_xvfb  # noqa: E402

PROGRAM, INVOKE, WEB_DIST, LOCALES = sys.argv[1:5]
APP_VERSION = "1.27.5"


def pack_text(language, namespace, dotted):
    with open(os.path.join(LOCALES, language, namespace + ".json"), encoding="utf-8") as f:
        node = json.load(f)
    for key in dotted.split("."):
        node = node[key]
    return node


class Backend(BaseHTTPRequestHandler):
    """Health answers for the page; every other call gets an empty object."""

    def log_message(self, *args):
        pass

    def answer(self, body):
        data = json.dumps(body).encode()
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Access-Control-Allow-Origin", "*")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        if self.path.startswith("/api/health"):
            self.answer({"status": "ok", "version": APP_VERSION})
        else:
            self.answer({})

    def do_POST(self):
        self.answer({})

    def do_OPTIONS(self):
        self.send_response(204)
        self.send_header("Access-Control-Allow-Origin", "*")
        self.send_header("Access-Control-Allow-Headers", "*")
        self.send_header("Access-Control-Allow-Methods", "*")
        self.end_headers()


def nodes(node, out):
    """(role, name, node) of every accessible below node."""
    try:
        out.append((node.get_role_name(), node.get_name() or "", node))
        for i in range(node.get_child_count()):
            child = node.get_child_at_index(i)
            if child:
                nodes(child, out)
    except gi.repository.GLib.Error:
        pass  # a node that went away while the page re-renders
    return out


def extents(node):
    e = node.get_extents(Atspi.CoordType.SCREEN)
    return e.x, e.y, e.width, e.height


LAST_TREE = []
SKIP = 77


class PageNotInTree(Exception):
    """The program stayed up, its window joined the accessibility tree and its page answered,
    yet the page's part of the tree never appeared (seen on heavily loaded machines): nothing
    can be read, which says nothing about the program."""


class Unreadable(Exception):
    """The page could not be read for a reason that is the program's own: a failure."""


def crop(shot, box):
    x, y, w, h = box
    out = shot + ".crop.rgb"
    subprocess.run(["convert", shot, "-crop", f"{w}x{h}+{x}+{y}", "-depth", "8", f"rgb:{out}"],
                   check=True)
    with open(out, "rb") as f:
        return f.read()


def settled_crop(session, timeout=90.0):
    """The first heading's region once it has content and two screenshots in a row agree, at
    the same place (painting and layout are done). The heading is looked up each time: a
    re-render may replace it."""
    env, base = session.env, session.base
    previous = None
    deadline = time.monotonic() + timeout
    n = 0
    while time.monotonic() < deadline:
        n += 1
        shot = os.path.join(base, f"shot{n}.png")
        node = session.heading()
        box = node and extents(node)
        if not box or box[2] <= 0 or box[3] <= 0:
            continue
        subprocess.run(["import", "-window", "root", shot], env=env, check=True)
        pixels = (box, crop(shot, box))
        if pixels == previous and len(set(pixels[1][i:i + 3] for i in range(0, len(pixels[1]), 3))) > 2:
            return pixels[1]
        previous = pixels
    return None


class Session:
    """The program on its own display, home and data root."""

    def __init__(self, lang, extra_env=None, workspace=False):
        self.base = tempfile.mkdtemp(prefix="zv-first-run-")
        runtime = os.path.join(self.base, "runtime")
        os.makedirs(runtime, mode=0o700)
        self.xvfb, display = start_xvfb()
        env = {k: v for k, v in os.environ.items()
               if k not in ("LANGUAGE", "LC_ALL", "LC_MESSAGES", "NO_AT_BRIDGE", "WAYLAND_DISPLAY")}
        env.update(DISPLAY=display, HOME=os.path.join(self.base, "home"), LANG=lang,
                   ZELMORVIN_ROOT=os.path.join(self.base, "root"), XDG_RUNTIME_DIR=runtime,
                   ZELMORVIN_IPC_TRACE="1", **(extra_env or {}))
        os.makedirs(env["HOME"])
        self.env = env
        if workspace:
            subprocess.run([INVOKE, "create_workspace",
                            '{"id": "default", "name": "Default", "setCurrent": true}'],
                           env=env, check=True, capture_output=True)
        log_path = os.path.join(self.base, "program.log")
        self.log_path = log_path
        self.log = open(log_path, "w")
        self.program = subprocess.Popen([PROGRAM], env=env, stdout=self.log, stderr=self.log)
        # Asked before the page is up, the accessibility tree can stay without the page's part:
        # wait until the page has had its first answer (judged again after any fruitless search).
        wait_until(lambda: self.program.poll() is not None or "[ipc] reply main" in self.log_text())

    def log_text(self):
        with open(self.log_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def find(self, test, timeout=60.0):
        """Polls the program's accessibility tree until test(tree) answers something. None when
        the page was read and never passed; an exception when it could not be read at all."""
        pid = self.program.pid
        deadline = time.monotonic() + timeout
        joined = page_seen = False
        while time.monotonic() < deadline:
            if self.program.poll() is not None:
                break
            desktop = Atspi.get_desktop(0)
            desktop.clear_cache()  # programs of earlier sessions come and go
            for i in range(desktop.get_child_count()):
                app = desktop.get_child_at_index(i)
                if app and app.get_process_id() == pid:
                    joined = True
                    # React reuses elements and changes their text; read names afresh each time.
                    app.clear_cache()
                    tree = nodes(app, [])
                    LAST_TREE[:] = [(role, name) for role, name, _ in tree]
                    page_seen = page_seen or any(role == "document web" for role, _, _ in tree)
                    found = test(tree)
                    if found:
                        return found
            time.sleep(0.2)
        if page_seen:
            return None
        # Never read over the whole wait: a skip only when nothing points at the program.
        log = self.log_text()
        tail = "\n".join(log.splitlines()[-30:])
        if self.program.poll() is not None:
            raise Unreadable(f"the program ended with status {self.program.returncode}:\n{tail}")
        if "the web process of window main" in log:
            raise Unreadable(f"the page's web process crashed:\n{tail}")
        if not joined:
            raise Unreadable("the program never joined the accessibility tree")
        if "[ipc] reply main" not in log:
            raise Unreadable(f"the page never had an answer from the program:\n{tail}")
        raise PageNotInTree()

    def close(self):
        stop(self.program)
        self.log.close()
        self.xvfb.terminate()
        self.xvfb.wait()
        shutil.rmtree(self.base, ignore_errors=True)

    def heading(self):
        return self.find(
            lambda tree: next((n for role, name, n in tree if role == "heading" and name), None))


def check_language(lang, language, failures, shots):
    session = Session(lang)
    try:
        expected = pack_text(language, "onboarding", "welcome.title")
        heading = session.heading()
        if not heading or heading.get_name() != expected:
            failures.append(f"{lang}: first heading {heading and heading.get_name()!r}, "
                            f"expected {expected!r}")
            return
        if language == "zh":
            shots["font"] = settled_crop(session)
    finally:
        session.close()


def check_cjk_glyphs(failures, shots):
    # The family the page asks for first is the one fontconfig gives.
    css = "".join(open(p, encoding="utf-8").read()
                  for p in glob.glob(os.path.join(WEB_DIST, "assets", "*.css")))
    match = re.search(r'--font-sans:\s*"([^"]+)"', css)
    if not match:
        failures.append("no --font-sans in the built style sheet")
        return
    family = match.group(1)
    found = subprocess.run(["fc-match", "-f", "%{family}", family], capture_output=True,
                           text=True).stdout
    if family not in found.split(","):
        failures.append(f"fc-match {family!r} gives {found!r}: the font is not installed")

    # The same heading with every CJK font removed from fontconfig's view.
    conf_dir = tempfile.mkdtemp(prefix="zv-fonts-")
    conf = os.path.join(conf_dir, "fonts.conf")
    with open(conf, "w") as f:
        f.write('<?xml version="1.0"?><!DOCTYPE fontconfig SYSTEM "fonts.dtd"><fontconfig>'
                "<include>/etc/fonts/fonts.conf</include><selectfont><rejectfont>"
                "<glob>*CJK*</glob><glob>*cjk*</glob><glob>*wqy*</glob>"
                "</rejectfont></selectfont></fontconfig>")
    session = Session("zh_CN.UTF-8", {"FONTCONFIG_FILE": conf})
    try:
        heading = session.heading()
        missing = heading and settled_crop(session)
    finally:
        session.close()
        shutil.rmtree(conf_dir, ignore_errors=True)
    if not shots.get("font"):
        failures.append("the Chinese heading was not painted")
    elif not missing:
        failures.append("the Chinese heading was not painted without the CJK fonts")
    elif shots["font"] == missing:
        failures.append("the Chinese heading looks the same with and without the CJK font")


def check_top_bar(lang, language, failures):
    session = Session(lang, workspace=True)
    try:
        # Shown only while the local service runs (a local one offers no Disconnect).
        web_access = pack_text(language, "topbar", "webAccess")

        def running_bar(tree):
            if not any(role == "push button" and name == web_access for role, name, _ in tree):
                return None
            return next((n for role, _, n in tree if role == "header"), None)

        header = session.find(running_bar)
        if not header:
            failures.append(f"{lang}: no top bar with {web_access!r} (service not seen running)")
            return
        _, bar_y, _, bar_height = extents(header)
        items = [extents(n) for role, _, n in nodes(header, [])[1:]
                 if role in ("push button", "label", "section")]
        tallest = max(h for _, _, _, h in items)
        rows = {round((y + h / 2 - bar_y) / tallest) for _, y, _, h in items}
        if bar_height >= 2 * tallest or len(rows) != 1:
            failures.append(f"{lang}: the top bar is {bar_height}px high with items on rows "
                            f"{sorted(rows)} (items {items})")
    finally:
        session.close()


CHECKS = {
    "english": lambda failures: check_language("C.UTF-8", "en", failures, {}),
    "chinese": lambda failures: check_chinese(failures),
    "top-bar-english": lambda failures: check_top_bar("C.UTF-8", "en", failures),
    "top-bar-chinese": lambda failures: check_top_bar("zh_CN.UTF-8", "zh", failures),
}


def check_chinese(failures):
    shots = {}
    check_language("zh_CN.UTF-8", "zh", failures, shots)
    check_cjk_glyphs(failures, shots)


def record_skip():
    """The machine's load as the check gives up, left where scripts/test judges the skip
    (ZV_SKIP_RECORDS, named after the test); the 1-minute figure."""
    with open("/proc/loadavg", encoding="ascii") as f:
        load = f.read()
    folder, test = os.environ.get("ZV_SKIP_RECORDS"), os.environ.get("ZV_TEST_NAME")
    if folder and test:
        with open(os.path.join(folder, test), "w", encoding="ascii") as f:
            f.write(load)
    return load.split()[0]


def run_check(name):
    """One check on an accessibility bus of its own (a bus outlives the programs it served
    badly: later programs' trees stay empty)."""
    Atspi.init()
    failures = []
    try:
        CHECKS[name](failures)
    except PageNotInTree:
        load = record_skip()
        print(f"SKIP {name}: the program, its window and its page were up, but the page never "
              f"joined the accessibility tree (1-minute load {load} on {os.cpu_count()} cores)",
              flush=True)
        return SKIP
    except Unreadable as e:
        failures.append(f"the page could not be read: {e}")
    for failure in failures:
        print("FAIL:", failure, flush=True)
    if failures:
        print("last accessibility tree seen:", LAST_TREE[:60], flush=True)
    return 1 if failures else 0


def main(name):
    if name not in CHECKS:
        print(f"unknown check {name!r}; the checks: {', '.join(CHECKS)}", flush=True)
        return 2
    server = ThreadingHTTPServer(("127.0.0.1", 18900), Backend)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    try:
        status = subprocess.run(["dbus-run-session", "--", sys.executable, __file__, *sys.argv[1:5],
                                 name, "--on-own-bus"]).returncode
    finally:
        server.shutdown()
    outcome = {0: "passed", SKIP: "skipped"}.get(status, f"failed ({status})")
    print(f"first run end-to-end, {name}: {outcome}", flush=True)
    return status if status in (0, SKIP) else 1


if __name__ == "__main__":
    sys.exit(run_check(sys.argv[5]) if sys.argv[6:7] == ["--on-own-bus"] else main(sys.argv[5]))
