"""The bridge module's subcommands, run as the application runs them (a child process),
against a local fake of the providers and platforms."""
import json
import os
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from bridge_harness import (PACKAGE_ROOT, PLATFORM_VARIABLES, BridgeTestCase,  # noqa: E402
                            skill_text, zip_bytes)

class ProvidersAndModelsTest(BridgeTestCase):
    def test_provider_catalogue_has_the_page_shape(self):
        providers = self.run_bridge("list-providers")
        self.assertEqual(len(providers), 31)
        self.assertEqual(len({p["slug"] for p in providers}), 31)
        for p in providers:
            for field in ("name", "slug", "api_type", "default_base_url",
                          "api_key_env_suggestion", "supports_model_list"):
                self.assertIn(field, p)
        by_slug = {p["slug"]: p for p in providers}
        self.assertFalse(by_slug["minimax-cn"]["supports_model_list"])
        self.assertTrue(by_slug["openrouter"]["supports_capability_api"])
        self.assertEqual(by_slug["ollama"]["default_base_url"], "http://localhost:11434/v1")
        self.assertFalse(by_slug["ollama"]["requires_api_key"])
        self.assertEqual([p["slug"] for p in providers][-3:], ["ollama", "lmstudio", "custom"])

    def test_openai_listing_uses_the_key_from_the_environment(self):
        self.fake.route("GET", "/v1/models", (200, {"data": [
            {"id": "qwen-vl-max"}, {"id": " deepseek-r1 "}, {"id": ""}, {"id": "Alpha"}]}))
        models = self.run_bridge("list-models", "--api-type", "openai",
                                 "--base-url", self.fake.url + "/v1/",
                                 env={"VELSARIO_API_KEY": "sk-test"})
        self.assertEqual([m["id"] for m in models], ["Alpha", "deepseek-r1", "qwen-vl-max"])
        caps = {m["id"]: m["capabilities"] for m in models}
        self.assertTrue(caps["qwen-vl-max"]["vision"] and caps["qwen-vl-max"]["tools"])
        self.assertTrue(caps["deepseek-r1"]["thinking"])
        self.assertEqual(self.fake.requests[0]["headers"]["authorization"], "Bearer sk-test")

    def test_anthropic_listing_path_and_headers(self):
        self.fake.route("GET", "/v1/models", (200, {"data": [
            {"id": "claude-b", "display_name": "Claude B"}, {"id": "claude-a"}]}))
        for base in (self.fake.url, self.fake.url + "/v1/"):
            models = self.run_bridge("list-models", "--api-type", "anthropic", "--base-url",
                                     base, env={"VELSARIO_API_KEY": "k1"})
            self.assertEqual([(m["id"], m["name"]) for m in models],
                             [("claude-b", "Claude B"), ("claude-a", "claude-a")])
        headers = self.fake.requests[-1]["headers"]
        self.assertEqual(headers["x-api-key"], "k1")
        self.assertEqual(headers["anthropic-version"], "2023-06-01")
        self.assertEqual([r["path"] for r in self.fake.requests], ["/v1/models"] * 2)

    def test_refused_listing_fails_without_revealing_the_key(self):
        self.fake.route("GET", "/models", (401, {"error": "invalid api key sk-very-secret"}))
        self.run_bridge("list-models", "--api-type", "openai", "--base-url", self.fake.url,
                        env={"VELSARIO_API_KEY": "sk-very-secret"}, expect_rc=1)
        self.assertTrue(self.stderr.startswith("API 401: "), self.stderr)
        self.assertNotIn("sk-very-secret", self.stderr)

    def test_a_redirect_to_another_host_carries_no_key(self):
        self.fake.route("GET", "/v1/models", (302, b"", {"Location": self.lark.url + "/v1/models"}))
        self.lark.route("GET", "/v1/models", (200, {"data": [{"id": "m"}]}))
        models = self.run_bridge("list-models", "--api-type", "anthropic", "--base-url",
                                 self.fake.url + "/v1", env={"VELSARIO_API_KEY": "sk-1"})
        self.assertEqual([m["id"] for m in models], ["m"])
        self.assertEqual(self.fake.requests[0]["headers"]["x-api-key"], "sk-1")
        moved = self.lark.requests[0]["headers"]
        self.assertNotIn("authorization", moved)
        self.assertNotIn("x-api-key", moved)
        self.fake.route("GET", "/models", (302, b"", {"Location": "file:///etc/passwd"}))
        self.run_bridge("list-models", "--api-type", "openai", "--base-url", self.fake.url,
                        expect_rc=1)

    def test_providers_without_a_listing_answer_their_preset(self):
        models = self.run_bridge("list-models", "--api-type", "openai", "--base-url",
                                 self.fake.url, "--provider-slug", "minimax-cn")
        self.assertEqual(models[0]["id"], "MiniMax-M2.7")
        self.assertEqual(self.fake.requests, [])


class FrontMatterTest(unittest.TestCase):
    def test_yaml_subset(self):
        sys.path.insert(0, str(PACKAGE_ROOT))
        from zelmorvin.velsario.front_matter import parse_front_matter
        text = """---
name: 'it''s'
version: 1.5
count: 3
odd: nan
flag: yes  # a comment
quoted: "a\\tb"
empty:
tags: [x, 'y z']
body: |
  line one
  line two
items:
  - plain
  - key: k
    nested:
      a: 1
---
rest"""
        self.assertEqual(parse_front_matter(text), {
            "name": "it's", "version": 1.5, "count": 3, "odd": "nan", "flag": True,
            "quoted": "a\tb", "empty": None, "tags": ["x", "y z"],
            "body": "line one\nline two", "items": ["plain", {"key": "k", "nested": {"a": 1}}]})
        self.assertEqual(parse_front_matter("no front matter"), {})
        self.assertEqual(parse_front_matter("---\nname: x\n"), {})


class SkillsTest(BridgeTestCase):
    def skill_ids(self):
        return [s["skill_id"] for s in self.run_bridge("list-skills", "--workspace-dir",
                                                       str(self.ws))["skills"]]

    def test_list_reads_front_matter_and_the_enable_list(self):
        self.write("skills/demo/SKILL.md", skill_text("demo-skill"))
        self.write("skills/core/SKILL.md", skill_text("core", "system: true\n"))
        self.write("skills/off/SKILL.md", "---\nname: off\n---\n")
        self.write("skills/not-a-skill/README.md", "no skill file")
        self.write("data/skills.json", json.dumps({"version": 1, "external_allowlist": ["demo"]}))
        skills = self.run_bridge("list-skills", "--workspace-dir", str(self.ws))["skills"]
        by_id = {s["skill_id"]: s for s in skills}
        self.assertEqual(sorted(by_id), ["core", "demo", "off"])
        demo = by_id["demo"]
        self.assertEqual(list(demo), ["skill_id", "name", "description", "name_i18n",
                                      "description_i18n", "system", "enabled", "tool_name",
                                      "category", "path", "source_url", "config"])
        self.assertEqual((demo["name"], demo["description"]), ("demo-skill", "Does things well."))
        self.assertEqual(demo["name_i18n"], {"zh": "演示", "en": "Demo"})
        self.assertEqual(demo["config"][1]["options"], ["fast", "slow"])
        self.assertIs(demo["config"][0]["required"], True)
        self.assertEqual(demo["path"], str(self.ws / "skills" / "demo" / "SKILL.md"))
        # A skill's file cannot make it the system's: it follows the enable list as any other.
        self.assertEqual((by_id["core"]["system"], by_id["core"]["enabled"]), (False, False))
        self.assertFalse(by_id["off"]["enabled"])

    def test_names_written_as_numbers_or_lists_are_text_or_none(self):
        # the page reads these as text or null: any other type would drop the skill
        self.write("skills/odd/SKILL.md",
                   "---\nname: odd\ntool_name: 42\ncategory:\n  - a\n  - b\n---\n")
        self.write("skills/flag/SKILL.md", "---\nname: flag\ntool_name: true\ncategory: 1.5\n---\n")
        skills = self.run_bridge("list-skills", "--workspace-dir", str(self.ws))["skills"]
        by_id = {s["skill_id"]: (s["tool_name"], s["category"]) for s in skills}
        self.assertEqual(by_id, {"odd": ("42", None), "flag": (None, "1.5")})

    def test_a_workspace_without_skills_lists_none(self):
        self.assertEqual(self.run_bridge("list-skills", "--workspace-dir",
                                         str(self.tmp / "missing")), {"skills": []})

    def test_install_from_a_folder_then_again_then_uninstall(self):
        source = self.tmp / "src" / "my-folder"
        self.write("SKILL.md", skill_text("my-skill"), root=source)
        self.write("scripts/run.py", "print(1)", root=source)
        os.symlink("/etc/passwd", source / "leak")
        self.run_bridge("install-skill", "--workspace-dir", str(self.ws), "--url", str(source))
        target = self.ws / "skills" / "my-skill"
        self.assertTrue((target / "scripts" / "run.py").is_file())
        self.assertFalse((target / "leak").exists())
        listed = self.run_bridge("list-skills", "--workspace-dir", str(self.ws))["skills"]
        self.assertEqual(listed[0]["source_url"], str(source))

        self.run_bridge("install-skill", "--workspace-dir", str(self.ws), "--url", str(source),
                        expect_rc=1)
        self.assertIn("already installed", self.stderr)
        self.assertIn("该技能已安装", self.stderr)

        self.run_bridge("uninstall-skill", "--workspace-dir", str(self.ws), "--skill-name",
                        "my-skill")
        self.assertFalse(target.exists())
        self.run_bridge("uninstall-skill", "--workspace-dir", str(self.ws), "--skill-name",
                        "my-skill", expect_rc=1)

    def test_install_from_a_repository_archive_picks_the_named_skill_safely(self):
        archive = zip_bytes({
            "repo-main/README.md": "repo",
            "repo-main/skills/alpha/SKILL.md": skill_text("alpha"),
            "repo-main/skills/beta/SKILL.md": skill_text("beta"),
            "repo-main/skills/beta/../../../../escaped.txt": "zip slip",
            "/abs.txt": "absolute",
        })
        self.fake.route("GET", "/owner/repo/zip/HEAD", (200, archive))
        self.run_bridge("install-skill", "--workspace-dir", str(self.ws), "--url",
                        "owner/repo@beta")
        self.assertEqual(self.skill_ids(), ["beta"])
        self.assertFalse(list(self.tmp.rglob("escaped.txt")))
        source = json.loads((self.ws / "skills/beta/.skill-source.json").read_text())
        self.assertEqual(source["source_url"], "owner/repo@beta")

    def test_an_entry_whose_name_holds_a_nul_is_left_out(self):
        # zipfile would cut "SKILL.md<NUL>x" to "SKILL.md" and write it over the real one.
        archive = zip_bytes({"r-main/s/SKILL.md": skill_text("s"),
                             "r-main/s/SKILL.md#x": "not the skill"}).replace(b"#x", b"\0x")
        self.fake.route("GET", "/o/r/zip/HEAD", (200, archive))
        self.run_bridge("install-skill", "--workspace-dir", str(self.ws), "--url", "o/r")
        self.assertEqual(self.skill_ids(), ["s"])
        self.assertEqual((self.ws / "skills/s/SKILL.md").read_text(), skill_text("s"))

    def test_install_of_a_github_link_with_a_path(self):
        archive = zip_bytes({"r-dev/a/SKILL.md": skill_text("a"),
                             "r-dev/b/SKILL.md": skill_text("b")})
        self.fake.route("GET", "/o/r/zip/dev", (200, archive))
        self.run_bridge("install-skill", "--workspace-dir", str(self.ws), "--url",
                        "https://github.com/o/r/tree/dev/b")
        self.assertEqual(self.skill_ids(), ["b"])

    def test_failed_installs_exit_non_zero(self):
        self.fake.route("GET", "/o/r/zip/HEAD", (404, {"error": "nope"}))
        for url in ("o/r", "ftp://example.invalid/x", str(self.tmp / "no-such-folder")):
            self.run_bridge("install-skill", "--workspace-dir", str(self.ws), "--url", url,
                            expect_rc=1)
        self.assertEqual(self.skill_ids(), [])

    def test_uninstall_refuses_names_that_leave_the_skills_folder(self):
        self.write("skills/core/SKILL.md", skill_text("core", "system: true\n"))
        self.write("outside/SKILL.md", skill_text("outside"))
        for name in ("../outside", "..", "", "skills/core"):
            self.run_bridge("uninstall-skill", "--workspace-dir", str(self.ws), "--skill-name",
                            name, expect_rc=1)
        self.assertTrue((self.ws / "outside").exists())
        # Installed, so the user's to remove, whatever its file says.
        self.run_bridge("uninstall-skill", "--workspace-dir", str(self.ws), "--skill-name", "core")
        self.assertFalse((self.ws / "skills/core").exists())

    def test_skill_config_tells_which_keys_are_set_but_never_their_values(self):
        self.write("skills/demo/SKILL.md", skill_text("demo"))
        self.write(".env", "DEMO_TOKEN='tok-secret-1'\n# DEMO_MODE=slow\n")
        answer = self.run_bridge("get-skill-config", "--workspace-dir", str(self.ws),
                                 "--skill-name", "demo")
        self.assertEqual(answer["configured"], {"DEMO_TOKEN": True, "DEMO_MODE": False})
        self.assertTrue(answer["config_complete"])
        self.assertNotIn("tok-secret-1", json.dumps(answer))
        missing = self.run_bridge("get-skill-config", "--workspace-dir", str(self.ws),
                                  "--skill-name", "nope")
        self.assertIn("error", missing)

    def test_marketplace_lists_the_search_service_answer(self):
        hit = {"id": "1", "skillId": "s", "name": "S", "source": "o/r", "installs": 3}
        # What the page shows of a result holds no control character.
        odd = {"id": "2", "name": "ev\x1b[31mil\u202e", "source": "o/r\x00"}
        self.fake.route("GET", "/api/search", (200, {"skills": [hit, odd]}))
        self.assertEqual(self.run_bridge("list-marketplace"), {"skills": [
            hit, {"id": "2", "name": "ev\ufffd[31mil\ufffd", "source": "o/r\ufffd"}]})
        self.assertEqual(self.fake.requests[0]["query"], {"q": "agent"})
        self.fake.route("GET", "/api/search", (500, b"down"))
        answer = self.run_bridge("list-marketplace")
        self.assertEqual(answer["skills"], [])
        self.assertIn("500", answer["error"])


class HealthChecksTest(BridgeTestCase):
    def test_endpoints_are_probed_with_their_keys_from_the_env_file(self):
        self.fake.route("GET", "/good/models", (200, {"data": []}))
        self.fake.route("GET", "/bad/models", (401, {"error": "no"}))
        self.write("data/llm_endpoints.json", json.dumps({
            "endpoints": [
                {"name": "good", "base_url": self.fake.url + "/good", "api_key_env": "GOOD_KEY"},
                {"name": "bad", "base_url": self.fake.url + "/bad", "api_key_env": ""},
                {"name": "off", "base_url": self.fake.url + "/good", "enabled": False},
            ],
            "compiler_endpoints": [{"name": "c", "base_url": "not a url"}],
        }))
        self.write(".env", "GOOD_KEY=gk-1\n")
        answer = self.run_bridge("health-check-endpoint", "--workspace-dir", str(self.ws))
        status = {e["name"]: e["status"] for e in answer["endpoints"]}
        self.assertEqual(status, {"good": "healthy", "bad": "unhealthy", "off": "disabled",
                                  "c": "unhealthy"})
        good = next(r for r in self.fake.requests if r["path"] == "/good/models")
        self.assertEqual(good["headers"]["authorization"], "Bearer gk-1")
        one = self.run_bridge("health-check-endpoint", "--workspace-dir", str(self.ws),
                              "--endpoint-name", "bad")
        self.assertEqual([e["name"] for e in one["endpoints"]], ["bad"])
        self.assertIn("error", self.run_bridge("health-check-endpoint", "--workspace-dir",
                                               str(self.ws), "--endpoint-name", "none"))

    def test_channels_report_configuration_and_verify_credentials(self):
        self.fake.route("POST", "/open-apis/auth/v3/tenant_access_token/internal",
                        lambda r: (200, {"code": 0, "tenant_access_token": "t"})
                        if r["json"]["app_secret"] == "right" else
                        (200, {"code": 10014, "msg": "app secret invalid"}))
        self.write(".env", "FEISHU_ENABLED=true\nFEISHU_APP_ID=cli_1\nFEISHU_APP_SECRET=right\n"
                           "QQBOT_ENABLED=true\nQQBOT_APP_ID=1\n")
        answer = self.run_bridge("health-check-im", "--workspace-dir", str(self.ws))
        by_channel = {c["channel"]: c for c in answer["channels"]}
        self.assertEqual(len(by_channel), 8)
        self.assertEqual(by_channel["feishu"]["status"], "ok")
        self.assertEqual(by_channel["qqbot"]["status"], "incomplete")
        self.assertEqual(by_channel["qqbot"]["missing_keys"], ["QQBOT_APP_SECRET"])
        self.assertEqual(by_channel["telegram"]["status"], "disabled")
        one = self.run_bridge("health-check-im", "--workspace-dir", str(self.ws),
                              "--channel", "feishu")
        self.assertEqual([c["channel"] for c in one["channels"]], ["feishu"])
        self.assertNotIn("right", json.dumps(answer))

    def test_channel_dependencies(self):
        self.write(".env", "WECHAT_ENABLED=1\n")
        self.assertEqual(self.run_bridge("ensure-channel-deps", "--workspace-dir",
                                         str(self.ws))["channels"], ["wechat"])
        self.run_bridge("ensure-channel-deps", "--workspace-dir", str(self.tmp / "missing"),
                        expect_rc=1)


class EnvFileTest(unittest.TestCase):
    def test_only_a_line_feed_ends_a_line(self):
        sys.path.insert(0, str(PACKAGE_ROOT))
        from zelmorvin.velsario.local_files import read_env_file
        breaks = ["\r", "\v", "\f", "\x1c", "\x1d", "\x1e", "\x85", "\u2028", "\u2029"]
        with tempfile.TemporaryDirectory() as ws:
            for brk in breaks:
                with self.subTest(repr(brk)):
                    Path(ws, ".env").write_bytes(
                        ("A=1\r\nV=safe" + brk + "INJ=evil\nB=2\n").encode("utf-8"))
                    values = read_env_file(ws)
                    self.assertNotIn("INJ", values)
                    self.assertEqual(values["A"], "1")
                    self.assertEqual(values["B"], "2")
                    self.assertTrue(values["V"].startswith("safe"))


class HostileEnvFileTest(BridgeTestCase):
    """A .env that is no small regular file fails the run with its name, without blocking on
    a FIFO or reading a device without end; a missing one reads as empty."""

    def test_special_and_oversized_env_files_are_refused(self):
        env = self.ws / ".env"
        cases = [
            ("FIFO", lambda: os.mkfifo(env), "not a regular file"),
            ("link to /dev/zero", lambda: env.symlink_to("/dev/zero"), "not a regular file"),
            ("folder", lambda: env.mkdir(), "not a regular file"),
            ("oversized", lambda: env.write_bytes(b"A=1\n" + b" " * (5 << 20)), "larger than 4 MiB"),
        ]
        for name, plant, reason in cases:
            with self.subTest(name):
                plant()
                self.run_bridge("ensure-channel-deps", "--workspace-dir", str(self.ws),
                                expect_rc=1)
                self.assertIn(f"cannot read {env}: {reason}", self.stderr)
                subprocess.run(["rm", "-rf", str(env)], check=True)
        self.assertEqual(self.run_bridge("ensure-channel-deps", "--workspace-dir",
                                         str(self.ws))["channels"], [])


class OnboardingTest(BridgeTestCase):
    def test_feishu_device_flow_and_validation(self):
        self.fake.route("POST", "/oauth/v1/device/code", (200, {"code": 0, "data": {
            "device_code": "dc-1", "verification_uri": "https://v/x"}}))
        self.assertEqual(self.run_bridge("feishu-onboard-start", "--domain", "feishu"),
                         {"device_code": "dc-1", "verification_uri": "https://v/x"})
        self.assertEqual(self.run_bridge("feishu-onboard-start", "--domain", "")["device_code"],
                         "dc-1")
        self.assertIn("error", self.run_bridge("feishu-onboard-start", "--domain", "lark"))
        self.assertEqual(self.lark.requests[0]["path"], "/oauth/v1/device/code")
        self.assertIn("error", self.run_bridge("feishu-onboard-start", "--domain", "mars"))

        answers = iter([(400, {"error": "authorization_pending"}),
                        (200, {"app_id": "cli_9", "app_secret": "sec"}),
                        (400, {"error": "expired_token"}),
                        (400, {"error": "access_denied"})])
        self.fake.route("POST", "/oauth/v1/device/token", lambda r: next(answers))
        poll = ["feishu-onboard-poll", "--domain", "feishu", "--device-code", "dc-1"]
        waiting = self.run_bridge(*poll)
        self.assertNotIn("app_id", waiting)
        self.assertNotIn(waiting.get("status"), ("expired_token", "access_denied"))
        self.assertEqual(self.run_bridge(*poll), {"app_id": "cli_9", "app_secret": "sec"})
        self.assertEqual(self.run_bridge(*poll)["status"], "expired_token")
        self.assertEqual(self.run_bridge(*poll)["error"], "access_denied")
        self.assertEqual(self.fake.requests[-1]["json"], {"device_code": "dc-1"})

        self.fake.route("POST", "/open-apis/auth/v3/tenant_access_token/internal",
                        (200, {"code": 10014, "msg": "app secret invalid"}))
        answer = self.run_bridge("feishu-validate", "--app-id", "a", "--domain", "feishu",
                                 env={"VELSARIO_APP_SECRET": "s"})
        self.assertFalse(answer["valid"])
        self.assertIn("app secret invalid", answer["error"])

    def test_a_domain_given_as_a_link_keeps_its_path_and_query(self):
        self.fake.route("POST", "/open/oauth/v1/device/code", (200, {"code": 0, "data": {
            "device_code": "dc-1", "verification_uri": "https://v/x"}}))
        self.fake.route("POST", "/open/oauth/v1/device/token", (400, {"error": "pending"}))
        self.fake.route("POST", "/open/open-apis/auth/v3/tenant_access_token/internal",
                        (200, {"code": 0, "tenant_access_token": "t"}))
        commands = {"/open/oauth/v1/device/code": ["feishu-onboard-start"],
                    "/open/oauth/v1/device/token": ["feishu-onboard-poll", "--device-code=d"],
                    "/open/open-apis/auth/v3/tenant_access_token/internal": [
                        "feishu-validate", "--app-id=a"]}
        # Each: the domain as given, and the query each request is sent with.
        domains = {"/open?tenant=x": {"tenant": "x"},
                   "/open/?tenant=x&region=eu": {"tenant": "x", "region": "eu"},
                   "/open#section": {},
                   "/open?tenant=x#section?y=1": {"tenant": "x"}}
        for tail, query in domains.items():
            for path, command in commands.items():
                with self.subTest(tail, command=command[0]):
                    self.run_bridge(*command, env={"VELSARIO_DOMAIN": self.fake.url + tail,
                                                   "VELSARIO_APP_SECRET": "s"})
                    request = self.fake.requests[-1]
                    self.assertEqual((request["path"], request["query"]), (path, query))

    def test_unreachable_platforms_answer_errors_or_keep_waiting(self):
        closed = {v: "http://127.0.0.1:9" for v in PLATFORM_VARIABLES}
        for start in ("feishu-onboard-start", "wecom-onboard-start", "qqbot-onboard-start",
                      "wechat-onboard-start"):
            self.assertIn("error", self.run_bridge(start, env=closed), start)
        self.assertEqual(self.run_bridge("wechat-onboard-poll", "--qrcode", "q",
                                         env=closed)["status"], "waiting")
        self.assertEqual(self.run_bridge("qqbot-onboard-poll", "--session-id", "s",
                                         env=closed)["status"], "waiting")

    def test_wecom_scan(self):
        self.fake.route("POST", "/ai/bot/onboard/start",
                        (200, {"errcode": 0, "auth_url": "https://a", "scode": "sc"}))
        self.assertEqual(self.run_bridge("wecom-onboard-start"),
                         {"auth_url": "https://a", "scode": "sc"})
        answers = iter([(200, {"status": "waiting"}),
                        (200, {"status": "confirmed", "bot_id": "b", "secret": "s"}),
                        (200, {"status": "expired"})])
        self.fake.route("GET", "/ai/bot/onboard/query", lambda r: next(answers))
        self.assertEqual(self.run_bridge("wecom-onboard-poll", "--scode", "sc"),
                         {"status": "waiting"})
        done = self.run_bridge("wecom-onboard-poll", "--scode", "sc")
        self.assertEqual((done["bot_id"], done["secret"]), ("b", "s"))
        self.assertEqual(self.run_bridge("wecom-onboard-poll", "--scode", "sc")["status"],
                         "expired")
        self.assertEqual(self.fake.requests[-1]["query"], {"scode": "sc"})

    def test_qqbot_login_then_creation(self):
        self.fake.route("POST", "/qrcode/session", (200, {"session_id": "s1", "qr_url": "q"}))
        self.assertEqual(self.run_bridge("qqbot-onboard-start"),
                         {"session_id": "s1", "qr_url": "q"})
        login = {"status": "waiting"}
        self.fake.route("GET", "/qrcode/session/status", lambda r: (200, login))
        self.assertEqual(self.run_bridge("qqbot-onboard-poll", "--session-id", "s1"),
                         {"status": "waiting"})
        self.assertIn("error", self.run_bridge("qqbot-onboard-poll-and-create",
                                               "--session-id", "s1"))
        login.update(status="ok", developer_id="d1")
        self.assertEqual(self.run_bridge("qqbot-onboard-poll", "--session-id", "s1"),
                         {"status": "ok", "developer_id": "d1"})
        created = iter([(200, {"app_id": "10", "app_secret": "x"}), (200, {"app_id": "11"})])
        self.fake.route("POST", "/bot/create", lambda r: next(created))
        self.assertEqual(self.run_bridge("qqbot-onboard-poll-and-create", "--session-id", "s1"),
                         {"app_id": "10", "app_secret": "x"})
        self.assertEqual(self.run_bridge("qqbot-onboard-poll-and-create", "--session-id", "s1"),
                         {"app_id": "11", "needs_secret": True})
        login.update(status="expired")
        self.assertEqual(self.run_bridge("qqbot-onboard-poll", "--session-id", "s1")["status"],
                         "error")
        self.assertIn("error", self.run_bridge("qqbot-onboard-create"))

        self.fake.route("POST", "/app/getAppAccessToken",
                        lambda r: (200, {"access_token": "t", "expires_in": 7200})
                        if r["json"] == {"appId": "10", "clientSecret": "x"}
                        else (401, {"message": "bad"}))
        self.assertTrue(self.run_bridge("qqbot-validate", "--app-id", "10",
                                        env={"VELSARIO_APP_SECRET": "x"})["valid"])
        self.assertFalse(self.run_bridge("qqbot-validate", "--app-id", "10",
                                         env={"VELSARIO_APP_SECRET": "y"})["valid"])

    def test_wechat_login(self):
        self.fake.route("GET", "/ilink/bot/get_bot_qrcode",
                        (200, {"qrcode": "qc", "qrcode_img_content": "https://img"}))
        self.assertEqual(self.run_bridge("wechat-onboard-start"),
                         {"qrcode": "qc", "qrcode_url": "https://img"})
        answers = iter([(200, {"status": "wait"}), (200, {"status": "scaned"}),
                        (200, {"status": "confirmed", "bot_token": "tok"}),
                        (200, {"status": "expired"})])
        self.fake.route("GET", "/ilink/bot/get_qrcode_status", lambda r: next(answers))
        seen = [self.run_bridge("wechat-onboard-poll", "--qrcode", "qc") for _ in range(4)]
        self.assertEqual(seen, [{"status": "waiting"}, {"status": "scaned"},
                                {"status": "confirmed", "token": "tok"}, {"status": "expired"}])
        self.assertEqual(self.fake.requests[-1]["query"], {"qrcode": "qc"})


if __name__ == "__main__":
    unittest.main()
