"""A source is what its files are: a skill counts as installed from it only with the files it
holds now; and what a dead install left is judged only while the skills are held."""
import fcntl
import itertools
import json
import os
import signal
import subprocess
import sys
import unittest
import urllib.parse
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from bridge_harness import SkillsTestCase, another_version, skill_text, zip_bytes  # noqa: E402

# Runs the bridge and stops it (SIGSTOP) at a point of an install or uninstall (argv: the point,
# the skills folder, then the bridge's arguments): "planned", once it has checked its skills
# against those in place, holding the skills; "holding", right before it takes the skills;
# "kept waiting", the first time it finds a folder's lock taken by another run;
# "placed <n>", once the n-th skill of the source is in the skills folder.
STOPPED_AT = r"""
import os, signal, sys
from zelmorvin.velsario import bridge, skill_install, skill_store, skills as skill_commands
point, skills = sys.argv[1], os.fsencode(sys.argv[2])
def stop():
    os.kill(os.getpid(), signal.SIGSTOP)
def stopped_after(real):
    def run(*args):
        done = real(*args)
        stop()
        return done
    return run
def stopped_before(real):
    def run(*args):
        stop()
        return real(*args)
    return run
if point == "planned":
    skill_install.checked_plan = stopped_after(skill_install.checked_plan)
elif point == "kept waiting":
    real_locked = skill_store._locked
    def locked(fd):
        taken = real_locked(fd)
        if not taken:
            skill_store._locked = real_locked
            stop()
        return taken
    skill_store._locked = locked
elif point == "holding":
    skill_install.placing = stopped_before(skill_install.placing)
    skill_commands.placing = stopped_before(skill_commands.placing)
else:
    left = [int(point.split()[1])]
    real_rename = os.rename
    def rename(source, target, *args, **kwargs):
        real_rename(source, target, *args, **kwargs)
        target = os.fsencode(target)
        if os.path.dirname(target) == skills and not os.path.basename(target).startswith(b"."):
            left[0] -= 1
            if left[0] == 0:
                stop()
    os.rename = rename
sys.exit(bridge.main(sys.argv[3:]))
"""

# Three versions of one archive, told apart by a link's query ("v"); "alpha" differs in each.
VERSIONS = {
    "1": {"alpha": "first", "beta": "first"},
    "2": {"alpha": "second", "gamma": "second"},
    "3": {"alpha": "first", "beta": "first", "delta": "third"},
}


def archive(skills):
    return zip_bytes({f"pack-main/{name}/SKILL.md": skill_text(name, f"note: {text}\n")
                      for name, text in skills.items()})


class SourceFilesTest(SkillsTestCase):
    def setUp(self):
        super().setUp()
        for path in ("/dl/pack.zip", "/dl/pack.zip/"):
            self.fake.route("GET", path, lambda request: (
                200, archive(VERSIONS[request["query"].get("v") or request["query"]["file"]])))
        # A repository's branches, named v<version>.
        for version, skills in VERSIONS.items():
            self.fake.route("GET", f"/o/r/zip/v{version}", (200, archive(skills)))
        self.pack = f"{self.fake.url}/dl/pack.zip"

    def installed_alpha(self):
        return (self.ws / "skills" / "alpha" / "SKILL.md").read_text()

    def test_a_skill_counts_as_installed_only_with_the_files_its_source_holds(self):
        pack = self.pack
        folder = str(self.source("src", ["alpha", "beta"]))
        host = self.fake.url.partition("//")[2]
        port = host.partition(":")[2]

        def edit(path):
            return lambda: Path(path).write_text(skill_text("alpha", "note: edited\n"))

        def as_an_earlier_version_wrote_it():
            record = self.ws / "skills" / "alpha" / ".skill-source.json"
            record.write_text(json.dumps({"source_url": json.loads(record.read_text())[
                "source_url"]}))

        # Each: the installs (a link), uninstalls ("-name") and changes (a function) made
        # first, then the link installed again; the skills it placed and those it kept, or
        # None when it is refused in words naming "alpha" and changes nothing.
        cases = {
            "another version by its query": ([f"{pack}?v=1"], f"{pack}?v=2", None),
            "another file by its query": ([f"{pack}?file=1", "-beta"], f"{pack}?file=2", None),
            "another version, in a fragment's place": ([f"{pack}?v=1"], f"{pack}?v=2#x", None),
            "a version holding more": ([f"{pack}?v=1"], f"{pack}?v=3",
                                       (["delta"], ["alpha", "beta"])),
            "a token issued since": ([f"{pack}?v=1&token=Tok1-aaaa", "-beta"],
                                     f"{pack}?token=Tok2-bbbb&v=1", (["beta"], ["alpha"])),
            "a password rotated in the user part": (
                [f"http://me:0ldPassw0rd@{host}/dl/pack.zip?v=1", "-beta"],
                f"http://me:NewPassw0rd@{host}/dl/pack.zip?v=1", (["beta"], ["alpha"])),
            "another version at the host spelled in capitals": (
                [f"http://localhost:{port}/dl/pack.zip?v=1"],
                f"http://LocalHost:{port}/dl/pack.zip?v=2", None),
            "the host spelled in capitals, the same files": (
                [f"http://localhost:{port}/dl/pack.zip?v=1", "-beta"],
                f"HTTP://LOCALHOST:{port}/dl/pack.zip?v=1", (["beta"], ["alpha"])),
            "another version, a slash after its name": ([f"{pack}?v=1"], f"{pack}/?v=2", None),
            "another branch by ?ref=": (["https://github.com/o/r?ref=v1"],
                                        "https://github.com/o/r?ref=v2", None),
            "another branch, in the path and then the query": (
                ["https://github.com/o/r/tree/v1"], "https://github.com/o/r?ref=v2", None),
            "a branch holding more": (["https://github.com/o/r?ref=v1"],
                                      "https://github.com/o/r/tree/v3",
                                      (["delta"], ["alpha", "beta"])),
            "one skill of it chosen, then another version whole": (
                [f"{pack}@beta?v=1"], f"{pack}?v=3", (["alpha", "delta"], ["beta"])),
            "the folder's files changed since": ([folder, "-beta", edit(f"{folder}/alpha/SKILL.md")],
                                                 folder, None),
            "the installed files edited since": (
                [folder, "-beta", edit(self.ws / "skills/alpha/SKILL.md")], folder,
                (["beta"], ["alpha"])),
            "recorded by an earlier version, the same files": (
                [folder, "-beta", as_an_earlier_version_wrote_it], folder, (["beta"], ["alpha"])),
            "recorded by an earlier version, other files": (
                [folder, "-beta", as_an_earlier_version_wrote_it,
                 edit(f"{folder}/alpha/SKILL.md")], folder, None),
        }
        for kind, (steps, again, expected) in cases.items():
            with self.subTest(kind):
                subprocess.run(["rm", "-rf", str(self.ws / "skills")], check=True)
                self.source("src", ["alpha", "beta"])
                for step in steps:
                    if callable(step):
                        step()
                    elif step.startswith("-"):
                        self.uninstall(step[1:])
                    else:
                        self.install(step)
                before = self.tree()
                if expected is None:
                    self.install(again, expect_rc=1)
                    self.assertEqual(self.stderr, another_version("alpha"))
                    self.assertEqual(self.tree(), before)
                    continue
                answer = self.install(again)
                self.assertEqual(([s["skill_id"] for s in answer["installed"]],
                                  [s["skill_id"] for s in answer["already_installed"]]), expected)
                after = self.tree()
                self.assertEqual({k: after[k] for k in before}, before)

    def stopped(self, run):
        """Waits until `run` stopped itself (STOPPED_AT); a run that ended instead fails the
        test with its words."""
        info = os.waitid(os.P_PID, run.pid, os.WSTOPPED | os.WEXITED | os.WNOWAIT)
        if info.si_code != os.CLD_STOPPED:
            self.fail(f"the run ended instead of stopping: {self.finish(run)}")

    def stopped_at(self, point, url=None, uninstalled=None):
        """A run of install-skill (`url`), or of uninstall-skill, stopped at `point`."""
        command = (["install-skill", f"--url={url}"] if uninstalled is None else
                   ["uninstall-skill", f"--skill-name={uninstalled}"])
        run = self.start_bridge(point, self.ws / "skills", command[0],
                                f"--workspace-dir={self.ws}", command[1], script=STOPPED_AT)
        self.stopped(run)
        return run

    def test_two_versions_installed_at_once_leave_one_whole(self):
        (self.ws / "skills").mkdir()
        first = self.stopped_at("planned", f"{self.pack}?v=1")
        second = self.stopped_at("holding", f"{self.pack}?v=2")
        # The second waits for the skills while the first holds them, then checks its own.
        os.kill(second.pid, signal.SIGCONT)
        os.kill(first.pid, signal.SIGCONT)
        self.assertEqual(self.finish(first)[0], 0)
        rc, out, err = self.finish(second)
        self.assertEqual((rc, out), (1, ""))
        self.assertEqual(err, another_version("alpha"))
        self.assertEqual(self.skill_ids(), ["alpha", "beta"])
        self.assertIn("note: first", self.installed_alpha())

    def test_what_a_dead_install_placed_is_judged_once_the_skills_are_held(self):
        # Each: the second run, what it answers of the skills (placed and kept, or removed), and
        # the skills there afterwards.
        runs = {"an install of the same source": ({}, (["s0", "s1", "s2"], []),
                                                  ["kept", "s0", "s1", "s2"]),
                "an uninstall": ({"uninstalled": "kept"}, "kept", [])}
        for (kind, (second_run, answered, listed)), looked in itertools.product(
                runs.items(), (False, True)):
            with self.subTest(kind, looked_at_meanwhile=looked):
                subprocess.run(["rm", "-rf", str(self.ws / "skills")], check=True)
                self.write("skills/kept/SKILL.md", skill_text("kept"))
                source = self.source("src", ["s0", "s1", "s2"])
                # The first has placed one skill of three, holding the skills; the second is
                # about to wait for them when the first is killed.
                first = self.stopped_at("placed 1", source)
                if not looked:
                    second = self.stopped_at("holding", source, **second_run)
                first.kill()
                self.assertEqual(self.finish(first)[0], -signal.SIGKILL)
                if looked:
                    # Another run (a list) looks at the dead install's work as the second
                    # comes to judge it: the second waits for it, and the list shows none of it.
                    dead = next((self.ws / "skills").glob(".zv-staging-*"))
                    look = os.open(dead, os.O_RDONLY | os.O_DIRECTORY)
                    fcntl.flock(look, fcntl.LOCK_EX)
                    second = self.stopped_at("kept waiting", source, **second_run)
                    self.assertEqual(self.skill_ids(), ["kept"])
                    os.close(look)
                os.kill(second.pid, signal.SIGCONT)
                rc, out, err = self.finish(second)
                self.assertEqual(rc, 0, err)
                answer = json.loads(out)
                # The skill the dead install placed went back with its work, and nothing of it
                # stays.
                self.assertEqual(answer.get("removed") or (
                    [s["skill_id"] for s in answer["installed"]],
                    [s["skill_id"] for s in answer["already_installed"]]), answered)
                self.assertEqual(self.skill_ids(), listed)
                self.assertEqual(sorted(p.name for p in (self.ws / "skills").iterdir()), listed)


class LinkFormsTest(SkillsTestCase):
    """Every way of writing a source link names the files meant, or is refused in words."""

    def test_each_form_of_a_link_fetches_what_it_names(self):
        skills = archive({"a": "one", "b": "one"})
        served = ["/dl/pack@2.zip", "/dl/one.zip/", "/dl/two.zip", "/o/r/zip/v2",
                  "/o/r/zip/HEAD", "/o/r/repository/archive/v2.zip",
                  "/o/r/repository/archive/master.zip"]
        for path in served:
            self.fake.route("GET", path, (200, skills))
        self.fake.route("GET", "/dl/private.zip", (401, b""))
        host = self.fake.url.partition("//")[2]
        (self.tmp / "o" / "r").mkdir(parents=True)
        unsent = ": the user and password in the link are not sent (a skill archive is fetched " \
                 "without signing in)"
        naming = "(to install a branch or tag, name it as …/tree/<ref> or ?ref=<ref>)"
        folder = urllib.parse.quote(str(self.source("my skills", ["a", "b"])))
        here = "a file link names a folder of this computer, as file:///<folder>: "
        unused = "a file link's query or fragment is not used: "
        # Each: a link, and the path it is fetched from (None: a folder) with the skills it
        # installs, or the refusal.
        links = {
            f"file://{folder}": (None, ["a", "b"]),
            f"file:{folder}/": (None, ["a", "b"]),
            f"FILE://localhost{folder}": (None, ["a", "b"]),
            f"file://{folder}/b": (None, ["b"]),
            f"file://otherhost{folder}": f"{here}file://otherhost{folder}",
            f"file://me:Pw9x@localhost{folder}": f"{here}file://***@localhost{folder}",
            "file:my%20skills": f"{here}file:my%20skills",
            f"file://{folder}?token=Tok3nQ": f"{unused}file://{folder}?***",
            f"file://{folder}#b": f"{unused}file://{folder}#***",
            f"{self.fake.url}/dl/pack@2.zip": ("/dl/pack@2.zip", ["a", "b"]),
            f"{self.fake.url}/dl/one.zip/": ("/dl/one.zip/", ["a", "b"]),
            f"{self.fake.url}/dl/two.zip@b": ("/dl/two.zip", ["b"]),
            "https://github.com/o/r?ref=v2": ("/o/r/zip/v2", ["a", "b"]),
            "https://github.com/o/r/tree/v2?ref=v2": ("/o/r/zip/v2", ["a", "b"]),
            "https://gitee.com/o/r?ref=v2": ("/o/r/repository/archive/v2.zip", ["a", "b"]),
            "https://me:Tok3nQ@github.com/o/r@a": ("/o/r/zip/HEAD", ["a"]),
            # A repository's clone links name it as well.
            "git@github.com:o/r.git": ("/o/r/zip/HEAD", ["a", "b"]),
            "git@gitee.com:o/r@b": ("/o/r/repository/archive/master.zip", ["b"]),
            "ssh://git@github.com/o/r.git?ref=v2": ("/o/r/zip/v2", ["a", "b"]),
            "git+https://github.com/o/r": ("/o/r/zip/HEAD", ["a", "b"]),
            "git@example.com:o/r": "unsupported skill source: ***@example.com:o/r",
            f"ssh://{host}/dl/two.zip": f"unsupported skill source: ssh://{host}/dl/two.zip",
            "ssh://git@github.com/o/private": "download failed: HTTP 404",
            # A folder "o/r" where the run starts is no source: the user chose no folder.
            "o/r": ("/o/r/zip/HEAD", ["a", "b"]),
            "https://github.com/o/r#v2": f"a repository link's fragment is not used {naming}: "
                                         "https://github.com/o/r#***",
            "https://github.com/o/r?tab=readme": "a repository link's query is not used but for "
                                                 f"?ref=<ref> {naming}: "
                                                 "https://github.com/o/r?***",
            "https://github.com/o/r/tree/main?ref=v2": "the link names two branches or tags "
                                                       f"{naming}: "
                                                       "https://github.com/o/r/tree/main?***",
            f"http://me:Pw9x@{host}/dl/private.zip": f"download failed: HTTP 401{unsent}",
            "https://me:Tok3nQ@github.com/o/private": f"download failed: HTTP 404{unsent}",
            f"http://{host}/dl/missing.zip": "download failed: HTTP 404",
        }
        for link, expected in links.items():
            with self.subTest(link):
                subprocess.run(["rm", "-rf", str(self.ws / "skills")], check=True)
                requests = len(self.fake.requests)
                rc, out, err = self.finish(self.start_bridge(
                    "install-skill", f"--workspace-dir={self.ws}", env={"VELSARIO_URL": link},
                    cwd=self.tmp))
                if isinstance(expected, str):
                    self.assertEqual((rc, err), (1, expected + "\n"))
                    continue
                self.assertEqual(rc, 0, err)
                self.assertEqual([r["path"] for r in self.fake.requests[requests:]],
                                 [expected[0]] if expected[0] else [])
                self.assertEqual([s["skill_id"] for s in json.loads(out)["installed"]],
                                 expected[1])

    def test_a_branch_named_in_the_query_is_recorded(self):
        self.fake.route("GET", "/o/r/zip/v2", (200, archive({"a": "one"})))
        link = "https://github.com/o/r?ref=v2"
        self.install(link)
        listed = self.run_bridge("list-skills", f"--workspace-dir={self.ws}")["skills"]
        self.assertEqual(listed[0]["source_url"], link)
        self.install(link, expect_rc=1)
        self.assertEqual(self.stderr, "该技能已安装 (skill already installed): a\n")


if __name__ == "__main__":
    unittest.main()
