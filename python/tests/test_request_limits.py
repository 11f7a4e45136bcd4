"""Every request of the bridge ends within its limit as a whole, however slowly a peer answers,
and the health checks of one run go side by side."""
import json
import sys
import threading
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from bridge_harness import PLATFORM_VARIABLES, BridgeTestCase, subcommand_flags  # noqa: E402
from fake_platform import CrawlingServer  # noqa: E402

LIMIT = {"VELSARIO_REQUEST_LIMIT_SECONDS": "0.5"}

# Every subcommand, with what makes it talk to the crawling peer (none: it talks to no peer).
NETWORK_CALLS = {
    "list-providers": None,
    "list-models": ["--api-type=openai", "--base-url={peer}/v1"],
    "list-skills": None,
    "install-skill": ["--workspace-dir={ws}", "--url=owner/repo"],
    "uninstall-skill": None,
    "get-skill-config": None,
    "list-marketplace": [],
    "health-check-endpoint": ["--workspace-dir={ws}"],
    "health-check-im": ["--workspace-dir={ws}"],
    "ensure-channel-deps": None,
    "feishu-onboard-start": ["--domain=feishu"],
    "feishu-onboard-poll": ["--domain=feishu", "--device-code=d"],
    "feishu-validate": ["--app-id=a"],
    "wecom-onboard-start": [],
    "wecom-onboard-poll": ["--scode=s"],
    "qqbot-onboard-start": [],
    "qqbot-onboard-poll": ["--session-id=s"],
    "qqbot-onboard-poll-and-create": ["--session-id=s"],
    "qqbot-onboard-create": None,
    "qqbot-validate": ["--app-id=a"],
    "wechat-onboard-start": [],
    "wechat-onboard-poll": ["--qrcode=q"],
}


class CrawlingPeerTest(BridgeTestCase):
    def crawl_every_call(self, stage):
        peer = CrawlingServer(stage)
        self.addCleanup(peer.close)
        self.write("data/llm_endpoints.json", json.dumps({"endpoints": [
            {"name": f"e{i}", "base_url": f"{peer.url}/v1"} for i in range(4)]}))
        self.write(".env", "FEISHU_ENABLED=1\nFEISHU_APP_ID=a\nFEISHU_APP_SECRET=secret-1\n"
                           "QQBOT_ENABLED=1\nQQBOT_APP_ID=a\nQQBOT_APP_SECRET=secret-2\n")
        env = {**LIMIT, **{v: peer.url for v in PLATFORM_VARIABLES},
               "VELSARIO_APP_SECRET": "secret-3"}
        calls = {name: args for name, args in NETWORK_CALLS.items() if args is not None}
        # All at once: each waits for its own end only.
        runs = {name: self.start_bridge(name, *[a.format(peer=peer.url, ws=self.ws)
                                                for a in args], env=env)
                for name, args in calls.items()}
        for name, run in runs.items():
            with self.subTest(name, stage=stage):
                rc, out, err = self.finish(run)
                self.assertIn("timed out after 0.5 s", out + err)
                self.assertNotIn("Traceback", err)

    def test_a_peer_that_crawls_through_its_answer_is_given_up_on_time(self):
        self.assertEqual(set(NETWORK_CALLS), set(subcommand_flags()))
        for stage in ("head", "body"):
            self.crawl_every_call(stage)

    def test_the_download_run_is_limited_too(self):
        peer = CrawlingServer()
        self.addCleanup(peer.close)
        self.run_bridge("install-skill", "--url=owner/repo", f"--download-to={self.tmp}",
                        env={**LIMIT, "VELSARIO_GITHUB_ARCHIVE_URL": peer.url}, expect_rc=1)
        self.assertIn("timed out after 0.5 s", self.stderr)
        self.assertEqual(list(self.tmp.glob("*.zip")), [])


class SideBySideTest(BridgeTestCase):
    def test_endpoints_and_channels_are_checked_at_once(self):
        # Each answer waits until every check has asked: checks made one after the other would
        # all end unhealthy at the barrier's guard instead.
        arrived = threading.Barrier(6, timeout=20)

        def answer_when_all_asked(_request):
            try:
                arrived.wait()
            except threading.BrokenBarrierError:
                return 503, {"error": "not asked together"}
            return 200, {"data": [], "code": 0, "tenant_access_token": "t", "access_token": "t"}

        for path in [f"/e{i}/models" for i in range(4)]:
            self.fake.route("GET", path, answer_when_all_asked)
        self.fake.route("POST", "/open-apis/auth/v3/tenant_access_token/internal",
                        answer_when_all_asked)
        self.fake.route("POST", "/app/getAppAccessToken", answer_when_all_asked)
        self.write("data/llm_endpoints.json", json.dumps({"endpoints": [
            {"name": f"e{i}", "base_url": f"{self.fake.url}/e{i}"} for i in range(4)]}))
        self.write(".env", "FEISHU_ENABLED=1\nFEISHU_APP_ID=a\nFEISHU_APP_SECRET=secret-1\n"
                           "QQBOT_ENABLED=1\nQQBOT_APP_ID=a\nQQBOT_APP_SECRET=secret-2\n")
        endpoints = self.start_bridge("health-check-endpoint", f"--workspace-dir={self.ws}")
        channels = self.start_bridge("health-check-im", f"--workspace-dir={self.ws}")
        rc, out, err = self.finish(endpoints)
        self.assertEqual(rc, 0, err)
        self.assertEqual([e["status"] for e in json.loads(out)["endpoints"]], ["healthy"] * 4)
        rc, out, err = self.finish(channels)
        self.assertEqual(rc, 0, err)
        status = {c["channel"]: c["status"] for c in json.loads(out)["channels"]}
        self.assertEqual((status["feishu"], status["qqbot"]), ("ok", "ok"))


if __name__ == "__main__":
    unittest.main()
