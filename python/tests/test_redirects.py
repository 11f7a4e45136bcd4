"""A redirect the bridge does not follow is a failure told in words, never an answer: redirects
that never end (a loop) make a health check unhealthy and an archive download fail, as a
redirect to a scheme other than http(s), or one without a place to go, does. An ordinary chain
is followed."""
import json
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from bridge_harness import BridgeTestCase, skill_text, zip_bytes  # noqa: E402

# Each: how the peer answers a request for `path`, and what the failure names.
LOOPS = {
    "to itself": lambda path, _r: path,
    "between two addresses": lambda path, _r: path.replace("/x/", "/y/") if "/x/" in path
    else path.replace("/y/", "/x/"),
    "to a new address each time": lambda path, r: f"{path}?n={int(r['query'].get('n', 0)) + 1}",
}
ARCHIVE = "/o/r/zip/HEAD"


class RedirectTest(BridgeTestCase):
    def redirect(self, path, where, code=302):
        """Routes `path` to a redirect whose Location `where` makes of the path and request."""
        self.fake.route("GET", path, lambda r: (code, b"", {"Location": where(r["path"], r)}))

    def check_endpoint(self, path):
        self.write("data/llm_endpoints.json", json.dumps({"endpoints": [
            {"name": "e", "base_url": self.fake.url + path}]}))
        answer = self.run_bridge("health-check-endpoint", f"--workspace-dir={self.ws}")
        return answer["endpoints"][0]

    def download(self, expect_rc):
        kept = self.tmp / "download"
        kept.mkdir(exist_ok=True)
        return self.run_bridge("install-skill", "--url=o/r", f"--download-to={kept}",
                               expect_rc=expect_rc)

    def test_redirects_without_end_fail_in_words(self):
        for kind, where in LOOPS.items():
            with self.subTest(kind):
                for path in ("/x/models", "/y/models", ARCHIVE):
                    self.redirect(path, where)
                endpoint = self.check_endpoint("/x")
                self.assertEqual(endpoint["status"], "unhealthy")
                self.assertIn("redirect not followed: the server answered HTTP 302 with a redirect "
                              f"to http://127.0.0.1:{self.fake.server.server_address[1]} after "
                              "10 redirects", endpoint["error"])
                self.download(expect_rc=1)
                self.assertIn("download failed: ", self.stderr)
                self.assertIn("after 10 redirects", self.stderr)
                self.assertEqual(list((self.tmp / "download").iterdir()), [])

    def test_a_redirect_that_is_not_followed_fails_in_words(self):
        # Each: the peer's status and headers, and what the failure says.
        unfollowed = {
            "to file:": (302, {"Location": "file:///etc/passwd"},
                         "with a redirect to a file: URL (only http and https are followed)"),
            "to ftp:": (301, {"Location": "FTP://127.0.0.1/x.zip"}, "a ftp: URL"),
            "without a Location": (302, {}, "HTTP 302 without a Location"),
            "a 308 without a Location": (308, {}, "HTTP 308 without a Location"),
            "a status never followed": (300, {"Location": "/elsewhere"},
                                        "HTTP 300, a status this client does not follow"),
        }
        for kind, (code, headers, said) in unfollowed.items():
            with self.subTest(kind):
                for path in ("/x/models", ARCHIVE):
                    self.fake.route("GET", path, lambda _r, c=code, h=headers: (c, b"", h))
                endpoint = self.check_endpoint("/x")
                self.assertEqual(endpoint["status"], "unhealthy")
                self.assertIn(said, endpoint["error"])
                self.download(expect_rc=1)
                self.assertIn("download failed: ", self.stderr)
                self.assertIn(said, self.stderr)
                self.assertEqual(list((self.tmp / "download").iterdir()), [])

    def test_a_chain_of_ten_redirects_is_followed(self):
        answers = {"/x/models": (200, {"data": []}),
                   ARCHIVE: (200, zip_bytes({"r-main/a/SKILL.md": skill_text("a")}))}

        def ten_hops(request):
            left = int(request["query"].get("left", 10))
            if left == 0:
                return answers[request["path"]]
            return 307, b"", {"Location": f"{request['path']}?left={left - 1}"}
        for path in answers:
            self.fake.route("GET", path, ten_hops)
        self.assertEqual(self.check_endpoint("/x")["status"], "healthy")
        self.assertEqual(self.download(expect_rc=0), {"ok": True, "downloaded": True})

if __name__ == "__main__":
    unittest.main()
