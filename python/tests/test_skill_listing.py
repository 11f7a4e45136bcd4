"""The skill a user sees is the skill the commands act on, and what the list shows of it is text
that shows as itself: a folder name that is no UTF-8 or holds a control character is listed under
an id that leads back to it, a folder closed to everyone can still go however deep it is, and a
skill's texts reach the list without control characters."""
import os
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from bridge_harness import PACKAGE_ROOT, BridgeTestCase, nest, skill_text  # noqa: E402

sys.path.insert(0, str(PACKAGE_ROOT))
from zelmorvin.velsario.shown_text import is_control  # noqa: E402


def texts(value):
    """Every text in a JSON value, keys included."""
    if isinstance(value, str):
        yield value
    elif isinstance(value, dict):
        for key, item in value.items():
            yield key
            yield from texts(item)
    elif isinstance(value, list):
        for item in value:
            yield from texts(item)


class SkillListingTest(BridgeTestCase):
    def listed(self):
        return self.run_bridge("list-skills", f"--workspace-dir={self.ws}")["skills"]

    def make_skill(self, folder_name, text):
        """A skill in a folder named by the bytes `folder_name`."""
        folder = os.path.join(os.fsencode(self.ws / "skills"), folder_name)
        os.makedirs(folder)
        with open(os.path.join(folder, b"SKILL.md"), "w", encoding="utf-8") as f:
            f.write(text)
        return folder

    def test_every_folder_is_found_again_by_the_id_it_is_listed_under(self):
        # Among them folders named like another's escaped id, by a backslash of their own.
        folders = [b"plain", b"bad\xff", b"bad\xfe", b"tab\there", b"esc\x1bname",
                   b"bidi\xe2\x80\xaename", b"back\\slash\xff", b"new\nline", "日本".encode(),
                   b"bad\\xff", b"new\\u000aline", b"back\\slash", b"back\\\\slash\\xff"]
        for number, name in enumerate(folders):
            self.make_skill(name, skill_text(f"skill {number}"))
        listed = self.listed()
        ids = [skill["skill_id"] for skill in listed]
        self.assertEqual(len(set(ids)), len(folders))
        self.assertIn("plain", ids)
        self.assertIn("日本", ids)
        for skill_id in ids:
            with self.subTest(skill_id):
                self.assertFalse(any(map(is_control, skill_id)))
                self.assertNotIn("\ufffd", skill_id)
                config = self.run_bridge("get-skill-config", f"--workspace-dir={self.ws}",
                                         f"--skill-name={skill_id}")
                self.assertEqual(config["skill_id"], skill_id, config)
        # Each goes by its id, and only it.
        for number, skill_id in enumerate(ids):
            with self.subTest(skill_id):
                self.run_bridge("uninstall-skill", f"--workspace-dir={self.ws}",
                                f"--skill-name={skill_id}")
                self.assertEqual(len(os.listdir(self.ws / "skills")), len(folders) - number - 1)
                self.assertNotIn(skill_id, [s["skill_id"] for s in self.listed()])

    def test_two_skills_that_declare_one_name_are_not_taken_for_each_other(self):
        self.make_skill(b"one", skill_text("same"))
        self.make_skill(b"two", skill_text("same"))
        self.run_bridge("uninstall-skill", f"--workspace-dir={self.ws}", "--skill-name=same",
                        expect_rc=1)
        self.assertIn("two skills go by the name same", self.stderr)
        self.assertEqual(sorted(os.listdir(self.ws / "skills")), ["one", "two"])
        self.run_bridge("uninstall-skill", f"--workspace-dir={self.ws}", "--skill-name=two")
        self.assertEqual(os.listdir(self.ws / "skills"), ["one"])

    def test_a_skills_texts_reach_the_list_without_control_characters(self):
        hostile = "ev\0il\x1b[31m\u202egnp.exe\u2066\x85\x07"
        self.write("skills/odd/SKILL.md", "---\n"
                   f"name: {hostile}\n"
                   'description: "raw \\u0000 nul \\u001b[2J and \\u202e bidi"\n'
                   f"name_i18n:\n  zh: {hostile}\n  \x1bkey: v\n"
                   f"description_i18n:\n  en: {hostile}\n"
                   f"category: {hostile}\n"
                   f"tool_name: {hostile}\n"
                   "config:\n"
                   f"  - key: K\n    label: {hostile}\n    help: {hostile}\n"
                   f"    options: [a{hostile}, b]\n"
                   "---\n")
        self.write(".env", "K=1\n")
        skill = self.listed()[0]
        config = self.run_bridge("get-skill-config", f"--workspace-dir={self.ws}",
                                 "--skill-name=odd")
        for answer in (skill, config):
            self.assertEqual([t for t in texts(answer) if any(map(is_control, t))], [])
        self.assertTrue(skill["name"].startswith("ev"))
        self.assertIn("gnp.exe", skill["name"])
        self.assertIn("nul", skill["description"])

    def test_a_folder_closed_to_everyone_is_listed_broken_and_goes(self):
        self.write("skills/good/SKILL.md", skill_text("good"))
        closed = self.write("skills/closed/SKILL.md", skill_text("closed")).parent
        self.write("skills/closed/sub/file", "x")
        nest(closed / "sub", 1200, closed=(1, 600, 1200))
        (closed / "sub").chmod(0)
        closed.chmod(0)
        self.as_owner()
        by_id = {skill["skill_id"]: skill for skill in self.listed()}
        self.assertTrue(by_id["closed"]["broken"])
        self.run_bridge("uninstall-skill", f"--workspace-dir={self.ws}", "--skill-name=closed")
        self.assertEqual(os.listdir(self.ws / "skills"), ["good"])


if __name__ == "__main__":
    unittest.main()
