"""The real program in its real window, driven by WebDriver.

Each test gets its own folder with HOME, the data root and XDG_RUNTIME_DIR, its own Xvfb (a
display Xvfb picks itself) and its own WebKitWebDriver, which starts the program in automation
mode (`--automation` with ZELMORVIN_AUTOMATION=1). Run it under dbus-run-session and, since the
program's exit clean-up stops every process with a backend's command line, inside its own PID
namespace (see CMakeLists.txt).

Environment:
  ZV_WINDOW_VISIBLE=1   show the window on the current DISPLAY instead of a private Xvfb
  ZV_WINDOW_KEEP=1      keep the test folder afterwards
"""

import contextlib
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import traceback
import unittest

from selenium import webdriver
from selenium.common.exceptions import StaleElementReferenceException, WebDriverException
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait
from selenium.webdriver.webkitgtk.options import Options

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from xvfb import start_xvfb  # noqa: E402

# The name the program gives WebDriver sessions (the configuration's product name).
BROWSER_NAME = "Zelmorvin Desktop"
# Generous: the machine may be busy, and every wait ends as soon as its condition holds.
WAIT = float(os.environ.get("ZV_WINDOW_WAIT", "60"))


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_until(condition, timeout=WAIT, what="condition", interval=0.05):
    """Polls `condition` until it returns something true; raises AssertionError on time-out."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out waiting for {what}")
        time.sleep(interval)


class Window:
    """One program under WebDriver: its folders, environment, driver and log."""

    def __init__(self, program, name, extra_env=None):
        self.program = program
        self.base = tempfile.mkdtemp(prefix=f"zv-window-{name}-")
        self.home = os.path.join(self.base, "home")
        self.root = os.path.join(self.base, "root")
        self.runtime_dir = os.path.join(self.base, "run")
        for d in (self.home, self.root, self.runtime_dir):
            os.makedirs(d, mode=0o700)
        self.log_path = os.path.join(self.base, "program.log")
        self.screenshot_path = os.path.join(self.base, "failure.png")
        self.status_path = os.path.join(self.base, "exit-status")
        self.xvfb = None
        self.driver_process = None
        self.driver = None
        self.env = dict(os.environ)
        self.env.update({
            "HOME": self.home,
            "ZELMORVIN_ROOT": self.root,
            "XDG_RUNTIME_DIR": self.runtime_dir,
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "XDG_DATA_HOME": os.path.join(self.home, ".local", "share"),
            "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
            "ZELMORVIN_AUTOMATION": "1",
            "ZELMORVIN_IPC_TRACE": "1",
            "LANG": "en_US.UTF-8",
            "LANGUAGE": "en",
            "NO_AT_BRIDGE": "1",
            "GDK_BACKEND": "x11",
        })
        self.env.update(extra_env or {})

    # --- start and stop ---------------------------------------------------------------------

    def start(self):
        if os.environ.get("ZV_WINDOW_VISIBLE") != "1" or not os.environ.get("DISPLAY"):
            self.xvfb, display = start_xvfb()
            self.env["DISPLAY"] = display
        port = free_port()
        self.log = open(self.log_path, "ab", buffering=0)
        # The program inherits the driver's environment and output: its log is this file.
        self.driver_process = subprocess.Popen(
            ["WebKitWebDriver", f"--port={port}", "--host=127.0.0.1"],
            env=self.env, stdout=self.log, stderr=subprocess.STDOUT, cwd=self.base)
        url = f"http://127.0.0.1:{port}"
        wait_until(lambda: self._driver_listening(port), what="WebKitWebDriver to listen")
        options = Options()
        options.binary_location = self.launcher()
        options.add_argument("--automation")
        options.set_capability("browserName", BROWSER_NAME)
        self.driver = webdriver.Remote(command_executor=url, options=options)
        return self.driver

    def launcher(self):
        """A script the driver starts in the program's place: it runs the program and writes
        its exit status to a file, so a test can wait for the exit and check the status."""
        path = os.path.join(self.base, "launch-program")
        with open(path, "w", encoding="utf-8") as f:
            f.write("#!/bin/sh\n"
                    f'"{self.program}" "$@"\n'
                    f'echo $? > "{self.status_path}.tmp" && mv "{self.status_path}.tmp" '
                    f'"{self.status_path}"\n')
        os.chmod(path, 0o755)
        return path

    def wait_exit_status(self, timeout=WAIT):
        """The program's exit status, once it has ended."""
        wait_until(lambda: os.path.exists(self.status_path), timeout, "the program to end")
        with open(self.status_path, encoding="utf-8") as f:
            return int(f.read().strip())

    @staticmethod
    def _driver_listening(port):
        with contextlib.suppress(OSError), socket.create_connection(("127.0.0.1", port), 0.5):
            return True
        return False

    def quit_session(self):
        """Ends the WebDriver session; the program ends with it."""
        if self.driver:
            with contextlib.suppress(WebDriverException):
                self.driver.quit()
            self.driver = None

    def stop(self):
        self.quit_session()
        if self.driver_process:
            self.driver_process.terminate()
            try:
                self.driver_process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.driver_process.kill()
                self.driver_process.wait()
        if self.xvfb:
            self.xvfb.terminate()
            self.xvfb.wait()
        if getattr(self, "log", None):
            self.log.close()

    def cleanup(self):
        if os.environ.get("ZV_WINDOW_KEEP") != "1":
            shutil.rmtree(self.base, ignore_errors=True)

    # --- what a failure shows -----------------------------------------------------------------

    def report_failure(self):
        """Prints the page's console, the program's log and where the screenshot is."""
        out = sys.stderr
        with contextlib.suppress(Exception):
            if self.driver:
                self.driver.save_screenshot(self.screenshot_path)
            else:  # no session: the X server's picture
                subprocess.run(["import", "-window", "root", self.screenshot_path],
                               env=self.env, timeout=30, check=True)
            print(f"--- screenshot: {self.screenshot_path}", file=out)
        if self.driver:
            with contextlib.suppress(Exception):
                print(f"--- page: {self.driver.current_url}", file=out)
        print("--- page console and program log (" + self.log_path + "):", file=out)
        with contextlib.suppress(OSError), open(self.log_path, encoding="utf-8",
                                                errors="replace") as f:
            text = f.read()
            print(text[-60000:], file=out)
        print("--- end of log", file=out)

    def log_text(self):
        with open(self.log_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    # --- driving the page ---------------------------------------------------------------------

    def wait(self, condition, what, timeout=WAIT):
        """Waits for a WebDriver condition (a function of the driver)."""
        return WebDriverWait(self.driver, timeout, poll_frequency=0.05,
                             ignored_exceptions=(StaleElementReferenceException,)).until(
            condition, f"timed out waiting for {what}")

    def displayed(self, by, query, what, timeout=WAIT, enabled=False):
        """The first displayed (and, with `enabled`, enabled) element matching the query."""

        def found(driver):
            for element in driver.find_elements(by, query):
                with contextlib.suppress(StaleElementReferenceException):
                    if element.is_displayed() and (not enabled or element.is_enabled()):
                        return element
            return False

        return self.wait(found, what, timeout)

    def find_text(self, text, tag="*", timeout=WAIT):
        """The first displayed element whose text is `text`."""
        xpath = f"//{tag}[normalize-space(.)={xpath_literal(text)}]"
        return self.displayed(By.XPATH, xpath, f"{tag} showing {text!r}", timeout)

    def click_text(self, text, tag="button", timeout=WAIT):
        """Clicks the displayed, enabled element showing `text`, as a user would."""
        xpath = f"//{tag}[normalize-space(.)={xpath_literal(text)}]"
        element = self.displayed(By.XPATH, xpath, f"clickable {tag} {text!r}", timeout, True)
        element.click()
        return element

    def css(self, selector, timeout=WAIT):
        return self.displayed(By.CSS_SELECTOR, selector, f"element {selector}", timeout)

    def page_text(self):
        return self.driver.find_element(By.TAG_NAME, "body").text

    def wait_text(self, text, timeout=WAIT):
        return self.wait(lambda d: text in d.find_element(By.TAG_NAME, "body").text,
                         f"page text {text!r}", timeout)


def xpath_literal(text):
    if "'" not in text:
        return f"'{text}'"
    if '"' not in text:
        return f'"{text}"'
    return "concat(" + ", \"'\", ".join(f"'{part}'" for part in text.split("'")) + ")"


class WindowTest(unittest.TestCase):
    """A test with one program in its window; failures print what the window saw."""

    PROGRAM = None  # set by main()
    extra_env = None

    def setUp(self):
        self.window = Window(self.PROGRAM, self.id().split(".")[-1], self.extra_env)
        self.addCleanup(self.window.cleanup)
        self.prepare()
        self.addCleanup(self.window.stop)

    def prepare(self):
        """Before the program starts: lay out the data root, start fixtures."""

    def _callTestMethod(self, method):
        try:
            method()
        except BaseException:
            traceback.print_exc()
            self.window.report_failure()
            raise


def main(argv=None):
    argv = list(sys.argv if argv is None else argv)
    if len(argv) < 2:
        print(f"usage: {argv[0]} PROGRAM [unittest options]", file=sys.stderr)
        return 2
    WindowTest.PROGRAM = os.path.abspath(argv.pop(1))
    unittest.main(argv=argv, module="__main__", verbosity=2)
    return 0


def write_json(path, value):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        json.dump(value, f, ensure_ascii=False, indent=2)
