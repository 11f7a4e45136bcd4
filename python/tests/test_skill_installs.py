"""A skill install is all or nothing, and one bad skill never breaks the others."""
import gc
import os
import signal
import socket
import stat
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path
from unittest import mock

sys.path.insert(0, str(Path(__file__).resolve().parent))
from bridge_harness import (PACKAGE_ROOT, BridgeTestCase, SkillsTestCase,  # noqa: E402
                            already_installed, another_version, nest, skill_text, zip_bytes)

sys.path.insert(0, str(PACKAGE_ROOT))
from zelmorvin.velsario import skill_install  # noqa: E402
from zelmorvin.velsario.output import BridgeFailure  # noqa: E402

DEEP = 3000
# Deeper than any front matter is read, and still short.
NESTED = 200


def deep_mapping(levels):
    return "".join(" " * i + f"k{i}:\n" for i in range(levels)) + " " * levels + "v: 1\n"


class InstallTest(BridgeTestCase):
    def entries(self):
        """Everything in the skills folder, hidden work folders included."""
        root = self.ws / "skills"
        return sorted(p.name for p in root.iterdir()) if root.exists() else []

    def install(self, url, expect_rc=0):
        return self.run_bridge("install-skill", f"--workspace-dir={self.ws}", f"--url={url}",
                               expect_rc=expect_rc)

    def folder_source(self, name="src"):
        source = self.tmp / name
        self.write("SKILL.md", skill_text("good"), root=source)
        self.write("scripts/run.py", "print(1)", root=source)
        return source

    def test_what_cannot_be_installed_is_refused_before_anything_is_placed(self):
        self.write("skills/kept/SKILL.md", skill_text("kept"))

        def plant(kind):
            def make(source):
                target = source / "scripts" / "odd"
                if kind == "fifo":
                    os.mkfifo(target)
                elif kind == "socket":
                    listener = socket.socket(socket.AF_UNIX)
                    listener.bind(str(target))
                    self.addCleanup(listener.close)
                elif kind == "device":
                    os.mknod(target, 0o600 | stat.S_IFCHR, os.makedev(1, 3))
                elif kind == "unreadable":
                    target.write_text("secret")
                    target.chmod(0)
                elif kind == "linked SKILL.md":
                    (source / "SKILL.md").unlink()
                    (source / "SKILL.md").symlink_to(self.tmp / "elsewhere.md")
                    self.write("elsewhere.md", skill_text("elsewhere"), root=self.tmp)
                elif kind == "deep front matter":
                    self.write("SKILL.md", "---\nname: deep\n" + deep_mapping(NESTED) + "---\n",
                               root=source)
                elif kind == "endless front matter":
                    self.write("SKILL.md", "---\nname: long\n" + "a: b\n" * 20000, root=source)
                elif kind == "folders nested without end":
                    nest(source / "scripts", 1200, name="d")
            return make

        kinds = ["fifo", "socket", "device", "unreadable", "linked SKILL.md",
                 "deep front matter", "endless front matter", "folders nested without end"]
        for kind in kinds:
            if kind == "unreadable" and os.geteuid() == 0:
                continue  # nothing is unreadable to root
            with self.subTest(kind):
                source = self.folder_source(f"src-{kind.replace(' ', '-')}")
                plant(kind)(source)
                self.install(source, expect_rc=1)
                self.assertRegex(self.stderr, r"cannot (install|read|copy)|cannot be installed|"
                                              r"nests folders deeper than 64 levels")
                self.assertEqual(self.entries(), ["kept"])

        # Each: the archive's files, and what the refusal says.
        archives = {
            "two skills of one name": ({"r-main/a/twin/SKILL.md": skill_text("t1"),
                                        "r-main/b/twin/SKILL.md": skill_text("t2")},
                                       "two skills that install as twin"),
            "names that become one folder": ({"r-main/my skill/SKILL.md": skill_text("s1"),
                                              "r-main/my-skill/SKILL.md": skill_text("s2")},
                                             "two skills that install as my-skill"),
            "names apart only by case": ({"r-main/Tool/SKILL.md": skill_text("s1"),
                                          "r-main/tool/SKILL.md": skill_text("s2")},
                                         "two skills that install as tool"),
            "names apart by a trailing space or dot": (
                {"r-main/tool /SKILL.md": skill_text("s1"),
                 "r-main/tool./SKILL.md": skill_text("s2")}, "two skills that install as tool"),
            "a name apart only by case from an installed one, other files": (
                {"r-main/Kept/SKILL.md": skill_text("k")}, another_version("kept")),
            "a name apart only by case from an installed one, its files": (
                {"r-main/Kept/SKILL.md": skill_text("kept")}, already_installed("kept")),
            "a file where a folder goes": ({"r-main/x/SKILL.md": skill_text("x"),
                                            "r-main/x/SKILL.md/inner": "clash"},
                                           "cannot be extracted: File exists"),
            "deep front matter": ({"r-main/d/SKILL.md": "---\n" + deep_mapping(NESTED) + "---\n"},
                                  "front matter nests deeper than 32 levels"),
            "folders nested without end": ({"r-main/d/SKILL.md": skill_text("d"),
                                            "r-main/d/" + "x/" * 1200 + "f": "deep"},
                                           "nests folders deeper than 64 levels"),
            "a path longer than the system takes": (
                {"r-main/d/SKILL.md": skill_text("d"), "r-main/d/" + ("n" * 250 + "/") * 20: "x"},
                "cannot be extracted: File name too long"),
        }
        for kind, (files, said) in archives.items():
            with self.subTest(kind):
                self.fake.route("GET", "/o/r/zip/HEAD", (200, zip_bytes(files)))
                self.install("o/r", expect_rc=1)
                self.assertIn(said, self.stderr)
                self.assertEqual(self.entries(), ["kept"])
                # Told as the source names its skills, not as the work folder holds them.
                self.assertNotIn(".zv-staging", self.stderr)
        # Nothing of the refusals stays in the way of a good install.
        self.install(self.folder_source())
        self.assertEqual(self.entries(), ["good", "kept"])

    def test_a_killed_install_leaves_nothing_that_stays(self):
        dead = subprocess.Popen(["true"])
        dead.wait()
        # Killed with the application, a run is a zombie until whoever inherited it reaps it:
        # it has ended all the same.
        zombie = subprocess.Popen(["true"])
        self.addCleanup(zombie.wait)
        while os.waitid(os.P_PID, zombie.pid, os.WEXITED | os.WNOHANG | os.WNOWAIT) is None:
            os.sched_yield()
        root = self.ws / "skills"
        left = root / f".zv-staging-{dead.pid}-x1"
        self.write("half/SKILL.md", skill_text("half"), root=left)
        left_by_zombie = root / f".zv-staging-{zombie.pid}-x3"
        self.write("half/SKILL.md", skill_text("half"), root=left_by_zombie)
        running = root / f".zv-staging-{os.getpid()}-x2"
        running.mkdir()
        # A run whose pid a process that started later took: it has ended all the same.
        started = int(Path("/proc/self/stat").read_bytes().rpartition(b")")[2].split()[19])
        left_before_reuse = root / f".zv-staging-{os.getpid()}-{started - 1}-x4"
        self.write("half/SKILL.md", skill_text("half"), root=left_before_reuse)
        running_as_named = root / f".zv-staging-{os.getpid()}-{started}-x5"
        running_as_named.mkdir()
        self.install(self.folder_source())
        self.assertEqual(self.entries(), sorted([running.name, running_as_named.name, "good"]))
        listed = self.run_bridge("list-skills", f"--workspace-dir={self.ws}")["skills"]
        self.assertEqual([s["skill_id"] for s in listed], ["good"])

    def test_the_download_and_the_placing_are_two_runs(self):
        self.fake.route("GET", "/o/r/zip/HEAD",
                        (200, zip_bytes({"r-main/a/SKILL.md": skill_text("a")})))
        kept = self.tmp / "download"
        kept.mkdir()
        self.assertEqual(self.run_bridge("install-skill", "--url=o/r", f"--download-to={kept}"),
                         {"ok": True, "downloaded": True})
        self.assertEqual(self.entries(), [])
        requests = len(self.fake.requests)
        answer = self.run_bridge("install-skill", f"--workspace-dir={self.ws}", "--url=o/r",
                                 f"--downloaded={kept}")
        self.assertEqual([s["skill_id"] for s in answer["installed"]], ["a"])
        self.assertEqual(len(self.fake.requests), requests)
        self.assertEqual(self.run_bridge("install-skill", f"--url={self.folder_source()}",
                                         f"--download-to={kept}"),
                         {"ok": True, "downloaded": False})


class DepthTest(BridgeTestCase):
    def test_one_depth_rule_for_a_folder_and_an_archive(self):
        def deep(levels):
            return "d/" * levels

        # Each: a source's files (a repository's archive wraps them in one top folder, <repo>-
        # <ref>), and whether it installs: no folder lies more than 64 levels below the source.
        sources = {
            "a skill 63 deep holding a folder": ([deep(62) + "s/SKILL.md", deep(62) + "s/x/f"],
                                                 True),
            "a skill 64 deep": ([deep(63) + "s/SKILL.md"], True),
            "a skill 64 deep holding a folder": ([deep(63) + "s/SKILL.md", deep(63) + "s/x/f"],
                                                 False),
            "a skill 65 deep": ([deep(64) + "s/SKILL.md"], False),
            "modules 64 deep in a skill": (["s/SKILL.md", "s/node_modules/" + deep(62) + "f"],
                                           True),
            "modules 65 deep in a skill": (["s/SKILL.md", "s/node_modules/" + deep(63) + "f"],
                                           False),
            "a source that is one skill, 64 deep inside": (["SKILL.md", deep(64) + "f"], True),
            "a source that is one skill, 65 deep inside": (["SKILL.md", deep(65) + "f"], False),
        }
        runs = {}
        for number, (kind, (paths, _)) in enumerate(sources.items()):
            files = {path: skill_text("s") for path in paths}
            folder = self.tmp / f"src-{number}"
            for name, text in files.items():
                self.write(name, text, root=folder)
            archives = {"folder": None, "archive": {f"r-main/{n}": t for n, t in files.items()}}
            if "SKILL.md" in files:  # a source that is one skill needs no top folder
                archives["archive without a top folder"] = files
            for form, archive in archives.items():
                workspace = self.tmp / f"ws-{number}-{len(runs)}"
                url = f"--url={folder}"
                download = []
                if archive is not None:
                    kept = self.tmp / f"download-{number}-{len(runs)}"
                    kept.mkdir()
                    (kept / "skill.zip").write_bytes(zip_bytes(archive))
                    url, download = "--url=https://example.invalid/s.zip", [f"--downloaded={kept}"]
                runs[kind, form] = self.start_bridge(
                    "install-skill", f"--workspace-dir={workspace}", url, *download)
        for (kind, form), run in runs.items():
            with self.subTest(kind, form=form):
                rc, _out, err = self.finish(run)
                installs = sources[kind][1]
                self.assertEqual(rc, 0 if installs else 1, err)
                if not installs:
                    self.assertIn("the skill source nests folders deeper than 64 levels: ", err)


class UnwritableTest(BridgeTestCase):
    def test_a_skills_folder_that_cannot_be_written_is_told_in_words(self):
        self.write("skills/kept/SKILL.md", skill_text("kept"))
        self.write("SKILL.md", skill_text("good"), root=self.tmp / "src")
        self.as_owner()
        skills = self.ws / "skills"
        install = ("install-skill", f"--url={self.tmp / 'src'}")
        uninstall = ("uninstall-skill", "--skill-name=kept")

        def refused(closed, *commands):
            closed.chmod(0o555)
            try:
                for command, flag in commands:
                    with self.subTest(command, closed=closed.name):
                        self.run_bridge(command, f"--workspace-dir={self.ws}", flag,
                                        expect_rc=1)
                        self.assertEqual(self.stderr, f"cannot write into {closed}: Permission "
                                                      "denied: give it back its write "
                                                      "permission, then try again\n")
            finally:
                closed.chmod(0o755)

        refused(skills, install, uninstall)
        subprocess.run(["rm", "-rf", str(skills)], check=True)
        refused(self.ws, install)


# Runs a command with a small empty disk of its own on a folder, in a mount namespace of its own
# (argv: the folder, a file that is to list what the folder holds afterwards, the command); the
# command's exit status is its own.
SMALL_DISK = ("sh", "-c", 'mount -t tmpfs -o size=256k tmpfs "$1" || exit 99; folder=$1 '
              'listing=$2; shift 2; "$@"; status=$?; ls -A "$folder" >"$listing"; exit $status',
              "sh")


def on_a_small_disk():
    """The command that runs SMALL_DISK in a mount namespace of its own (as root, or as root of a
    user namespace of its own), or None when this machine grants neither."""
    for user in ((), ("--user", "--map-root-user")):
        command = ("unshare", "--mount", "--propagation", "private", *user, *SMALL_DISK)
        if subprocess.run([*command, "/tmp", "/dev/null", "true"],
                          stderr=subprocess.DEVNULL).returncode == 0:
            return command
    return None


class FullDiskTest(BridgeTestCase):
    def test_a_full_disk_is_told_as_the_folder_and_what_to_do(self):
        small_disk = on_a_small_disk()
        if small_disk is None:
            self.skipTest("this machine grants no mount namespace for a small disk of a test's own")
        big = os.urandom(512 * 1024).hex()
        self.write("SKILL.md", skill_text("big"), root=self.tmp / "src")
        self.write("data.txt", big, root=self.tmp / "src")
        kept = self.tmp / "download"
        kept.mkdir()
        (kept / "skill.zip").write_bytes(zip_bytes({"r-main/big/SKILL.md": skill_text("big"),
                                                    "r-main/big/data.txt": big}))
        self.fake.route("GET", "/big.zip", (200, (kept / "skill.zip").read_bytes()))
        skills = self.ws / "skills"
        skills.mkdir()
        (self.tmp / "to").mkdir()
        # Each: the folder on the small disk, and the run.
        runs = {
            "a folder copied": (skills, ["--workspace-dir", self.ws, f"--url={self.tmp / 'src'}"]),
            "an archive extracted": (skills, ["--workspace-dir", self.ws, f"--downloaded={kept}",
                                              "--url=https://example.invalid/big.zip"]),
            "an archive downloaded": (self.tmp / "to", [f"--download-to={self.tmp / 'to'}",
                                                        f"--url={self.fake.url}/big.zip"]),
        }
        listing = self.tmp / "left.txt"
        for kind, (folder, flags) in runs.items():
            with self.subTest(kind):
                rc, out, err = self.finish(self.start_bridge(
                    "install-skill", *flags, prefix=(*small_disk, folder, listing)))
                self.assertEqual((rc, out), (1, ""), err)
                self.assertEqual(err, f"cannot write into {folder}: No space left on device: "
                                      "free some space on its disk, then try again\n")
                # Nothing of the run stays on the disk.
                self.assertEqual(listing.read_text(), "")


class _TooManySteps(BaseException):
    """Ends a count past its limit (no handler of the code counted catches it)."""


def python_steps(function, limit):
    """The steps Python takes to run `function` (each call, line and return of Python code, as
    sys.settrace sees them): a measure of its work that a busy machine does not change. Past
    `limit` steps the run is ended with _TooManySteps."""
    count = 0

    def trace(_frame, _event, _arg):
        nonlocal count
        count += 1
        if count > limit:
            raise _TooManySteps
        return trace
    sys.settrace(trace)
    try:
        function()
    finally:
        sys.settrace(None)
    return count


class LargeSourceTest(BridgeTestCase):
    # One by one, the choice of a source's skills grew with the square of their number: 2,000
    # took most of a minute and 3,000 never ended.
    SKILLS = 50

    def archive(self, skills):
        return zip_bytes({f"r-main/s{n}/SKILL.md": f"---\nname: s{n}\n---\n"
                          for n in range(skills)})

    def steps_to_install(self, skills, limit):
        workspace = Path(tempfile.mkdtemp(dir=self.tmp))
        archive = self.archive(skills)
        return python_steps(lambda: skill_install.install(
            str(workspace), "https://example.invalid/s.zip", lambda _: archive), limit)

    def test_the_work_of_installing_a_source_grows_with_its_skills(self):
        # Counted, not timed: four times the skills take four times the steps, never sixteen.
        self.steps_to_install(2, limit=10**7)  # what the first run of all does once
        small = self.steps_to_install(self.SKILLS, limit=10**7)
        try:
            large = self.steps_to_install(4 * self.SKILLS, limit=5 * small)
        except _TooManySteps:
            self.fail(f"{4 * self.SKILLS} skills took more than five times the {small} steps "
                      f"of {self.SKILLS}")
        self.assertGreater(large, 3 * small)

    def cpu_to_install(self, archive, limit):
        """The processor time this thread takes to install `archive` into a workspace of its own:
        the work of the code under test, builtins and system calls included, which a busy machine
        hardly changes (the thread waits its turn without counting). Past `limit` seconds of the
        process's time the run is ended with _TooManySteps."""
        workspace = Path(tempfile.mkdtemp(dir=self.tmp))
        gc.collect()

        def ended(_signal, _frame):
            raise _TooManySteps
        previous = signal.signal(signal.SIGPROF, ended)
        signal.setitimer(signal.ITIMER_PROF, limit)
        try:
            start = time.thread_time()
            skill_install.install(str(workspace), "https://example.invalid/s.zip",
                                  lambda _: archive)
            return time.thread_time() - start
        finally:
            signal.setitimer(signal.ITIMER_PROF, 0)
            signal.signal(signal.SIGPROF, previous)

    def test_sixteen_times_the_skills_take_sixteen_times_the_work_in_builtins_too(self):
        # The steps above do not see work inside a builtin (a list searched per skill with "in"
        # or list.index, a folder listed per skill): two sizes in one run do. The least of each
        # size's runs is its work; the larger is well under the square's 256 times.
        small, large = self.archive(self.SKILLS), self.archive(16 * self.SKILLS)
        self.cpu_to_install(small, limit=60)  # what the first run of all does once
        smalls, larges = [], []
        for _ in range(2):
            smalls.append(self.cpu_to_install(small, limit=60))
            try:
                larges.append(self.cpu_to_install(large, limit=60 * 48 * min(smalls)))
            except _TooManySteps:
                self.fail(f"{16 * self.SKILLS} skills took more than 48 times the work of "
                          f"{self.SKILLS}")
        smalls.append(self.cpu_to_install(small, limit=60))
        ratio = min(larges) / min(smalls)
        self.assertLess(ratio, 48, f"{16 * self.SKILLS} skills took {ratio:.0f} times the work "
                                   f"of {self.SKILLS}")

    def test_a_source_of_hundreds_of_skills_installs_whole(self):
        skills = 8 * self.SKILLS
        kept = self.tmp / "download"
        kept.mkdir()
        (kept / "skill.zip").write_bytes(self.archive(skills))
        answer = self.run_bridge("install-skill", f"--workspace-dir={self.ws}",
                                 "--url=https://example.invalid/s.zip", f"--downloaded={kept}")
        self.assertEqual(len(answer["installed"]), skills)


# Runs the bridge and kills it right after the n-th skill of a source appears in the skills
# folder, however it got there, or after the n-th placed skill is taken back from there into a
# work folder (argv: the skills folder, "placed" or "taken back", n, then the bridge's
# arguments).
KILLED_ON_A_SKILL = r"""
import os, signal, sys
skills = os.fsencode(sys.argv[1])
step, left = sys.argv[2], [int(sys.argv[3])]
real_rename, real_mkdir = os.rename, os.mkdir
def seen(source, target):
    source, target = os.fsencode(source), os.fsencode(target)
    placed = os.path.dirname(target) == skills and not os.path.basename(target).startswith(b".")
    taken = os.path.dirname(source) == skills and os.path.dirname(target) != skills
    if (placed if step == "placed" else taken):
        left[0] -= 1
        if left[0] == 0:
            os.kill(os.getpid(), signal.SIGKILL)
def rename(source, target, *args, **kwargs):
    real_rename(source, target, *args, **kwargs)
    seen(source, target)
def mkdir(path, *args, **kwargs):
    real_mkdir(path, *args, **kwargs)
    seen(b"", path)
os.rename, os.mkdir = rename, mkdir
from zelmorvin.velsario import bridge
sys.exit(bridge.main(sys.argv[4:]))
"""


# Runs the bridge and holds it once it has checked its skills against those in place, before it
# places them, until told to go on (argv: a FIFO it says "planned" into, a FIFO it reads "go"
# from, then the bridge's arguments).
PAUSED_WHEN_PLANNED = r"""
import sys
from zelmorvin.velsario import bridge, skill_install
planned, go = sys.argv[1:3]
real_plan = skill_install.checked_plan
def paused(*args):
    plan = real_plan(*args)
    with open(planned, "w") as said:
        said.write("planned\n")
    with open(go) as told:
        told.readline()
    return plan
skill_install.checked_plan = paused
sys.exit(bridge.main(sys.argv[3:]))
"""


class WholeSourceTest(SkillsTestCase):
    """A source's skills are installed together or not at all."""

    def test_installing_a_source_again_completes_what_is_missing(self):
        self.fake.route("GET", "/o/r/zip/HEAD", (200, zip_bytes(
            {f"r-main/{s}/SKILL.md": skill_text(s) for s in "abc"})))
        src = str(self.source("src", "abc"))
        renamed = self.source("renamed", ["B", "c"])
        # Each: the sources installed first, the skills uninstalled ("-name") and the sources
        # changed (a function), in order, then the source installed again; the skills it placed
        # and those it kept, or its refusal.
        cases = {
            "one of three uninstalled": ([src, "-b"], src, (["b"], ["a", "c"])),
            "two of three uninstalled": ([src, "-a", "-c"], src, (["a", "c"], ["b"])),
            "the source written another way": ([src, "-c"], f"file://{src}/",
                                               (["c"], ["a", "b"])),
            "one skill of it chosen, then the whole": (["o/r@b"], "o/r", (["a", "c"], ["b"])),
            "every skill there": ([src], src, already_installed("a")),
            "a one-skill source there": ([f"{src}/b"], f"{src}/b", already_installed("b")),
            "the missing one's name another source's": (
                [src, "-b", self.source("other", "b")], src, already_installed("b")),
            "the missing one's name another's but for case": (
                [src, "-b", self.source("other-case", "B")], src, another_version("B")),
            "one there from another source": ([self.source("elsewhere", "a")], src,
                                              already_installed("a")),
            "one there from another source, other files": (
                [lambda: self.write("a/SKILL.md", skill_text("a", "note: mine\n"),
                                    root=self.tmp / "mine"), self.tmp / "mine"], src,
                another_version("a")),
            "one there from it under another case": (
                [renamed, "-c", lambda: (renamed / "B").rename(renamed / "b")], renamed,
                already_installed("B")),
        }
        for kind, (steps, again, expected) in cases.items():
            with self.subTest(kind):
                subprocess.run(["rm", "-rf", str(self.ws / "skills")], check=True)
                for step in steps:
                    if callable(step):
                        step()
                    elif str(step).startswith("-"):
                        self.uninstall(step[1:])
                    else:
                        self.install(step)
                before = self.tree()
                if isinstance(expected, str):
                    self.install(again, expect_rc=1)
                    self.assertEqual(self.stderr, expected)
                    self.assertEqual(self.tree(), before)
                    continue
                answer = self.install(again)
                self.assertEqual(([s["skill_id"] for s in answer["installed"]],
                                  [s["skill_id"] for s in answer["already_installed"]]), expected)
                self.assertEqual(self.skill_ids(), ["a", "b", "c"])
                # The skills there were left as they were.
                after = self.tree()
                self.assertEqual({k: after[k] for k in before}, before)

    def test_a_placing_that_fails_part_way_leaves_the_skills_as_they_were(self):
        self.write("skills/kept/SKILL.md", skill_text("kept"))
        real_check = skill_install.checked_plan
        before = {}

        def another_install_lands_meanwhile(*args):
            to_place = real_check(*args)
            self.write("skills/b/SKILL.md", skill_text("b, another install's"))
            # As it was, but for the run's own staging folder.
            before.update((k, v) for k, v in self.tree().items() if not k.startswith(".zv-"))
            return to_place

        with mock.patch.object(skill_install, "checked_plan", another_install_lands_meanwhile):
            with self.assertRaisesRegex(BridgeFailure, "该技能已安装.*: b$"):
                skill_install.install(str(self.ws), str(self.source("src", "abc")), None)
        self.assertEqual(sorted(before), ["b", "b/SKILL.md", "kept", "kept/SKILL.md"])
        self.assertEqual(self.tree(), before)

    def test_a_source_killed_while_placed_goes_back_whole(self):
        # Each: the skills of the source there before (the others uninstalled), then the runs
        # killed one after the other, where.
        everything = [f"s{n}" for n in range(5)]
        kills = {"while placed": ([], [("placed", 1)]),
                 "while placed, then while taken back": ([], [("placed", 3), ("taken back", 1)]),
                 "while taken back twice": ([], [("placed", 4), ("taken back", 1),
                                                 ("taken back", 1)]),
                 "while completing": (["s0", "s2", "s4"], [("placed", 1)]),
                 "while completing, then while taken back": (["s2"], [("placed", 3),
                                                                      ("taken back", 2)])}
        source = self.source("src", everything)
        for kind, (present, runs) in kills.items():
            with self.subTest(kind):
                subprocess.run(["rm", "-rf", str(self.ws / "skills")], check=True)
                self.write("skills/kept/SKILL.md", skill_text("kept"))
                if present:
                    self.install(source)
                    self.uninstall(*(s for s in everything if s not in present))
                before = self.tree()
                for number, (step, count) in enumerate(runs):
                    # The first run installs the source, each later one another.
                    url = source if number == 0 else self.source(f"other{number}", ["o"])
                    run = self.start_bridge(self.ws / "skills", step, str(count), "install-skill",
                                            f"--workspace-dir={self.ws}", f"--url={url}",
                                            script=KILLED_ON_A_SKILL)
                    rc, _out, _err = self.finish(run)
                    self.assertEqual(rc, -9, f"the run was to be killed {step}")
                    # Not one of the skills it placed is listed meanwhile.
                    self.assertEqual(self.skill_ids(), ["kept", *present])
                # The next install takes them back: the skills are as they were, and nothing
                # is left.
                self.install(self.source("other", ["other"]))
                after = self.tree()
                self.assertEqual({k: v for k, v in after.items() if not k.startswith("other")},
                                 before)
                # The source installs whole again, or is completed.
                answer = self.install(source)
                self.assertEqual(([s["skill_id"] for s in answer["installed"]],
                                  [s["skill_id"] for s in answer["already_installed"]]),
                                 ([s for s in everything if s not in present], present))
                self.assertEqual(self.skill_ids(), ["kept", "other", *everything])

    def test_two_installs_at_once_never_both_place_a_name(self):
        planned, go = self.tmp / "planned", self.tmp / "go"
        os.mkfifo(planned)
        os.mkfifo(go)
        first = self.start_bridge(planned, go, "install-skill", f"--workspace-dir={self.ws}",
                                  f"--url={self.source('src', ['Tool'])}",
                                  script=PAUSED_WHEN_PLANNED)
        with open(planned) as said:
            self.assertEqual(said.readline(), "planned\n")
        # While the first places its skills, the second waits for it (for a short while here),
        # and places nothing.
        second = self.start_bridge("install-skill", f"--workspace-dir={self.ws}",
                                   f"--url={self.source('other', ['tool'])}",
                                   env={"VELSARIO_REQUEST_LIMIT_SECONDS": "0.1"})
        rc, _out, err = self.finish(second)
        self.assertEqual(rc, 1)
        self.assertEqual(err, f"another install is placing skills in {self.ws / 'skills'}: try "
                              "again when it is done\n")
        with open(go, "w") as told:
            told.write("go\n")
        self.assertEqual(self.finish(first)[0], 0)
        self.install(self.tmp / "other", expect_rc=1)
        self.assertEqual(self.stderr, another_version("Tool"))
        self.assertEqual(self.skill_ids(), ["Tool"])

    def test_a_killed_install_whose_pid_another_process_took_goes_back_whole(self):
        self.write("skills/kept/SKILL.md", skill_text("kept"))
        before = self.tree()
        run = self.start_bridge(self.ws / "skills", "placed", "2", "install-skill",
                                f"--workspace-dir={self.ws}",
                                f"--url={self.source('src', ['s0', 's1', 's2'])}",
                                script=KILLED_ON_A_SKILL)
        rc, _out, _err = self.finish(run)
        self.assertEqual(rc, -9)
        (staging,) = (self.ws / "skills").glob(".zv-staging-*")
        _zv, _kind, pid, started, rest = staging.name.split("-", 4)
        self.assertEqual(int(pid), run.pid)
        # Its pid now names a running process (this one), which started at another time.
        staging.rename(staging.with_name(f".zv-staging-{os.getpid()}-{started}-{rest}"))
        self.assertEqual(self.skill_ids(), ["kept"])
        self.uninstall("kept")
        self.assertEqual(self.tree(), {k: v for k, v in before.items()
                                       if not k.startswith("kept")})


class BrokenSkillTest(BridgeTestCase):
    BROKEN = {
        "deep": lambda d: (d / "SKILL.md").write_text("---\n" + deep_mapping(NESTED) + "---\n"),
        "deep and long": lambda d: (d / "SKILL.md").write_text(
            "---\n" + deep_mapping(DEEP) + "---\n"),
        "deep inline list": lambda d: (d / "SKILL.md").write_text(
            "---\nname: [" + "[" * DEEP + "]" * DEEP + "]\n---\n"),
        "deep inline map": lambda d: (d / "SKILL.md").write_text(
            "---\nname: " + '{"a":' * DEEP + "1" + "}" * DEEP + "\n---\n"),
        "endless": lambda d: (d / "SKILL.md").write_text("---\n" + "a: b\n" * 20000),
        "link": lambda d: (d / "SKILL.md").symlink_to("/etc/hostname"),
        "fifo": lambda d: os.mkfifo(d / "SKILL.md"),
        "folder": lambda d: (d / "SKILL.md").mkdir(),
        "locked folder": lambda d: ((d / "SKILL.md").write_text("---\nname: x\n---\n"),
                                    (d / "sub").mkdir(), (d / "sub" / "f").write_text("f"),
                                    (d / "sub").chmod(0)),
        "deep folders": lambda d: ((d / "SKILL.md").write_text("---\nname: y\n---\n"),
                                   nest(d, 1200)),
    }
    # Readable all the same.
    WHOLE = ("locked folder", "deep folders")

    def test_a_skill_that_cannot_be_read_is_listed_as_broken_and_can_go(self):
        self.write("skills/good/SKILL.md", skill_text("good"))
        for name, make in self.BROKEN.items():
            folder = self.ws / "skills" / name.replace(" ", "-")
            folder.mkdir(parents=True)
            make(folder)
        listed = self.run_bridge("list-skills", f"--workspace-dir={self.ws}")["skills"]
        by_id = {s["skill_id"]: s for s in listed}
        self.assertEqual(by_id["good"]["name"], "good")
        self.assertNotIn("broken", by_id["good"])
        self.assertEqual(by_id["locked-folder"]["name"], "x")
        broken = sorted(i for i, s in by_id.items() if s.get("broken"))
        self.assertEqual(broken, sorted(n.replace(" ", "-") for n in self.BROKEN
                                        if n not in self.WHOLE))
        for skill_id in broken:
            with self.subTest(skill_id):
                skill = by_id[skill_id]
                self.assertFalse(skill["system"])
                self.assertIn("SKILL.md cannot be read", skill["description"])
        self.assertIn("nests deeper", by_id["deep"]["error"])
        self.assertIn("longer than 64 KiB", by_id["deep-and-long"]["error"])
        self.assertIn("a link", by_id["link"]["error"])
        self.assertIn("not a regular file", by_id["fifo"]["error"])
        config = self.run_bridge("get-skill-config", f"--workspace-dir={self.ws}",
                                 "--skill-name=good")
        self.assertEqual(config["name"], "good")
        for skill_id in broken + [n.replace(" ", "-") for n in self.WHOLE]:
            self.run_bridge("uninstall-skill", f"--workspace-dir={self.ws}",
                            f"--skill-name={skill_id}")
        self.assertEqual(sorted(p.name for p in (self.ws / "skills").iterdir()), ["good"])
        self.assertEqual(Path("/etc/hostname").exists(), True)


if __name__ == "__main__":
    unittest.main()
