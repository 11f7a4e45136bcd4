"""A URL flag's user part and query come from the environment, and the URL is used whole."""
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from bridge_harness import BridgeTestCase, skill_text, zip_bytes  # noqa: E402

TOKEN = "glpat-T0k3n9xQ"
PASSWORD = "Pw9sEcret"


class UrlFlagsTest(BridgeTestCase):
    def install(self, flag, user="", query="", expect_rc=0):
        env = {"VELSARIO_URL_USER": user, "VELSARIO_URL_QUERY": query}
        return self.run_bridge("install-skill", f"--workspace-dir={self.ws}", f"--url={flag}",
                               env=env, expect_rc=expect_rc)

    def test_a_source_link_is_fetched_whole_and_recorded_without_its_secrets(self):
        self.fake.route("GET", "/dl/skills.zip", (200, zip_bytes(
            {f"r-main/{s}/SKILL.md": skill_text(s) for s in "ab"})))
        link = f"{self.fake.url}/dl/skills.zip"
        # An "@" in the query is no selector; one that ends the path is.
        query = f"?private_token={TOKEN}&owner=me@example.com"
        answer = self.install(link + "@a", user=f"me:{PASSWORD}@", query=query)
        self.assertEqual([s["skill_id"] for s in answer["installed"]], ["a"])
        request = self.fake.requests[-1]
        self.assertEqual(request["query"], {"private_token": TOKEN, "owner": "me@example.com"})
        self.assertNotIn("authorization", request["headers"])
        listed = self.run_bridge("list-skills", f"--workspace-dir={self.ws}")["skills"]
        self.assertEqual(listed[0]["source_url"], link + "@a?***")
        # The same archive with a token issued since: one source, completed.
        answer = self.install(link, query=f"?private_token={TOKEN}-new")
        self.assertEqual(([s["skill_id"] for s in answer["installed"]],
                          [s["skill_id"] for s in answer["already_installed"]]), (["b"], ["a"]))
        for path in (self.ws / "skills").rglob("*"):
            if path.is_file():
                self.assertNotIn(TOKEN, path.read_text(errors="replace"))

    def test_the_parts_from_the_environment_are_never_shown(self):
        link = f"{self.fake.url}/dl/missing.zip"
        for flag, user, query in ((link, "", f"?private_token={TOKEN}"),
                                  (f"{self.fake.url}/wiki/page", f"me:{PASSWORD}@",
                                   f"?private_token={TOKEN}")):
            with self.subTest(flag=flag):
                self.install(flag, user=user, query=query, expect_rc=1)
                self.assertNotIn(TOKEN, self.stderr)
                self.assertNotIn(PASSWORD, self.stderr)

    def test_a_base_url_keeps_its_query(self):
        self.fake.route("GET", "/v1/models", (200, {"data": [{"id": "m"}]}))
        models = self.run_bridge("list-models", "--api-type=openai",
                                 f"--base-url={self.fake.url}/v1",
                                 env={"VELSARIO_BASE_URL_QUERY": "?api-version=2024-06-01"})
        self.assertEqual([m["id"] for m in models], ["m"])
        request = self.fake.requests[-1]
        self.assertEqual((request["path"], request["query"]),
                         ("/v1/models", {"api-version": "2024-06-01"}))


if __name__ == "__main__":
    unittest.main()
