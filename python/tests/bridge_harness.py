"""Runs the bridge module as the application runs it (a child process), against local fakes of
the providers and platforms, and the skill sources the tests install."""
import io
import json
import os
import subprocess
import sys
import tempfile
import unittest
import zipfile
from pathlib import Path

from fake_platform import FakePlatform

PACKAGE_ROOT = Path(__file__).resolve().parents[1]
PLATFORM_VARIABLES = ["VELSARIO_FEISHU_BASE_URL", "VELSARIO_WECOM_BASE_URL",
                      "VELSARIO_QQBOT_BASE_URL", "VELSARIO_QQBOT_API_BASE_URL",
                      "VELSARIO_WECHAT_BASE_URL", "VELSARIO_SKILL_SEARCH_URL",
                      "VELSARIO_GITHUB_ARCHIVE_URL", "VELSARIO_GITEE_BASE_URL"]
# Guards against a hang only: every run ends long before on its own.
RUN_GUARD_SECONDS = 60
# Who runs the bridge where the tests run as root and a permission must count.
NOBODY = 65534

sys.path.insert(0, str(PACKAGE_ROOT))


def subcommand_flags():
    """Every subcommand of the bridge with its flags, as its parser declares them."""
    from zelmorvin.velsario.bridge import build_parser
    commands = next(a for a in build_parser()._actions if a.dest == "command").choices
    return {name: [a.option_strings[0] for a in parser._actions if a.option_strings
                   and a.dest != "help"]
            for name, parser in commands.items()}


class BridgeTestCase(unittest.TestCase):
    def setUp(self):
        self.fake = FakePlatform()
        self.addCleanup(self.fake.close)
        self.tmp = Path(tempfile.mkdtemp(prefix="bridge-test-"))
        self.addCleanup(lambda: subprocess.run(["rm", "-rf", str(self.tmp)]))
        self.ws = self.tmp / "workspaces" / "w1"
        self.ws.mkdir(parents=True)
        self.lark = FakePlatform()
        self.addCleanup(self.lark.close)

    def as_owner(self):
        """Runs the bridge from now on as the owner of the test's files, who is not root (root
        reads and moves whatever the permissions say)."""
        if os.geteuid() == 0:
            subprocess.run(["chown", "-R", f"{NOBODY}:{NOBODY}", str(self.tmp)], check=True)
            self.user = NOBODY

    def start_bridge(self, *args, env=None, cwd=None, script=None, prefix=()):
        """A run of the bridge; with `script`, of that Python text instead, given `args`; with
        `prefix`, by that command (which runs the rest of its arguments)."""
        child_env = {k: v for k, v in os.environ.items() if not k.startswith("VELSARIO_")}
        child_env.update({v: self.fake.url for v in PLATFORM_VARIABLES})
        child_env["VELSARIO_LARK_BASE_URL"] = self.lark.url
        child_env["PYTHONPATH"] = str(PACKAGE_ROOT)
        child_env["NO_PROXY"] = "127.0.0.1,localhost"
        # As the application runs every Python child.
        child_env.update(PYTHONUTF8="1", PYTHONIOENCODING="utf-8")
        child_env.update(env or {})
        user = getattr(self, "user", None)
        # Another user may not reach this interpreter (one in root's home): the system's then.
        python = sys.executable if user is None else "/usr/bin/python3"
        command = ["-c", script] if script else ["-m", "zelmorvin.velsario.bridge"]
        run = subprocess.Popen([*prefix, python, *command, *args],
                               env=child_env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               stdin=subprocess.DEVNULL, text=True, cwd=cwd, user=user,
                               group=user, extra_groups=[] if user is not None else None)
        self.addCleanup(self._end, run)
        return run

    @staticmethod
    def _end(run):
        """A run a failed test left: ended, its pipes closed."""
        if run.returncode is None:
            run.kill()
            run.communicate()

    def finish(self, run):
        """(exit code, stdout, stderr) once the run ended; a failure is always told in words."""
        try:
            out, err = run.communicate(timeout=RUN_GUARD_SECONDS)
        except subprocess.TimeoutExpired:
            run.kill()
            run.communicate()
            self.fail(f"the bridge did not end: {run.args[3:]}")
        # Python's own words for its own failure: no refusal of ours says them.
        self.assertNotRegex(err, r"Traceback|failed: \w+(Error|Exception)\b|"
                                 r"maximum recursion depth")
        return run.returncode, out, err

    def run_bridge(self, *args, env=None, expect_rc=0):
        rc, out, err = self.finish(self.start_bridge(*args, env=env))
        self.assertEqual(rc, expect_rc, err)
        self.stderr = err
        return json.loads(out) if rc == 0 else None

    def write(self, relative, text, root=None):
        path = (root or self.ws) / relative
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text, encoding="utf-8")
        return path


class SkillsTestCase(BridgeTestCase):
    """Installs into the workspace's skills folder and looks at what is there."""

    def tree(self):
        """The skills folder as it is: every path below it, with each file's content."""
        root = self.ws / "skills"
        return {p.relative_to(root).as_posix(): p.read_bytes() if p.is_file() else None
                for p in root.rglob("*")}

    def source(self, name, skills):
        for skill in skills:
            self.write(f"{skill}/SKILL.md", skill_text(skill), root=self.tmp / name)
        return self.tmp / name

    def install(self, source, expect_rc=0):
        return self.run_bridge("install-skill", f"--workspace-dir={self.ws}",
                               f"--url={source}", expect_rc=expect_rc)

    def skill_ids(self):
        listed = self.run_bridge("list-skills", f"--workspace-dir={self.ws}")["skills"]
        return [s["skill_id"] for s in listed]

    def uninstall(self, *names):
        for name in names:
            self.run_bridge("uninstall-skill", f"--workspace-dir={self.ws}",
                            f"--skill-name={name}")


SKILL = """---
name: {name}
description: >
  Does things
  well.
name_i18n:
  zh: 演示
  en: Demo
category: tools
{extra}config:
  - key: DEMO_TOKEN
    label: Token
    required: true
    type: secret
  - key: DEMO_MODE
    type: select
    options: [fast, "slow"]
    default: fast
---
# Body
"""


def skill_text(name, extra=""):
    return SKILL.format(name=name, extra=extra)


def already_installed(name):
    """The refusal of a source whose skills are all there with its files: done, for the page."""
    return f"该技能已安装 (skill already installed): {name}\n"


def another_version(name):
    """The refusal of a source whose skill `name` is there with other files: no done install."""
    return (f"技能 {name} 已有另一版本 (another version of skill {name} is installed, with other "
            "files than this source holds): uninstall it to install these\n")


def nest(top, levels, closed=(), name="d" * 200):
    """A chain of `levels` folders called `name` below `top` (with a long name, deeper than any
    path can name), each holding a file; the folders at the depths in `closed` are closed to
    everyone."""
    fds = [os.open(top, os.O_RDONLY | os.O_DIRECTORY)]
    try:
        for _ in range(levels):
            os.mkdir(name, dir_fd=fds[-1])
            fds.append(os.open(name, os.O_RDONLY | os.O_DIRECTORY, dir_fd=fds[-1]))
            os.close(os.open("f", os.O_WRONLY | os.O_CREAT, 0o644, dir_fd=fds[-1]))
        for depth in closed:
            os.chmod(fds[depth], 0)
    finally:
        for fd in fds:
            os.close(fd)


def zip_bytes(files):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w") as archive:
        for name, content in files.items():
            archive.writestr(name, content)
    return buffer.getvalue()


