"""No secret the bridge was given comes back in any text that tells a problem, whatever shape
a peer puts it in, and no control character of a peer reaches such a text raw."""
import base64
import json
import re
import sys
import unittest
import urllib.parse
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from bridge_harness import PACKAGE_ROOT, BridgeTestCase  # noqa: E402

KEY = "sk-proj-Q7xL9mW2/pV4nR8tK3jH6"
MASK = "***"
APP_SECRET = "Zq81Ww93Ee75Rr64"
PASSWORD = "pw-Hunter2-Basalt"
CORE = ("Q7xL9mW2", "pV4nR8tK", "Ww93Ee75", "Hunter2-Basalt")

# How a peer may quote a secret back: each shape of the value in the JSON text of its answer.
SHAPES = {
    "as sent": lambda s: s,
    "after 190 bytes": lambda s: "x" * 190 + s,
    "escaped as JSON": lambda s: s.replace("-", "\\u002d").replace("Q", "\\u0051"),
    "slash escaped as JSON": lambda s: s.replace("/", "\\/"),
    "every letter escaped": lambda s: "".join(f"\\u{ord(c):04x}" for c in s),
    "percent-encoded": lambda s: "".join(f"%{b:02X}" for b in s.encode()),
    "after a scheme": lambda s: "Bearer " + s,
    "in base64": lambda s: base64.b64encode(s.encode()).decode(),
    "in base64 after a user name": lambda s: base64.urlsafe_b64encode(b"me:" + s.encode()).decode(),
}
CONTROL_CHARS = "\x1b\x07\u202e\u2028\x00\x9b"
CONTROLS = "\x1b[31m" + CONTROL_CHARS[1:]


def peer_answer(secret, shape):
    """A refusal whose message quotes the secret in `shape` beside control characters, as the
    raw JSON text a peer sends."""
    text = f"refused {SHAPES[shape](secret)} {json.dumps(CONTROLS)[1:-1]} end"
    return ('{"code": 1, "msg": "%s", "message": "%s", "error": {"message": "%s"}}'
            % (text, text, text)).encode()


def base64_readings(text):
    """What every run of base64 characters in `text` decodes to, read from each of its starts."""
    for run in re.findall(r"[A-Za-z0-9+/_-]{8,}", text):
        for start in range(4):
            usable = run[start:][: len(run[start:]) // 4 * 4]
            yield base64.b64decode(usable.replace("-", "+").replace("_", "/"))


class SecretShapesTest(BridgeTestCase):
    def assert_nothing_shown(self, text):
        for core in CORE:
            self.assertNotIn(core, text)
            for decoded in base64_readings(text):
                self.assertNotIn(core.encode(), decoded)
        for ch in CONTROL_CHARS:
            self.assertNotIn(ch, text)

    def problem_texts(self, rc, out, err):
        """What a run tells of a problem: its standard error, and the text of every field of its
        answer as the page reads it."""
        texts = [err]
        if rc == 0:
            def walk(value):
                if isinstance(value, dict):
                    for v in value.values():
                        walk(v)
                elif isinstance(value, list):
                    for v in value:
                        walk(v)
                elif isinstance(value, str):
                    texts.append(value)
            walk(json.loads(out))
        return "\n".join(texts)

    def test_every_error_path_masks_every_shape(self):
        self.write(".env", f"GOOD_KEY={KEY}\nFEISHU_ENABLED=1\nFEISHU_APP_ID=cli_1\n"
                           f"FEISHU_APP_SECRET={APP_SECRET}\n")
        self.write("data/llm_endpoints.json", json.dumps({"endpoints": [
            {"name": "refusing", "base_url": self.fake.url + "/v1", "api_key_env": "GOOD_KEY"},
            {"name": "closed", "base_url": f"http://user:{PASSWORD}@127.0.0.1:9/v1"}]}))
        # (subcommand and flags, environment, route the peer answers on with the secret)
        paths = [
            (["list-models", "--api-type=openai", f"--base-url={self.fake.url}/v1"],
             {"VELSARIO_API_KEY": KEY}, ("GET", "/v1/models"), KEY),
            (["list-models", "--api-type=anthropic", f"--base-url={self.fake.url}/v1"],
             {"VELSARIO_API_KEY": KEY}, ("GET", "/v1/models"), KEY),
            (["health-check-endpoint", f"--workspace-dir={self.ws}"], {},
             ("GET", "/v1/models"), KEY),
            (["health-check-im", f"--workspace-dir={self.ws}"], {},
             ("POST", "/open-apis/auth/v3/tenant_access_token/internal"), APP_SECRET),
            (["feishu-validate", "--app-id=cli_1"], {"VELSARIO_APP_SECRET": APP_SECRET},
             ("POST", "/open-apis/auth/v3/tenant_access_token/internal"), APP_SECRET),
            (["qqbot-validate", "--app-id=1"], {"VELSARIO_APP_SECRET": APP_SECRET},
             ("POST", "/app/getAppAccessToken"), APP_SECRET),
        ]
        for shape in SHAPES:
            for _, _, route, secret in paths:
                self.fake.route(*route, (401, peer_answer(secret, shape)))
            runs = [(args, self.start_bridge(*args, env=env)) for args, env, _, _ in paths]
            for args, run in runs:
                with self.subTest(shape=shape, command=args[0], type=args[1]):
                    rc, out, err = self.finish(run)
                    self.assertNotIn("Traceback", err)
                    self.assert_nothing_shown(self.problem_texts(rc, out, err))

    def test_a_password_in_a_base_url_is_neither_sent_nor_shown(self):
        url = self.fake.url.replace("http://", f"http://me:{PASSWORD}@")
        self.fake.route("GET", "/v1/models", (401, {"error": "no"}))
        for base in (url + "/v1", f"http://me:{PASSWORD}@127.0.0.1:9/v1",
                     f"http://me:{PASSWORD}@[::1/v1"):
            with self.subTest(base=base.split("@")[1]):
                rc, out, err = self.finish(self.start_bridge(
                    "list-models", "--api-type=openai", f"--base-url={base}"))
                self.assertEqual(rc, 1)
                self.assertNotIn("Traceback", err)
                self.assert_nothing_shown(err)
        self.assertNotIn("authorization", self.fake.requests[0]["headers"])

    def test_keys_with_control_characters_are_refused_before_any_request(self):
        runs = []
        for bad in ("\n", "\r", "\t", "\x1b", "\u2028", "\x85"):
            for where in (len(KEY), 5):
                key, secret = (s[:where] + bad + s[where:] for s in (KEY, APP_SECRET))
                runs.append((repr(bad), where, "the API key holds a line break", self.start_bridge(
                    "list-models", "--api-type=openai", f"--base-url={self.fake.url}/v1",
                    env={"VELSARIO_API_KEY": key})))
                runs += [(repr(bad), where, "control character", self.start_bridge(
                    command, "--app-id=cli_1", env={"VELSARIO_APP_SECRET": secret}))
                    for command in ("feishu-validate", "qqbot-validate")]
        for bad, where, refusal, run in runs:
            with self.subTest(control=bad, at=where, command=run.args[3]):
                rc, out, err = self.finish(run)
                self.assertIn(refusal, self.problem_texts(rc, out, err))
                self.assert_nothing_shown(self.problem_texts(rc, out, err))
        self.write(".env", f"K={KEY[:5]}\x1b{KEY[5:]}\n")
        self.write("data/llm_endpoints.json", json.dumps({"endpoints": [
            {"name": "e", "base_url": self.fake.url + "/v1", "api_key_env": "K"}]}))
        answer = self.run_bridge("health-check-endpoint", f"--workspace-dir={self.ws}")
        self.assertIn("the API key in K holds a line break", answer["endpoints"][0]["error"])
        self.assertEqual(self.fake.requests, [])


class MaskerTest(unittest.TestCase):
    """The bridge's part of masking on its own: the secrets the run knows are gone wherever they
    stand, and the text keeps its lines and its length for the application's masker, which
    masks every shape and cuts only what it masked."""

    def test_known_secrets_are_masked_and_nothing_is_cut(self):
        sys.path.insert(0, str(PACKAGE_ROOT))
        from zelmorvin.velsario import shown_text
        shown_text.remember_secret(KEY)
        shown_text.remember_secret(APP_SECRET)
        for at in range(0, 4200, 7):
            text = "y" * at + KEY + " and\n" + "z" * at + APP_SECRET + " tail"
            with self.subTest(at=at):
                self.assertEqual(shown_text.shown(text),
                                 "y" * at + "*** and\n" + "z" * at + "*** tail")
        # Escaped, percent-encoded or in base64 inside other text, the secret is found too.
        for shape in ("escaped as JSON", "percent-encoded", "in base64 after a user name"):
            with self.subTest(shape=shape):
                self.assertNotIn("Q7xL", shown_text.shown("at " + SHAPES[shape](KEY) + " end"))
        # Text without a known secret stays as it was, escapes and shapes included: the
        # application's masker reads it whole.
        for text in ('{"password": "hunter-22"}', "curl -u admin:pw https://x",
                     "api_key: |\n  abc\n  def", "path /a%2Fb/\\u0041 stays"):
            with self.subTest(text=text):
                self.assertEqual(shown_text.shown(text), text)
        # Controls do not act; line breaks stay line breaks.
        self.assertEqual(shown_text.shown("a\x1b[31mb\r\nc\u2028d\x85e\tf\x00"),
                         "a\ufffd[31mb\r\nc\nd\ne\tf\ufffd")
        # Hostile shapes cost time in proportion to their length.
        for hostile in ("a=" * 2_000_000, "http://" * 1_000_000, ("x" * 99 + "@") * 50_000):
            self.assertEqual(shown_text.shown(hostile + KEY), hostile + MASK)


CASES_FILE = PACKAGE_ROOT.parent / "tests" / "fixtures" / "masking_by_value_cases.json"


def joined(text):
    """A case's text: a string, or its pieces joined (see the table's "about")."""
    if isinstance(text, str):
        return text
    return "".join(p if isinstance(p, str) else p["repeat"] * p["times"] for p in text)


class OneRuleTest(unittest.TestCase):
    """The bridge masks by value by the application's rule: the same minimum length, the same
    forms of a value, no upper length, and matches that overlap joined; one table of cases is
    run by both."""

    def setUp(self):
        sys.path.insert(0, str(PACKAGE_ROOT))
        from zelmorvin.velsario import shown_text
        self.shown_text = shown_text

    def test_the_shared_table_of_cases(self):
        cases = json.loads(CASES_FILE.read_text(encoding="utf-8"))["cases"]
        self.assertGreater(len(cases), 40)
        for case in cases:
            with self.subTest(case["name"]):
                known = self.shown_text.KnownValues(joined(v) for v in case["values"])
                self.assertEqual(known.mask(joined(case["text"])), joined(case["masked"]))

    def test_the_minimum_is_the_applications(self):
        source = (PACKAGE_ROOT.parent / "src" / "data" / "masking").resolve()
        header = (source / "secret_values.hpp").read_text()
        code = (source / "secret_values.cpp").read_text()
        self.assertEqual(int(re.search(r"kMinSecretValueChars = (\d+);", header).group(1)),
                         self.shown_text.MIN_SECRET_VALUE_CHARS)
        self.assertEqual(int(re.search(r"kMinEncodedChars = (\d+);", code).group(1)),
                         self.shown_text.MIN_ENCODED_CHARS)

    def test_a_short_value_is_never_masked_and_a_real_one_always_is(self):
        text = "models: qwen2.5:14b, llama3.1:8b, sk-test, 123456, default"
        for placeholder in ("1", "b", "xxx", "sk-test", "123456", "default", "qwen2.5"):
            with self.subTest(placeholder=placeholder):
                self.shown_text.remember_secret(placeholder)
                self.assertEqual(self.shown_text.shown(text), text)
        at_minimum = "k" * self.shown_text.MIN_SECRET_VALUE_CHARS
        self.shown_text.remember_secret(at_minimum)
        self.assertEqual(self.shown_text.shown(f"x {at_minimum} y"), "x *** y")

    def test_every_form_of_a_given_key_is_masked(self):
        key = "Kq9/Wv2Lm8Xr4 ü"
        self.shown_text.remember_secret(key)
        forms = [key, key.replace("/", "\\/"), json.dumps(key)[1:-1],
                 json.dumps(json.dumps(key, ensure_ascii=False)[1:-1])[1:-1].replace("/", "\\/"),
                 urllib.parse.quote(key, safe=""), re.sub(r"%[0-9A-F]{2}", lambda m: m.group(0).lower(), urllib.parse.quote(key, safe="")),
                 urllib.parse.quote_plus(key), base64.b64encode(b"me:" + key.encode()).decode()]
        for form in forms:
            with self.subTest(form=form):
                self.assertNotIn("Wv2Lm8", self.shown_text.shown(f"peer said {form} end"))
                for decoded in base64_readings(self.shown_text.shown(f"peer said {form} end")):
                    self.assertNotIn(b"Wv2Lm8", decoded)


if __name__ == "__main__":
    unittest.main()
