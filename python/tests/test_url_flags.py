"""A link comes whole from the environment, never from the command line, and is used whole."""
import json
import subprocess
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from bridge_harness import BridgeTestCase, skill_text, zip_bytes  # noqa: E402

TOKEN = "glpat-T0k3n9xQ"
PASSWORD = "Pw9sEcret"


class UrlFlagsTest(BridgeTestCase):
    def install(self, link, expect_rc=0):
        return self.run_bridge("install-skill", f"--workspace-dir={self.ws}",
                               env={"VELSARIO_URL": link}, expect_rc=expect_rc)

    def test_a_source_link_is_fetched_whole_and_recorded_without_its_secrets(self):
        self.fake.route("GET", "/dl/skills.zip", (200, zip_bytes(
            {f"r-main/{s}/SKILL.md": skill_text(s) for s in "ab"})))
        link = f"{self.fake.url}/dl/skills.zip"
        # An "@" in the query is no selector; one that ends the path is.
        query = f"?private_token={TOKEN}&owner=me@example.com"
        answer = self.install(link.replace("//", f"//me:{PASSWORD}@") + "@a" + query)
        self.assertEqual([s["skill_id"] for s in answer["installed"]], ["a"])
        request = self.fake.requests[-1]
        self.assertEqual(request["query"], {"private_token": TOKEN, "owner": "me@example.com"})
        self.assertNotIn("authorization", request["headers"])
        listed = self.run_bridge("list-skills", f"--workspace-dir={self.ws}")["skills"]
        self.assertEqual(listed[0]["source_url"], link + "@a?***")
        # The same archive with a token issued since: one source, completed.
        answer = self.install(f"{link}?private_token={TOKEN}-new")
        self.assertEqual(([s["skill_id"] for s in answer["installed"]],
                          [s["skill_id"] for s in answer["already_installed"]]), (["b"], ["a"]))
        for path in (self.ws / "skills").rglob("*"):
            if path.is_file():
                self.assertNotIn(TOKEN, path.read_text(errors="replace"))

    def test_a_link_is_sent_as_a_browser_sends_it_typed_so(self):
        # Each: a link as typed (by way of a proxy, where its host need not resolve), and the
        # host, path and query the request names.
        cases = {
            "an internationalised host": ("http://Bücher.example/dl/a.zip",
                                          ("xn--bcher-kva.example", "/dl/a.zip", {})),
            "one with a port and ideographic dots": (
                "http://例え。jp:8080/dl/a.zip", ("xn--r8jz45g.jp:8080", "/dl/a.zip", {})),
            "spaces and Chinese in the path": (
                "http://example.test/dl/技能 包.zip@a",
                ("example.test", "/dl/%E6%8A%80%E8%83%BD%20%E5%8C%85.zip", {})),
            "and in the query": ("http://example.test/dl/a.zip?name=技能 包&x=%20",
                                 ("example.test", "/dl/a.zip", {"name": "技能 包", "x": " "})),
            "a host with an empty label": (
                "http://bücher..example/dl/a.zip",
                "download failed: invalid URL: its host cannot be read\n"),
        }
        for kind, (link, expected) in cases.items():
            with self.subTest(kind):
                subprocess.run(["rm", "-rf", str(self.ws / "skills")], check=True)
                if isinstance(expected, str):
                    self.install(link, expect_rc=1)
                    self.assertEqual(self.stderr, expected)
                    continue
                host, path, query = expected
                self.fake.route("GET", path, (200, zip_bytes(
                    {"r-main/a/SKILL.md": skill_text("a")})))
                answer = self.run_bridge("install-skill", f"--workspace-dir={self.ws}",
                                         env={"VELSARIO_URL": link, "http_proxy": self.fake.url})
                self.assertEqual([s["skill_id"] for s in answer["installed"]], ["a"])
                request = self.fake.requests[-1]
                self.assertEqual((request["headers"]["host"], request["path"], request["query"]),
                                 (host, path, query))

    def test_the_parts_from_the_environment_are_never_shown(self):
        link = f"{self.fake.url}/dl/missing.zip"
        for given in (f"{link}?private_token={TOKEN}",
                      f"{self.fake.url}/wiki/page?private_token={TOKEN}".replace(
                          "//", f"//me:{PASSWORD}@")):
            with self.subTest(given=given):
                self.install(given, expect_rc=1)
                self.assertNotIn(TOKEN, self.stderr)
                self.assertNotIn(PASSWORD, self.stderr)

    def test_a_base_url_keeps_its_query(self):
        self.fake.route("GET", "/v1/models", (200, {"data": [{"id": "m"}]}))
        models = self.run_bridge("list-models", "--api-type=openai", env={
            "VELSARIO_BASE_URL": f"{self.fake.url}/v1?api-version=2024-06-01"})
        self.assertEqual([m["id"] for m in models], ["m"])
        request = self.fake.requests[-1]
        self.assertEqual((request["path"], request["query"]),
                         ("/v1/models", {"api-version": "2024-06-01"}))


if __name__ == "__main__":
    unittest.main()


# Pieces of a password that holds "@" and ":" (each long enough to be found), and a token.
PIECES = ("Pw9x", "sEcr3t", "Tok3nQ")


class GivenLinkTest(BridgeTestCase):
    """A link is quoted with whatever of it may be a credential masked, whatever a parser makes of
    it, and no piece of a password is recorded, listed or shown."""

    def run_with_link(self, command, variable, link, *flags, expect_rc=None):
        run = self.start_bridge(command, *flags, env={variable: link})
        rc, out, err = self.finish(run)
        if expect_rc is not None:
            self.assertEqual(rc, expect_rc, err)
        for piece in PIECES:
            self.assertNotIn(piece, out + err)
        return out, err

    def test_a_link_is_quoted_with_what_may_be_a_credential_masked(self):
        # Each: a source as typed, and the refusal that quotes it.
        quoted = {
            "http:/user:Pw9x@sEcr3t@host/x.zip": "unsupported skill source: http:/***@host/x.zip",
            "http//user:Pw9xsEcr3t@host/x.zip": "unsupported skill source: http//***@host/x.zip",
            "http:\\\\user:Pw9xsEcr3t@host/x.zip":
                "unsupported skill source: http:\\\\***@host/x.zip",
            "user:Pw9x/sEcr3t@host/x.zip": "unsupported skill source: ***@host/x.zip",
            "http\uff1a//user:Pw9xsEcr3t@host/x.zip":
                "unsupported skill source: http\uff1a//***@host/x.zip",
            "\u200bhttps://user:Pw9xsEcr3t@host/x.zip": "unsupported skill source: ***@host/x.zip",
            "host:8080/x.zip?token=Tok3nQ": "unsupported skill source: host:8080/x.zip?***",
            "www.example.com/x.zip?token=Tok3nQ#Pw9x":
                "unsupported skill source: www.example.com/x.zip?***",
            "ftp://me:Pw9x@sEcr3t@host/x.zip?token=Tok3nQ":
                "unsupported skill source: ftp://***@host/x.zip?***",
            "https://me:Pw9x@sEcr3t@host/s.txt": "unsupported skill source: https://***@host/s.txt",
            "https://host/s.txt?to=me@Tok3nQ": "unsupported skill source: https://***",
            "//user:Pw9x@sEcr3t@host/x": "no SKILL.md found in //***@host/x",
            "/home/user:Pw9xsEcr3t@host/x": "no SKILL.md found in ***@host/x",
            "http://user:pa/Pw9xsEcr3t@host/x.zip":
                "download failed: invalid URL: its port is no number from 0 to 65535",
        }
        for typed, said in quoted.items():
            with self.subTest(typed):
                _out, err = self.run_with_link("install-skill", "VELSARIO_URL", typed,
                                               f"--workspace-dir={self.ws}", expect_rc=1)
                self.assertEqual(err, said + "\n")

    def test_no_piece_of_a_password_holding_an_at_sign_is_recorded_listed_or_shown(self):
        self.fake.route("GET", "/dl/s.zip", (200, zip_bytes({"r-main/a/SKILL.md": skill_text("a")})))
        host = self.fake.url.partition("//")[2]
        link = f"http://me:Pw9x@sEcr3t@{host}/dl/s.zip?private_token=Tok3nQ"
        self.run_with_link("install-skill", "VELSARIO_URL", link, f"--workspace-dir={self.ws}",
                           expect_rc=0)
        self.assertEqual(self.fake.requests[-1]["query"], {"private_token": "Tok3nQ"})
        record = (self.ws / "skills" / "a" / ".skill-source.json").read_text()
        self.assertEqual(json.loads(record)["source_url"], f"http://{host}/dl/s.zip?***")
        out, _err = self.run_with_link("list-skills", "VELSARIO_URL", link,
                                       f"--workspace-dir={self.ws}", expect_rc=0)
        self.assertEqual(json.loads(out)["skills"][0]["source_url"],
                         f"http://{host}/dl/s.zip?***")
        # Refused, failed or answered with an error: each run's words.
        closed = "http://me:Pw9x@sEcr3t@127.0.0.1:9"
        for command, variable, given, flags in (
                ("install-skill", "VELSARIO_URL", f"{self.fake.url}/dl/none.zip".replace(
                    "//", "//me:Pw9x@sEcr3t@"), [f"--workspace-dir={self.ws}"]),
                ("install-skill", "VELSARIO_URL", f"{closed}/s.zip", [f"--workspace-dir={self.ws}"]),
                ("list-models", "VELSARIO_BASE_URL", f"{closed}/v1", ["--api-type=openai"]),
                ("feishu-onboard-start", "VELSARIO_DOMAIN", closed, []),
                ("feishu-onboard-start", "VELSARIO_DOMAIN", "me:Pw9x@sEcr3t@open.example", [])):
            with self.subTest(command, given=given):
                self.run_with_link(command, variable, given, *flags)
