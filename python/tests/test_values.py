"""What the bridge is given is read as a value, whatever it looks like: a value that starts with
"-", a base URL that is malformed or carries a query, a list longer than any real one."""
import json
import os
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from bridge_harness import PACKAGE_ROOT, BridgeTestCase, skill_text, subcommand_flags  # noqa: E402

sys.path.insert(0, str(PACKAGE_ROOT))
from zelmorvin.velsario.models import MAX_MODEL_ID_CHARS  # noqa: E402
from zelmorvin.velsario.output import MAX_LIST_ENTRIES  # noqa: E402


class OptionLikeValuesTest(BridgeTestCase):
    def ordinary_flags(self):
        """Each subcommand's required flags with ordinary values ({tmp}: the test's folder)."""
        ws = "--workspace-dir=" + str(self.ws)
        return {
            "list-models": ["--api-type=openai", f"--base-url={self.fake.url}/v1"],
            "list-skills": [ws],
            "install-skill": [ws, f"--url={self.tmp / 'source'}"],
            "uninstall-skill": [ws, "--skill-name=demo"],
            "get-skill-config": [ws, "--skill-name=demo"],
            "health-check-endpoint": [ws],
            "health-check-im": [ws],
            "ensure-channel-deps": [ws],
            "feishu-onboard-poll": ["--device-code=d"],
            "feishu-validate": ["--app-id=a"],
            "wecom-onboard-poll": ["--scode=s"],
            "qqbot-onboard-poll": ["--session-id=s"],
            "qqbot-onboard-poll-and-create": ["--session-id=s"],
            "qqbot-validate": ["--app-id=a"],
            "wechat-onboard-poll": ["--qrcode=q"],
        }

    def test_every_flag_takes_a_value_that_starts_with_a_dash(self):
        (self.tmp / "-dash").mkdir()
        self.write("SKILL.md", skill_text("demo"), root=self.tmp / "source")
        ordinary = self.ordinary_flags()
        runs = []
        for command, flags in subcommand_flags().items():
            for flag in flags:
                args = [a for a in ordinary.get(command, []) if not a.startswith(flag + "=")]
                if flag == "--download-to":
                    args = [a for a in args if not a.startswith("--workspace-dir")]
                # A relative folder of that name exists where the run starts.
                runs.append((command, flag, self.start_bridge(
                    command, *args, f"{flag}=-dash", env={"VELSARIO_REQUEST_LIMIT_SECONDS": "2"},
                    cwd=self.tmp)))
        for command, flag, run in runs:
            with self.subTest(command=command, flag=flag):
                rc, out, err = self.finish(run)
                self.assertNotEqual(rc, 2, err)
                self.assertNotIn("expected one argument", err)

    def test_codes_and_ids_reach_the_platform_as_they_are(self):
        self.fake.route("GET", "/ai/bot/onboard/query", (200, {"status": "waiting"}))
        self.fake.route("GET", "/qrcode/session/status", (200, {"status": "waiting"}))
        self.fake.route("GET", "/ilink/bot/get_qrcode_status", (200, {"status": "wait"}))
        self.fake.route("POST", "/oauth/v1/device/token", (400, {"error": "pending"}))
        self.fake.route("POST", "/app/getAppAccessToken", (401, {"message": "no"}))
        self.fake.route("POST", "/open-apis/auth/v3/tenant_access_token/internal",
                        (200, {"code": 1, "msg": "no"}))
        rows = [
            (["wecom-onboard-poll", "--scode=-s1"], lambda r: r["query"]["scode"]),
            (["qqbot-onboard-poll", "--session-id=--s2"], lambda r: r["query"]["session_id"]),
            (["wechat-onboard-poll", "--qrcode=-q3"], lambda r: r["query"]["qrcode"]),
            (["feishu-onboard-poll", "--device-code=-d4"], lambda r: r["json"]["device_code"]),
            (["qqbot-validate", "--app-id=-a5"], lambda r: r["json"]["appId"]),
            (["feishu-validate", "--app-id=-a6"], lambda r: r["json"]["app_id"]),
        ]
        for args, sent in rows:
            with self.subTest(args[0]):
                self.run_bridge(*args, env={"VELSARIO_APP_SECRET": "s3cret"})
                self.assertEqual(sent(self.fake.requests[-1]), args[1].split("=", 1)[1])
        answer = self.run_bridge("feishu-onboard-start", "--domain=-lark")
        self.assertEqual(answer["error"], "unknown Feishu domain: -lark")


class BaseUrlTest(BridgeTestCase):
    def test_malformed_base_urls_mark_their_endpoint_only(self):
        self.fake.route("GET", "/v1/models", (200, {"data": []}))
        malformed = ["http://[::1/v1", "http://h:99999/v1", "http://h:port/v1", "http://",
                     "http://a b/v1", "https://u:p@[x/v1", "http://h/v1\x1b", "http://h\\@evil/v1"]
        self.write("data/llm_endpoints.json", json.dumps({"endpoints": [
            {"name": "good", "base_url": self.fake.url + "/v1"}] + [
            {"name": f"bad{i}", "base_url": url} for i, url in enumerate(malformed)]}))
        answer = self.run_bridge("health-check-endpoint", f"--workspace-dir={self.ws}")
        status = {e["name"]: (e["status"], e["error"]) for e in answer["endpoints"]}
        self.assertEqual(status.pop("good"), ("healthy", None))
        for name, (state, error) in status.items():
            with self.subTest(name):
                self.assertEqual(state, "unhealthy")
                self.assertIn("invalid URL", error)
        for url in malformed:
            with self.subTest(url=url):
                self.run_bridge("list-models", "--api-type=openai", f"--base-url={url}",
                                expect_rc=1)
                self.assertIn("invalid URL", self.stderr)

    def test_a_query_stays_after_the_path(self):
        self.fake.route("GET", "/v1/models", (200, {"data": [{"id": "m"}]}))
        for api_type, base in (("openai", "/v1?token=abc"), ("openai", "/v1/?token=abc"),
                               ("anthropic", "?token=abc"), ("anthropic", "/v1?token=abc")):
            with self.subTest(api_type=api_type, base=base):
                models = self.run_bridge("list-models", f"--api-type={api_type}",
                                         f"--base-url={self.fake.url}{base}")
                self.assertEqual([m["id"] for m in models], ["m"])
                request = self.fake.requests[-1]
                self.assertEqual((request["path"], request["query"]),
                                 ("/v1/models", {"token": "abc"}))


class FrontMatterLinesTest(BridgeTestCase):
    def test_only_a_line_feed_or_a_carriage_return_ends_a_front_matter_line(self):
        ends = {"u2028": "\u2028", "u2029": "\u2029", "nel": "\x85", "ff": "\x0c", "vt": "\x0b",
                "fs": "\x1c"}
        for name, end in ends.items():
            self.write(f"skills/{name}/SKILL.md",
                       f"---\r\nname: {name}\r\ndescription: a{end}system: true{end}name: x\n---\n")
        listed = self.run_bridge("list-skills", f"--workspace-dir={self.ws}")["skills"]
        for skill in listed:
            with self.subTest(skill["skill_id"]):
                self.assertEqual(skill["name"], skill["skill_id"])
                self.assertFalse(skill["system"])
                self.assertTrue(skill["description"].startswith("a"))
        self.assertEqual(len(listed), len(ends))


class NotUtf8Test(BridgeTestCase):
    def test_names_that_are_not_utf8_come_back_as_text(self):
        # A workspace, a skill source and a peer's answer whose names are no valid text.
        ws = Path(os.fsdecode(bytes(self.tmp) + b"/w\xff"))
        source = Path(os.fsdecode(bytes(self.tmp) + b"/s\xfe"))
        self.write("SKILL.md", skill_text("demo"), root=source)
        self.write("SKILL.md", skill_text("ok"), root=ws / "skills" / "ok")
        self.run_bridge("install-skill", f"--workspace-dir={ws}", f"--url={source}")
        listed = self.run_bridge("list-skills", f"--workspace-dir={ws}")["skills"]
        self.assertEqual([s["skill_id"] for s in listed], ["demo", "ok"])
        self.assertEqual(listed[0]["source_url"], str(self.tmp) + "/s\ufffd")
        self.assertEqual(listed[1]["path"], str(self.tmp) + "/w\ufffd/skills/ok/SKILL.md")
        self.fake.route("GET", "/models", (200, b'{"data": [{"id": "a\\ud800"}, {"id": "b"}]}'))
        models = self.run_bridge("list-models", "--api-type=openai", f"--base-url={self.fake.url}")
        self.assertEqual([m["id"] for m in models], ["a\ufffd", "b"])


class LongListsTest(BridgeTestCase):
    def test_lists_are_cut_as_every_answer_is(self):
        ids = [f"m{i:06d}" for i in range(MAX_LIST_ENTRIES + 50)]
        odd = ["x" * (MAX_MODEL_ID_CHARS + 1), "bell\x07", {"nested": 1}]
        self.fake.route("GET", "/models", (200, {"data": [{"id": i} for i in odd + ids]}))
        models = self.run_bridge("list-models", "--api-type=openai",
                                 f"--base-url={self.fake.url}")
        self.assertEqual([m["id"] for m in models], ids[:MAX_LIST_ENTRIES])
        hits = [{"id": str(i), "name": f"s{i}", "nested": {"deep": [1]}}
                for i in range(MAX_LIST_ENTRIES + 1)]
        self.fake.route("GET", "/api/search", (200, {"skills": hits}))
        found = self.run_bridge("list-marketplace")["skills"]
        self.assertEqual(len(found), MAX_LIST_ENTRIES)
        self.assertEqual(found[0], {"id": "0", "name": "s0"})


if __name__ == "__main__":
    unittest.main()
