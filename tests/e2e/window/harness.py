"""The real program in its real window, driven by WebDriver.

Each test gets its own folder with HOME, the data root and XDG_RUNTIME_DIR, its own Xvfb (a
display Xvfb picks itself) and its own WebKitWebDriver, which starts the program in automation
mode (`--automation` with ZELMORVIN_AUTOMATION=1). Run it through `isolated` (own session bus,
PID and network namespaces; see CMakeLists.txt).

Environment:
  ZV_INVOKE=<path>      the zv-invoke tool (set by CTest), which lays out the data root
  ZV_WINDOW_VISIBLE=1   show the window on the current DISPLAY instead of a private Xvfb
  ZV_WINDOW_KEEP=1      keep the test folder afterwards
"""

import contextlib
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import traceback
import unittest

from selenium import webdriver
from selenium.common.exceptions import (ElementClickInterceptedException,
                                        ElementNotInteractableException,
                                        StaleElementReferenceException, TimeoutException,
                                        WebDriverException)
from selenium.webdriver.common.by import By
from selenium.webdriver.remote.command import Command
from selenium.webdriver.support.ui import WebDriverWait
from selenium.webdriver.webkitgtk.options import Options

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import proc_table  # noqa: E402
from xvfb import start_xvfb  # noqa: E402

# The name the program gives WebDriver sessions (the configuration's product name).
BROWSER_NAME = "Zelmorvin Desktop"
# The runner's limit for this test (CTest's TIMEOUT, given as ZV_TEST_TIMEOUT). No wait has a
# budget of its own, which a busy machine could use up: each waits for its event until shortly
# before that limit, so it gives up only where the runner would end the test anyway, and then
# naming what it waited for, with the screenshot and the log. A sixth of the limit is kept back
# for that report and the teardown, which a busy machine slows as much as the test.
TEST_LIMIT = float(os.environ.get("ZV_TEST_TIMEOUT", "900"))
DEADLINE = time.monotonic() + TEST_LIMIT * 5 / 6


def time_left():
    """The seconds a wait may still take."""
    return max(0.0, DEADLINE - time.monotonic())


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_until(condition, what="condition", interval=0.05, until_deadline=True):
    """Polls `condition` until it returns something true. Raises AssertionError when the test's
    time is up (unless `until_deadline` is false: a teardown after it, which only the runner's
    limit ends) or when a page the test drives was reloaded meanwhile (see Window.reloads)."""
    reloaded = page_reload_watch()
    while True:
        value = condition()
        if value:
            return value
        reloaded(what)
        if until_deadline and time_left() <= 0:
            raise AssertionError(f"timed out waiting for {what}")
        time.sleep(interval)


# The windows whose page a test drives: a wait ends when one of them is reloaded under it.
WATCHED = set()


def page_reload_watch():
    """A check that raises AssertionError once a watched window's page has been reloaded since
    this call (its web process ended): the page the wait is about has started over, so it will
    not come, and the failure gets its second chance at once (see main) instead of at the
    test's limit."""
    before = {window: window.reloads() for window in WATCHED}

    def reloaded(what):
        for window, count in before.items():
            if window.reloads() > count:
                raise AssertionError(f"the page was reloaded while waiting for {what}")
    return reloaded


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
        self.failed = False  # a failed test keeps its folder: log, screenshot, data root
        self.driver_process = None
        self.driver = None
        self.watch_reloads = True  # off for a test that crashes the page on purpose
        self.log_read = 0  # how much of the log reloads() has read, and what it counted there
        self.reloads_seen = 0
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
            # Tests talk only to this machine: https (the update check) goes to a closed port.
            "https_proxy": "http://127.0.0.1:9",
            "HTTPS_PROXY": "http://127.0.0.1:9",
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
        # A script or a load may take as long as the test: WebDriver's own limits (30 s for a
        # script) are reached by a page that a busy machine keeps from running.
        self.driver.set_script_timeout(TEST_LIMIT)
        self.driver.set_page_load_timeout(TEST_LIMIT)
        if self.watch_reloads:
            WATCHED.add(self)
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

    def wait_exit_status(self):
        """The program's exit status, once it has ended."""
        wait_until(lambda: os.path.exists(self.status_path), "the program to end")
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
        WATCHED.discard(self)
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
        self.end_leftovers()
        if getattr(self, "log", None):
            self.log.close()

    def end_leftovers(self):
        """Ends what still works on this data root, such as the backend of a program that the
        session's end killed: the next test of the file then finds the backend's port free."""
        for process in proc_table.of_root(self.root):
            with contextlib.suppress(ProcessLookupError):
                os.kill(process.pid, signal.SIGKILL)
        wait_until(lambda: all(p.state == "Z" for p in proc_table.of_root(self.root)),
                   "the processes left on the data root to end", until_deadline=False)

    def cleanup(self):
        if os.environ.get("ZV_WINDOW_KEEP") != "1" and not self.failed:
            shutil.rmtree(self.base, ignore_errors=True)

    # --- what a failure shows -----------------------------------------------------------------

    def report_failure(self):
        """Prints the page's console, the program's log and where the screenshot is; the log."""
        out = sys.stderr
        self.failed = True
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
                print(self.page_text(), file=out)
        text = ""
        with contextlib.suppress(OSError), open(self.log_path, encoding="utf-8",
                                                errors="replace") as f:
            text = f.read()
        # First what a shortened report must still show: how the program and its page ended.
        print(f"--- the program: {self.ending()}", file=out)
        for line in text.splitlines():
            if "the web process of window" in line:
                print(f"--- {line}", file=out)
        print("--- the log's last lines:\n" + "\n".join(text.splitlines()[-25:]), file=out)
        print("--- page console and program log (" + self.log_path + "):", file=out)
        print(text[-60000:], file=out)
        print("--- end of log", file=out)
        return text

    def ending(self):
        """How the program ended, as the launcher recorded it, or that it still runs."""
        with contextlib.suppress(OSError, ValueError), open(self.status_path,
                                                            encoding="utf-8") as f:
            status = int(f.read().strip())
            return (f"killed by signal {status - 128}" if status > 128 else
                    f"ended with status {status}")
        return "still running"

    def lost_page(self, error, log):
        """What the test lost when the page's web process ended under it and the program
        reloaded the page (its log says so): the WebDriver session, which the engine may end
        with the page, or the page's state, which the reload set back to its start. None when
        the log shows no reload: then the failure is the test's own."""
        reload = PAGE_RELOADED.search(log)
        if not reload:
            return None
        window, why = reload.groups()
        ended = (isinstance(error, WebDriverException) and not isinstance(error, TimeoutException)
                 and not self.session_answers())
        lost = "the WebDriver session with it" if ended else "where the test was"
        first = str(error).strip().splitlines()
        return (f"the web process of window {window} {why} and the program reloaded the page, "
                f"which lost {lost} ({type(error).__name__}{': ' + first[0] if first else ''})")

    def session_answers(self):
        if not self.driver:
            return False
        try:
            self.driver.execute(Command.GET_CURRENT_URL)
            return True
        except WebDriverException:
            return False

    def reloads(self):
        """How many times the program has reloaded a page whose web process ended, as its log
        says so far (read on from where the last call stopped)."""
        with contextlib.suppress(OSError), open(self.log_path, "rb") as f:
            f.seek(self.log_read)
            lines = f.read()
            lines = lines[:lines.rfind(b"\n") + 1]  # whole lines only
            self.log_read += len(lines)
            self.reloads_seen += len(PAGE_RELOADED.findall(lines.decode("utf-8", "replace")))
        return self.reloads_seen

    def log_text(self):
        with open(self.log_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    # --- driving the page ---------------------------------------------------------------------

    def wait(self, condition, what):
        """Waits for a WebDriver condition (a function of the driver), as wait_until does."""
        reloaded = page_reload_watch()

        def watched(driver):
            value = condition(driver)
            if not value:
                reloaded(what)
            return value

        return WebDriverWait(self.driver, time_left(), poll_frequency=0.05,
                             ignored_exceptions=(StaleElementReferenceException,)).until(
            watched, f"timed out waiting for {what}")

    def displayed(self, by, query, what, enabled=False):
        """The first displayed (and, with `enabled`, enabled) element matching the query."""

        def found(driver):
            for element in driver.find_elements(by, query):
                with contextlib.suppress(StaleElementReferenceException):
                    if element.is_displayed() and (not enabled or element.is_enabled()):
                        return element
            return False

        return self.wait(found, what)

    def find_text(self, text, tag="*"):
        """The first displayed element whose text is `text`."""
        xpath = f"//{tag}[normalize-space(.)={xpath_literal(text)}]"
        return self.displayed(By.XPATH, xpath, f"{tag} showing {text!r}")

    def click_text(self, text, tag="button"):
        """Clicks the displayed, enabled element showing `text`, as a user would."""
        xpath = f"//{tag}[normalize-space(.)={xpath_literal(text)}]"
        element = self.displayed(By.XPATH, xpath, f"clickable {tag} {text!r}", True)
        return self.click(element)

    def click(self, element):
        """Scrolls the element into the middle of its pane, as a user would, and clicks it once
        nothing covers it any more (a toast or an overlay that is going away) and it can take a
        click (a list that is still being laid out after a re-render)."""
        self.driver.execute_script("arguments[0].scrollIntoView({block: 'center'})", element)

        def clicked(driver):
            try:
                element.click()
                return True
            except (ElementClickInterceptedException, ElementNotInteractableException):
                return False

        self.wait(clicked, "the element to be clickable, uncovered")
        return element

    def toast_passes(self, text):
        """Waits for the toast that says `text` to show and then to go by itself, as a user
        reads a toast before going on: one that is still sliding in over a button takes the
        click meant for the button."""
        script = ("return [...document.querySelectorAll('[data-sonner-toast]')]"
                  ".some(t => t.textContent.includes(arguments[0]))")
        self.wait(lambda d: d.execute_script(script, text), f"the toast {text!r}")
        self.wait(lambda d: not d.execute_script(script, text), f"the toast {text!r} to go")

    def css(self, selector):
        return self.displayed(By.CSS_SELECTOR, selector, f"element {selector}")

    def page_text(self):
        return self.driver.find_element(By.TAG_NAME, "body").text

    def wait_text(self, text):
        return self.wait(lambda d: text in d.find_element(By.TAG_NAME, "body").text,
                         f"page text {text!r}")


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
        self.window.watch_reloads = not getattr(getattr(self, self._testMethodName),
                                                "crashes_the_page", False)
        self.addCleanup(self.window.cleanup)
        self.prepare()
        self.addCleanup(self.window.stop)

    def prepare(self):
        """Before the program starts: lay out the data root, start fixtures."""

    def _callTestMethod(self, method):
        try:
            method()
        except BaseException as error:
            traceback.print_exc()
            log = self.window.report_failure()
            cause = None if getattr(method, "crashes_the_page", False) else \
                self.window.lost_page(error, log)
            if cause:
                LOST_PAGE[self.id()] = cause
            raise


def crashes_the_page(test):
    """Marks a test that crashes the page on purpose: its failures never get a second chance."""
    test.crashes_the_page = True
    return test


# The program reloads a page whose web process ended, whatever the reason, and logs it
# ("window: the web process of window main crashed; reloading"). The test cannot follow: the
# engine may end the WebDriver session with the page, and the reloaded page starts over. A test
# that failed after such a reload runs once more; any other failure, a failure of the second
# run, or one of a test that crashes the page on purpose, stands. Test id -> what was lost.
PAGE_RELOADED = re.compile(r"the web process of window (\S+) ([^;\n]+); reloading")
LOST_PAGE = {}


def record_second_chance(test, cause):
    """Says that `test` runs again and why, on standard error and, under scripts/test, in a
    record that its totals list (ZV_RETRY_RECORDS, one file per test)."""
    name = f"{os.environ.get('ZV_TEST_NAME') or os.path.basename(sys.argv[0])} {test}"
    print(f"--- second chance for {name}: {cause}", file=sys.stderr, flush=True)
    folder = os.environ.get("ZV_RETRY_RECORDS")
    if folder:
        with open(os.path.join(folder, name.replace("/", "_")), "w", encoding="utf-8") as f:
            f.write(f"{name}: {cause}\n")


def main(argv=None):
    argv = list(sys.argv if argv is None else argv)
    if len(argv) < 2:
        print(f"usage: {argv[0]} PROGRAM [unittest options]", file=sys.stderr)
        return 2
    WindowTest.PROGRAM = os.path.abspath(argv.pop(1))
    result = unittest.main(argv=argv, module="__main__", verbosity=2, exit=False).result
    failed = sorted({test.id() for test, _ in result.failures + result.errors})
    if not failed or not set(failed) <= set(LOST_PAGE):
        return 0 if result.wasSuccessful() else 1
    for test in failed:
        record_second_chance(test, LOST_PAGE[test])
    LOST_PAGE.clear()
    again = unittest.defaultTestLoader.loadTestsFromNames(failed)
    return 0 if unittest.TextTestRunner(verbosity=2).run(again).wasSuccessful() else 1


def write_json(path, value):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        json.dump(value, f, ensure_ascii=False, indent=2)


# --- the fixture backend --------------------------------------------------------------------

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(os.path.dirname(os.path.dirname(HERE)), "fixtures")
APP_VERSION = "1.27.5"  # the program's own: the start-up check then keeps the backend
SYSTEM_PYTHON = "/usr/bin/python3"
WORKSPACE = "default"


def build_package_index(folder):
    """A local package index with the fixture backend as the `zelmorvin` package; the folder
    of wheels."""
    subprocess.run([SYSTEM_PYTHON, os.path.join(FIXTURES, "zelmorvin_pkg", "build_fixture.py"),
                    "--source", os.path.join(FIXTURES, "window_backend"), folder, APP_VERSION],
                   check=True)
    return os.path.join(folder, "packages")


class Backend:
    """The fixture backend of one test: installed into the data root's venv, served on the
    workspace's port once the program starts it, steered through /__fixture/."""

    def __init__(self, window, port=18900):
        self.window = window
        self.port = port  # the page's local address; each test has its own loopback
        self.workspace_dir = os.path.join(window.root, "workspaces", WORKSPACE)
        self.record_dir = os.path.join(self.workspace_dir, "data", "fixture")
        self.requests_path = os.path.join(self.record_dir, "requests.jsonl")

    def invoke(self, name, payload):
        """One of the program's commands, headless (zv-invoke), with the test's environment."""
        ran = subprocess.run([os.environ["ZV_INVOKE"], name, json.dumps(payload)],
                             env=self.window.env, capture_output=True, text=True)
        if ran.returncode != 0:
            raise AssertionError(f"{name} failed: {ran.stderr}")
        return json.loads(ran.stdout) if ran.stdout.strip() else None

    def create_workspace(self):
        self.invoke("create_workspace", {"id": WORKSPACE, "name": "Default", "setCurrent": True})
        self.invoke("workspace_update_env",
                    {"workspaceId": WORKSPACE, "entries": [{"key": "API_PORT",
                                                            "value": str(self.port)}]})

    def ready_with_orgs(self, orgs):
        """Installed, with a workspace, multi-agent mode on and `orgs` listed."""
        self.install()
        self.create_workspace()
        self.answer("GET /api/config/agent-mode", {"multi_agent_enabled": True})
        self.answer("GET /api/orgs", orgs)

    def install(self):
        """The data root's venv with the fixture backend, as the program's pip step leaves it."""
        packages = build_package_index(os.path.join(self.window.base, "index"))
        venv = os.path.join(self.window.root, "venv")
        subprocess.run([SYSTEM_PYTHON, "-m", "venv", venv], check=True)
        subprocess.run([os.path.join(venv, "bin", "python"), "-m", "pip", "install", "--quiet",
                        "--no-index", "--find-links", packages, "zelmorvin"], check=True)

    def answer(self, route, body):
        """The JSON answer of "METHOD /path", set before the backend starts."""
        path = os.path.join(self.record_dir, "answers.json")
        answers = {}
        if os.path.exists(path):
            with open(path, encoding="utf-8") as f:
                answers = json.load(f)
        answers[route] = body
        write_json(path, answers)

    # --- while it runs

    def url(self, path):
        return f"http://127.0.0.1:{self.port}{path}"

    def call(self, method, path, body=None):
        import urllib.request
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request(self.url(path), data=data, method=method,
                                         headers={"Content-Type": "application/json"})
        with urllib.request.urlopen(request, timeout=max(time_left(), 1)) as response:
            return json.loads(response.read() or b"null")

    def answering_pid(self):
        """The pid the backend reports, or None while nothing answers."""
        with contextlib.suppress(OSError, ValueError):
            health = self.call("GET", "/api/health")
            if health.get("status") == "ok":
                return health.get("pid")
        return None

    def alive(self):
        return self.answering_pid() is not None

    def pid(self):
        return self.call("GET", "/api/health")["pid"]

    def push(self, event, data):
        return self.call("POST", "/__fixture/push", {"event": event, "data": data})["sent"]

    def requests(self):
        """Every request the backend got, in order (WS: an event-socket upgrade)."""
        if not os.path.exists(self.requests_path):
            return []
        with open(self.requests_path, encoding="utf-8") as f:
            return [json.loads(line) for line in f if line.strip()]

    def wait_request(self, predicate, what):
        """Waits until a recorded request matches; returns it."""
        def match():
            for entry in self.requests():
                if predicate(entry):
                    return entry
            return None
        return wait_until(match, f"the backend to receive {what}")


class RemoteBackend(Backend):
    """The fixture backend as a remote server the page connects to: run by the test from the
    fixture's source with Debian's interpreter, in a folder of its own, signed in already. Its
    command line is not a backend's, so the program's sweeps leave it alone."""

    def __init__(self, window, port):
        super().__init__(window, port)
        self.workspace_dir = os.path.join(window.base, "remote")
        self.record_dir = os.path.join(self.workspace_dir, "data", "fixture")
        self.requests_path = os.path.join(self.record_dir, "requests.jsonl")
        self.process = None

    def start(self):
        os.makedirs(self.workspace_dir, exist_ok=True)
        with open(os.path.join(self.workspace_dir, ".env"), "w", encoding="utf-8") as f:
            f.write(f"API_PORT={self.port}\n")
        self.answer("GET /api/auth/check", {"authenticated": True})
        self.answer("GET /api/health", {"version": APP_VERSION})
        self.process = subprocess.Popen(
            [SYSTEM_PYTHON, "-c", "import sys; sys.path.insert(0, sys.argv[1]); "
             "from zelmorvin.main import main; sys.exit(main(['serve']))",
             os.path.join(FIXTURES, "window_backend")], cwd=self.workspace_dir)
        wait_until(self.alive, what=f"the remote server on port {self.port}")

    def stop(self):
        if self.process:
            self.process.terminate()
            self.process.wait()
