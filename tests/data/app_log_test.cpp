#include "data/app_log.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>

#include "data/frontend_log.hpp"
#include "data/log_export.hpp"
#include "data/masking/log_lines.hpp"
#include "data/onboarding_log.hpp"
#include "data/unix_time.hpp"
#include "support/invoke.hpp"
#include "support/repeated_text.hpp"
#include "support/temp_env.hpp"

namespace zv::data {
namespace {

namespace fs = std::filesystem;
using test::times;

class AppLogTest : public test::TempEnvTest {
 protected:
  fs::path logs() const { return root_ / "logs"; }
};

// Records carry the time as people read it, never a raw count of seconds.
TEST_F(AppLogTest, AppendsTimestampedRecords) {
  log_to_file("first");
  log_to_file("two\nlines");
  std::string text = read_file(logs() / "autostart.log");
  const std::string time = R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d)";
  EXPECT_TRUE(std::regex_match(
      text, std::regex("\\[" + time + "\\] first\n\\[" + time + "\\] two\\\\nlines\n")))
      << text;
}

TEST(LogTimestampTest, LocalTimeWithItsOffset) {
  const std::pair<const char*, std::string> cases[] = {
      {"UTC0", "2026-12-14T13:39:50+00:00"},
      {"CST-8", "2026-12-14T21:39:50+08:00"},
      {"<-0330>3:30", "2026-12-14T10:09:50-03:30"},
  };
  for (const auto& [zone, expected] : cases) {
    test::EnvVar tz("TZ", zone);
    tzset();
    EXPECT_EQ(log_timestamp(1797255590), expected) << zone;
    if (std::string(zone) == "UTC0") {
      EXPECT_EQ(log_timestamp(0), "1970-01-01T00:00:00+00:00");
    }
  }
  tzset();
}

// Every log the program writes takes one line per record: a line break or another control
// character in the text (a page's log line, a folder name) is escaped, never written raw.
TEST(LogLineTest, ControlCharactersAreEscaped) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain text, 中文, tab\tstays", "plain text, 中文, tab\tstays"},
      {"a\nb\rc", "a\\nb\\rc"},
      {std::string("nul\0here", 8), "nul\\x00here"},
      {"\x1b[2J\x7f\x01", "\\x1b[2J\\x7f\\x01"},
      {"nel\xc2\x85 c1\xc2\x9b ls\xe2\x80\xa8 ps\xe2\x80\xa9",
       "nel\\u0085 c1\\u009b ls\\u2028 ps\\u2029"},
      {"rlo\xe2\x80\xae bom\xef\xbb\xbf", "rlo\\u202e bom\\ufeff"},
      {"\xc2\xa0 and \xe2\x80\xa7 stay", "\xc2\xa0 and \xe2\x80\xa7 stay"},
      {"token=abc\nnext", "token=***\\nnext"},
      {"trailing \xc2", "trailing \xc2"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(log_line(in), out) << in;
}

TEST_F(AppLogTest, EveryLogKeepsOneRecordPerLine) {
  ASSERT_TRUE(append_frontend_log({"a\n[fake] line", "b"}));
  EXPECT_EQ(read_file(logs() / "frontend.log"), "a\\n[fake] line\nb\n");
  auto path = start_onboarding_log("d");
  ASSERT_TRUE(path) << path.error();
  ASSERT_TRUE(append_onboarding_log_lines(*path, {"x\ry", "z"}));
  EXPECT_EQ(read_file(*path), "Zelmorvin 安装配置日志 开始于 d\nx\\ry\nz\n");
}

TEST_F(AppLogTest, UnwritableLogsFolderIsIgnored) {
  write_file(logs(), "a file where the folder should be");
  log_to_file("lost");  // must not throw or fail
  EXPECT_EQ(read_file(logs()), "a file where the folder should be");
}

// Every shape of credential the masker knows, each masked whole (every word of a value with
// blanks, everything up to the closing quote, the credential after any authorization scheme,
// whatever the quoting, the case, the escaping or the separator), and the ordinary words near
// each shape that stay.
TEST(LogRedactionTest, EveryShapeIsMasked) {
  const std::string key36(36, 'A');
  const std::pair<std::string, std::string> cases[] = {
      {"OPENAI_API_KEY=sk-abcdefghijklmnopqrstuv", "OPENAI_API_KEY=***"},
      {R"({"app_secret": "s3cr3t", "app_id": "cli_1"})",
       R"({"app_secret": "***", "app_id": "cli_1"})"},
      {"Authorization: Bearer abc.def", "Authorization: Bearer ***"},
      {"password=hunter2&user=bob", "password=***&user=bob"},
      {"using key sk-abcdefghijklmnopqrstuv now", "using key sk-*** now"},
      {"max_tokens: 8192, API_PORT=18900", "max_tokens: 8192, API_PORT=18900"},
      {"安装完成", "安装完成"},
      {"x-api-key : 'abc123'", "x-api-key : '***'"},
      {"ApiKey=1;Passwd=2;session_TOKEN=3", "ApiKey=***;Passwd=***;session_TOKEN=***"},
      {"tokens=5 token_count=6", "tokens=5 token_count=6"},
      {"password=\"\" next", "password=\"\" next"},
      {"password=", "password="},
      {"secret :\tvalue", "secret :\t***"},
      {"bearer", "bearer"},
      {"bearer   ", "bearer   "},
      {"BEARER\tx/y+z=", "BEARER\t***"},
      {"", ""},

      // Authorization headers of every scheme keep the scheme, not the credential, whatever
      // separates the two.
      {"Authorization: Basic dXNlcjpwYXNzd29yZA==", "Authorization: Basic ***"},
      {"authorization: basic dXNlcjpwYXNz", "authorization: basic ***"},
      {"AUTHORIZATION=Bearer abc", "AUTHORIZATION=Bearer ***"},
      {"Proxy-Authorization: Basic dXNl", "Proxy-Authorization: Basic ***"},
      {"Authorization: Digest username=\"bob\", response=\"6629fae4\"",
       "Authorization: Digest ***"},
      {"Authorization: Token abc def", "Authorization: Token ***"},
      {"Authorization: dXNlcjpwYXNz", "Authorization: ***"},
      {"Authorization: MyScheme  k1 k2\nnext line", "Authorization: MyScheme  ***\nnext line"},
      {R"({"Authorization": "Basic dXNl", "Accept": "*/*"})",
       R"({"Authorization": "Basic ***", "Accept": "*/*"})"},
      {R"(headers={'authorization': 'Bearer a b'})", R"(headers={'authorization': 'Bearer ***'})"},
      {"Authorization: Bearer:abc.def", "Authorization: Bearer:***"},
      {"Authorization: Basic = dXNl", "Authorization: Basic = ***"},
      {"sent Bearer: abc.def", "sent Bearer: ***"},
      {"bearer=abc.def", "bearer=***"},
      {"Bearer\xc2\xa0"
       "abc.def",
       "Bearer\xc2\xa0***"},
      {R"({"bearer": "abc def"})", R"({"bearer": "***"})"},

      // Values with blanks, quoted or not.
      {"password: correct horse battery", "password: ***"},
      {"password: correct horse battery\nnext", "password: ***\nnext"},
      {"password=correct horse battery staple   ", "password=***   "},
      {R"(password: "correct horse battery" ok)", R"(password: "***" ok)"},
      {R"({"password": "correct horse battery", "user": "bob"})",
       R"({"password": "***", "user": "bob"})"},
      {"{'password': 'correct horse battery', 'user': 'bob'}",
       "{'password': '***', 'user': 'bob'}"},
      {"secret='a b c' rest", "secret='***' rest"},
      {R"("password": "with \"quote\" and \\", "x": 1)", R"("password": "***", "x": 1)"},
      {R"("password": "unclosed to the end)", R"("password": "***)"},
      {"password: hunter2 user: bob", "password: *** user: bob"},
      {"password: a b, user=bob", "password: ***, user=bob"},
      {"password: a;b c", "password: ***"},

      // Keys inside escaped JSON, once and twice escaped.
      {R"({\"api_key\":\"sk-abc def\",\"model\":\"m\"})",
       R"({\"api_key\":\"***\",\"model\":\"m\"})"},
      {R"({\"app_secret\": \"s3 cr3t\"})", R"({\"app_secret\": \"***\"})"},
      {R"({\\\"token\\\":\\\"t 1\\\"})", R"({\\\"token\\\":\\\"***\\\"})"},
      {R"(body="{\"password\":\"p\\\"q\"}")", R"(body="{\"password\":\"***\"}")"},

      // Names written with escapes or full-width letters are read decoded.
      {R"({"\u0070assword": "hunter2"})", R"({"\u0070assword": "***"})"},
      {R"({\"\\u0070ass\\u0077ord\":\"hunter2\"})", R"({\"\\u0070ass\\u0077ord\":\"***\"})"},
      {R"(\x74oken=abc)", R"(\x74oken=***)"},
      {"https://h/p?pass%77ord=abc&api%5Fkey=def&page=2",
       "https://h/p?pass%77ord=***&api%5Fkey=***&page=2"},
      {"ＰＡＳＳＷＯＲＤ＝hunter2", "ＰＡＳＳＷＯＲＤ＝***"},
      {R"(\u0070=1 %41=2 \\\\\\ x)", R"(\u0070=1 %41=2 \\\\\\ x)"},

      // Unicode blanks around the separator, non-ASCII names and separators.
      {"password\xc2\xa0= hunter2", "password\xc2\xa0= ***"},
      {"token\xe3\x80\x80:\xc2\xa0"
       "abc",
       "token\xe3\x80\x80:\xc2\xa0***"},
      {"api_key\xe2\x80\x8b=abc", "api_key\xe2\x80\x8b=***"},
      {"secret_ключ=abc user=bob", "secret_ключ=*** user=bob"},
      {"password_é: abc", "password_é: ***"},
      {"密码：hunter2", "密码：***"},
      {"API 密钥: abc-def, 模型: m", "API 密钥: ***, 模型: m"},
      {"用户名：bob ✓ 完成", "用户名：bob ✓ 完成"},

      // URL userinfo (up to the last "@" before the host) and query parameters.
      {"GET https://user:pa55@example.com/x", "GET https://user:***@example.com/x"},
      {"proxy http://:tok@127.0.0.1:8080 ok", "proxy http://:***@127.0.0.1:8080 ok"},
      {"clone https://ghp_abcdef@github.com/o/r.git", "clone https://***@github.com/o/r.git"},
      {"https://example.com/a@b and mail x@y", "https://example.com/a@b and mail x@y"},
      {"https://user:p@ss@host/x", "https://user:***@host/x"},
      {"http://me@corp.example:p@s:s@127.0.0.1:8080/simple",
       "http://me@corp.example:***@127.0.0.1:8080/simple"},
      {"https://tok@en@host?q=a@b", "https://***@host?q=a@b"},
      {"proxies http://u:p1@h:81,https://u:p2@h2/", "proxies http://u:***@h:81,https://u:***@h2/"},
      {"https://h/p?token=abc&api_key=def&page=2", "https://h/p?token=***&api_key=***&page=2"},
      {"https://h/p?access_token=abc#frag", "https://h/p?access_token=***"},
      {"https://h/p?Api-Key=abc&x=1 done", "https://h/p?Api-Key=***&x=1 done"},
      {"https://acct.blob.example/c/b?sv=2022&sig=Ab%2Bc&se=2030",
       "https://acct.blob.example/c/b?sv=2022&sig=***&se=2030"},
      {"GET /b/k?X-Amz-Credential=AKIA%2F2024%2Fs3&X-Amz-Date=2024&X-Amz-Signature=f00d",
       "GET /b/k?X-Amz-Credential=***&X-Amz-Date=2024&X-Amz-Signature=***"},
      {"request_signature: abc, signal=9 sigma=2", "request_signature: ***, signal=9 sigma=2"},

      // Cookie headers: every cookie of the value.
      {"cookie: token=abc; theme=dark", "cookie: ***"},
      {"Cookie: sid=abc; theme=dark", "Cookie: ***"},
      {"Set-Cookie: session=s3cr3t; Path=/; HttpOnly", "Set-Cookie: ***"},
      {R"({"Cookie": "a=1; b=2", "Accept": "*/*"})", R"({"Cookie": "***", "Accept": "*/*"})"},
      {"cookies=3 cookie_consent=yes", "cookies=3 cookie_consent=yes"},

      // Command-line options: the word or quoted text after the option and a blank.
      {"pip --password hunter2 --verbose", "pip --password *** --verbose"},
      {"run --api-key abc123 --token 'a b' -v", "run --api-key *** --token '***' -v"},
      {"cli --client-secret\tabc\nnext", "cli --client-secret\t***\nnext"},
      {"cli --token --verbose; --password", "cli --token --verbose; --password"},
      {"cli --host example --port 80", "cli --host example --port 80"},
      // Argument lists written as lists: an option's value is the next item.
      {R"(args=["--password", "hunter2", "--user", "bob"])",
       R"(args=["--password", "***", "--user", "bob"])"},
      {"('--api-key', 'abc', '-v')", "('--api-key', '***', '-v')"},
      {"['curl', '-u', 'admin:pw', 'https://x']", "['curl', '-u', 'admin:***', 'https://x']"},
      {"Command '['/usr/bin/mysql', '-uroot', '-phunter2']' returned non-zero exit status 1.",
       "Command '['/usr/bin/mysql', '-uroot', '-p***']' returned non-zero exit status 1."},
      {R"(["docker", "login", "-p", "s3cr3t"] ["ls", "-u", "a:b"])",
       R"(["docker", "login", "-p", "***"] ["ls", "-u", "a:b"])"},

      // Names: every secret word anywhere, and key, pwd, auth, sig or cookie as the last word.
      {"API_KEY=abc def", "API_KEY=***"},
      {"export OPENAI_KEY=abc", "export OPENAI_KEY=***"},
      {"export OPENAIKEY=abc", "export OPENAIKEY=***"},
      {"OpenAIKey: abc", "OpenAIKey: ***"},
      {"accessKey: abc, region: x", "accessKey: ***, region: x"},
      {"Passphrase = my pass phrase", "Passphrase = ***"},
      {"client_credentials: abc", "client_credentials: ***"},
      {"monkey=banana hotkey=ctrl", "monkey=banana hotkey=ctrl"},
      {"PassWord=Abc", "PassWord=***"},
      {"pwd=hunter2; db_pwd=x; userPwd=y", "pwd=***; db_pwd=***; userPwd=***"},
      {"auth=abc, X-Auth: def", "auth=***, X-Auth: ***"},
      {"author=bob authority=x", "author=bob authority=x"},
      // The last word pass or pw, as .env files write them.
      {"DB_PASS=a SMTP_PASS=b MAIL_PASS=c DB_PW=d dbPass: e",
       "DB_PASS=*** SMTP_PASS=*** MAIL_PASS=*** DB_PW=*** dbPass: ***"},
      {"compass=north bypass=1 passport=p pwm=3", "compass=north bypass=1 passport=p pwm=3"},
      // Plural names hold secrets; a count stays.
      {"api_tokens: abc, auth_tokens=[a, b] ssh_keys: k1",
       "api_tokens: ***, auth_tokens=*** ssh_keys: ***"},
      {R"({"max_tokens": 8192, "usage": {"total_tokens": 12}, "prompt_tokens": null})",
       R"({"max_tokens": 8192, "usage": {"total_tokens": 12}, "prompt_tokens": null})"},
      {"dumps(x, sort_keys=True) max_tokens=1,024 cookies=3",
       "dumps(x, sort_keys=True) max_tokens=1,024 cookies=3"},
      // A name that is a part of a path is no field's.
      {"cannot read /home/u/ws/skills/x/secret: Permission denied",
       "cannot read /home/u/ws/skills/x/secret: Permission denied"},
      {"open /etc/app/.api_key: denied; password: x",
       "open /etc/app/.api_key: denied; password: ***"},
      {"GET /v1/secret/token?api_key=abc&page=2", "GET /v1/secret/token?api_key=***&page=2"},

      // Tokens known by their prefix, starting a word and long enough.
      {"sk-abcdefghijklmnop", "sk-***"},
      {"sk-abcdefghijklmno", "sk-abcdefghijklmno"},
      {"task-abcdefghijklmnopqrs", "task-abcdefghijklmnopqrs"},
      {"(sk-abcdefghijklmnopqrs)", "(sk-***)"},
      {"gh ghp_" + key36 + " gho_" + key36 + ",ghu_" + key36 + ";ghs_" + key36 + "/ghr_" + key36,
       "gh ghp_*** gho_***,ghu_***;ghs_***/ghr_***"},
      {"github_pat_11ABCDEFG0abcdefghij_" + key36, "github_pat_***"},
      {"slack xoxb-1234567890-abcdefghij xoxp-12-34-abcdef, xoxa-2-abcdefgh",
       "slack xoxb-*** xoxp-***, xoxa-***"},
      {"glpat-abcdefghij0123456789 hf_" + key36 + " npm_" + key36, "glpat-*** hf_*** npm_***"},
      {"pypi-AgEIcHlwaS5vcmcCJDAwMDAw AIzaSyA-abcdefghijklmnopqrstuvwxyz0123 "
       "sk-proj-abc_DEF-123456789 sk-ant-api03-abcdefghijklmnop",
       "pypi-*** AIza*** sk-*** sk-***"},
      {"id eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.c2lnbmF0dXJl end", "id eyJ*** end"},
      {"desk-abcdefghijklmnopqrs ask-abcdefghijklmnopq xoxb- hf_hub_enable_hf_transfer",
       "desk-abcdefghijklmnopqrs ask-abcdefghijklmnopq xoxb- hf_hub_enable_hf_transfer"},
      {"ghost_writer_of_the_year_2024 eyJ short mysk-abcdefghijklmnopqrs",
       "ghost_writer_of_the_year_2024 eyJ short mysk-abcdefghijklmnopqrs"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(redact_secrets(in), out) << in;
}

// The page sends log lines uncapped: a megabyte line of any shape is masked whole, without
// recursion (a pattern engine overflowed its stack on 30,000 letters) and in linear time.
TEST(LogRedactionTest, HugeLinesOfEveryShape) {
  constexpr size_t kSize = 1 << 20;
  const std::string letters(kSize, 'a');
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {letters, letters},
      {std::string(kSize, ' '), std::string(kSize, ' ')},
      {"password=" + letters, "password=***"},
      {"Bearer " + letters, "Bearer ***"},
      {"bearer" + std::string(kSize, ' ') + "!", "bearer" + std::string(kSize, ' ') + "!"},
      {"sk-" + letters, "sk-***"},
      {letters + "_api_key=v", letters + "_api_key=***"},
      {"api_key" + letters + "=v", "api_key" + letters + "=v"},
      {"password: " + std::string(kSize, ' ') + "x",
       "password: " + std::string(kSize, ' ') + "***"},
      {"password=a" + std::string(kSize, ' ') + "b", "password=***"},
      {"password=a" + std::string(kSize, ';') + "b", "password=***"},
      {"password=\"" + letters, "password=\"***"},
      {"password=\"" + std::string(kSize, '\\'), "password=\"***"},
      {"password=" + std::string(kSize, '\\') + "\"",
       "password=" + std::string(kSize, '\\') + "\""},
      {"https://" + letters + "@h", "https://***@h"},
      {"https://" + letters, "https://" + letters},
      {"Authorization: Basic " + letters, "Authorization: Basic ***"},
      {letters + "token" + std::string(kSize, ' '), letters + "token" + std::string(kSize, ' ')},
      {"--password " + letters, "--password ***"},
      {"--password " + std::string(kSize, '\\'), "--password ***"},
      {"password" + std::string(kSize, '\\') + "=x", "password" + std::string(kSize, '\\') + "=x"},
      {"https://" + letters + "@" + letters + "@h", "https://***@h"},
      {"https://" + std::string(kSize, '@'), "https://***@"},
      {"password" + times("\xc2\xa0", kSize / 2) + "=x",
       "password" + times("\xc2\xa0", kSize / 2) + "=***"},
      {"ghp_" + letters, "ghp_***"},
      {"Cookie: " + letters, "Cookie: ***"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(redact_secrets(c.in), c.out) << c.in.substr(0, 20);
  }
  std::string repeated;
  for (size_t i = 0; repeated.size() < kSize; ++i) repeated += "token=t" + std::to_string(i) + " ";
  std::string masked = redact_secrets(repeated);
  EXPECT_EQ(masked.find("token=t"), std::string::npos);
  EXPECT_EQ(masked.substr(0, 20), "token=*** token=*** ");
}

// Each keyword the masking looks for, repeated over a megabyte with and without separators,
// alone and mixed: every shape is masked whole (the bench shows each in linear time).
TEST(LogRedactionTest, RepeatedKeywordsOverAMegabyte) {
  constexpr size_t kSize = 1 << 20;
  auto n = [](std::string_view unit) { return (kSize / unit.size()) & ~size_t{1}; };
  struct Case {
    std::string in;
    std::string out;
  };
  auto same = [&](std::string_view unit) {
    std::string line = times(unit, n(unit));
    return Case{line, line};
  };
  // A value that runs to the end of the line: the first unit keeps its name, the rest is masked.
  auto masked_to_end = [&](std::string_view unit, std::string_view kept) {
    return Case{times(unit, n(unit)), std::string(kept) + "***"};
  };
  // Every second unit is (mostly) the value of the one before it.
  auto pairs = [&](std::string_view unit, std::string_view pair_out) {
    return Case{times(unit, n(unit)), times(pair_out, n(unit) / 2)};
  };
  // As `pairs`, but the last unit's value never comes, so the name before it has none either.
  auto pairs_to_a_waiting_name = [&](std::string_view unit, std::string_view pair_out) {
    return Case{times(unit, n(unit)), times(pair_out, n(unit) / 2 - 1) + times(unit, 2)};
  };
  // Every unit is masked on its own.
  auto each = [&](std::string_view unit, std::string_view unit_out) {
    return Case{times(unit, n(unit)), times(unit_out, n(unit))};
  };
  const std::string mixed = "bearertokensk-password=";
  const Case cases[] = {
      same("bearer"),
      same("BEARER"),
      pairs("bearer ", "bearer *** "),
      pairs("Bearer\t", "Bearer\t***\t"),
      same("bearer!"),
      same("password"),
      masked_to_end("password=", "password="),
      same("password "),
      pairs_to_a_waiting_name("password: ", "password: *** "),
      same("passwd"),
      masked_to_end("passwd:", "passwd:"),
      same("secret"),
      pairs_to_a_waiting_name("secret = ", "secret = *** "),
      same("token"),
      masked_to_end("token=", "token="),
      // A plural name holds secrets, unless its value is a count.
      masked_to_end("tokens=", "tokens="),
      same("max_tokens=1 "),
      each("api_tokens=a ", "api_tokens=*** "),
      same("apikey"),
      same("api_key"),
      same("api-key"),
      masked_to_end("api-key=", "api-key="),
      same("authorization"),
      pairs("\"authorization\":", "\"authorization\":\"***\":"),
      masked_to_end("sk-", "sk-"),
      same("sk- "),
      same("ask-"),
      same("bearersk-"),
      masked_to_end(mixed, mixed),
      {times("bearer token sk- password ", n("bearer token sk- password ")),
       times("bearer *** sk- password ", n("bearer token sk- password "))},
      // Escapes, Unicode blanks and names, options, userinfo, cookies and token prefixes.
      same("\\u0070"),
      same("\\\\u0070"),
      same("%70"),
      same("\\"),
      same("\\x"),
      same("\xc2\xa0"),
      same("password\xc2\xa0"),
      pairs("bearer\xc2\xa0", "bearer\xc2\xa0***\xc2\xa0"),
      same("密码"),
      masked_to_end("密码：", "密码："),
      same("--password "),
      each("--token a ", "--token *** "),
      same("://@"),
      each("://a@", "://***@"),
      same("@"),
      {times("cookie: ", n("cookie: ")), "cookie: *** cookie: "},
      each("sig=a&", "sig=***&"),
      same("pwd "),
      same("ghp_"),
      same("hf_"),
      masked_to_end("xoxb-", "xoxb-"),
      masked_to_end("eyJ", "eyJ"),
      // The shapes judged by what stands around a name, and the tokens of URLs' paths.
      same("loc: [\"api_key\", "),
      same("<password>"),
      same("input_value="),
      same("('DB_PASSWORD', "),
      same("WARNING auth: "),
      same("--password \\\n"),
      masked_to_end("https://hooks.x/hook/", "https://hooks.x/hook/"),
      same("bot1234567:"),
      same(":\\/\\/"),
      each("<password>a</password>", "<password>***</password>"),
  };
  for (const auto& c : cases) {
    EXPECT_EQ(redact_secrets(c.in), c.out) << c.in.substr(0, 40);
  }
}

// Whole-value shapes over a megabyte: each record is masked as it is alone, in linear time.
TEST(LogRedactionTest, WholeValueShapesOverAMegabyte) {
  constexpr size_t kSize = 1 << 20;
  for (std::string_view unit :
       {"password: pw1 pw2 ", R"({\"api_key\":\"pw1 pw2\"},)", "https://u:pw1@h/ ",
        "Authorization: Basic pw1\n", "token=pw1&", "'secret': 'pw1 pw2', ",
        R"("password": "a\"pw1\\", )", "password=pw1;x=2 ", "--password pw1 ",
        "Cookie: a=pw1; b=pw2\n", "https://u:pw1@pw2@h/ ", R"(\u0070assword=pw1 )",
        "password\xc2\xa0=pw1 ", "密码：pw1\n", "ghp_pw1aaaaaaaaaaaaaaaaaaaa ",
        "X-Amz-Signature=pw1&"}) {
    std::string one = redact_secrets(unit);
    ASSERT_EQ(one.find("pw"), std::string::npos) << unit;
    size_t n = kSize / unit.size();
    EXPECT_EQ(redact_secrets(times(unit, n)), times(one, n)) << unit;
  }
}

TEST_F(AppLogTest, FrontendLogAppendsAndSkipsEmptyCalls) {
  ASSERT_TRUE(append_frontend_log({}));
  EXPECT_FALSE(fs::exists(logs()));
  ASSERT_TRUE(test::invoke("append_frontend_log", {{"lines", {"a", "b"}}}));
  ASSERT_TRUE(append_frontend_log({"c"}));
  EXPECT_EQ(read_file(logs() / "frontend.log"), "a\nb\nc\n");
}

TEST_F(AppLogTest, FrontendLogIsTrimmedPastFiveMiB) {
  constexpr size_t kLimit = 5 * 1024 * 1024, kTail = 2 * 1024 * 1024;
  fs::path log = logs() / "frontend.log";
  // At the limit: left whole.
  write_file(log, std::string(kLimit, 'x'));
  ASSERT_TRUE(append_frontend_log({"new"}));
  EXPECT_EQ(fs::file_size(log), kLimit + 4);

  // One byte past it: cut after the first line feed of the last 2 MiB.
  std::string content(kLimit + 1 - kTail, 'o');
  content += "partial line\nkept\n";
  content += std::string(kLimit + 1 - content.size(), 'k');
  write_file(log, content);
  ASSERT_TRUE(append_frontend_log({"new"}));
  std::string expected = content.substr(content.size() - kTail);
  expected = expected.substr(expected.find('\n') + 1) + "new\n";
  EXPECT_EQ(read_file(log), expected);

  // No line feed in the tail: the whole tail stays.
  write_file(log, std::string(kLimit + 10, 'z'));
  ASSERT_TRUE(append_frontend_log({"n"}));
  EXPECT_EQ(fs::file_size(log), kTail + 2);
}

TEST_F(AppLogTest, FrontendLogErrors) {
  fs::create_directories(logs() / "frontend.log");
  auto r = append_frontend_log({"x"});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "open frontend log failed: Is a directory (os error 21)");
}

TEST_F(AppLogTest, OnboardingLabelsAreSanitised) {
  const std::pair<std::string, std::string> cases[] = {
      {"2025-01-02 10:00:00", "2025-01-02_10_00_00"},
      {"a中b", "a_b"},
      {"x_y.z", "x_y_z"},
      {"../../etc/passwd", "______etc_passwd"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(onboarding_log_label(in), out) << in;
  EXPECT_TRUE(std::regex_match(onboarding_log_label(""), std::regex(R"(\d+)")));
}

TEST_F(AppLogTest, OnboardingLogLifecycle) {
  auto started = test::invoke("start_onboarding_log", {{"dateLabel", "2025-01-02 10:00:00"}});
  ASSERT_TRUE(started) << started.error();
  fs::path path = started->get<std::string>();
  EXPECT_EQ(path, logs() / "onboarding-2025-01-02_10_00_00.log");
  const std::string header = "Zelmorvin 安装配置日志 开始于 2025-01-02 10:00:00\n";
  EXPECT_EQ(read_file(path), header);

  ASSERT_TRUE(test::invoke("append_onboarding_log", {{"logPath", path}, {"line", "one"}}));
  ASSERT_TRUE(test::invoke("append_onboarding_log_lines",
                           {{"logPath", path}, {"lines", {"two", "three"}}}));
  ASSERT_TRUE(append_onboarding_log_lines(path, {}));
  EXPECT_EQ(read_file(path), header + "one\ntwo\nthree\n");

  ASSERT_TRUE(start_onboarding_log("2025-01-02 10:00:00"));  // starting again empties it
  EXPECT_EQ(read_file(path), header);

  auto empty_label = start_onboarding_log("");
  ASSERT_TRUE(empty_label);
  EXPECT_TRUE(read_file(*empty_label).ends_with("开始于 \n"));
}

TEST_F(AppLogTest, OnboardingAppendOnlyToOnboardingLogs) {
  fs::path missing = logs() / "onboarding-missing.log";
  ASSERT_TRUE(append_onboarding_log(missing, "x"));
  EXPECT_FALSE(fs::exists(missing));

  fs::create_directories(logs() / "onboarding-dir.log");
  auto dir = append_onboarding_log(logs() / "onboarding-dir.log", "x");
  ASSERT_FALSE(dir);
  EXPECT_EQ(dir.error(), "append onboarding log failed: Is a directory (os error 21)");

  write_file(home_ / ".bashrc", "rc\n");
  write_file(logs() / "autostart.log", "");
  fs::create_symlink(home_ / ".bashrc", logs() / "onboarding-link.log");
  // Named as an onboarding log, but elsewhere: in another folder, or where a link leads.
  write_file(home_ / "onboarding-elsewhere.log", "theirs\n");
  fs::create_symlink(home_ / "onboarding-elsewhere.log", logs() / "onboarding-out.log");
  for (fs::path p : {home_ / ".bashrc", logs() / "autostart.log", logs() / "onboarding-link.log",
                     logs() / "../logs/../state.json", home_ / "onboarding-elsewhere.log",
                     logs() / "onboarding-out.log", home_ / "nowhere/onboarding-x.log"}) {
    auto r = append_onboarding_log_lines(p, {"export EVIL=1"});
    ASSERT_FALSE(r) << p;
    EXPECT_TRUE(r.error().starts_with("not an onboarding log: ")) << r.error();
  }
  EXPECT_EQ(read_file(home_ / ".bashrc"), "rc\n");
  EXPECT_EQ(read_file(home_ / "onboarding-elsewhere.log"), "theirs\n");
}

TEST_F(AppLogTest, LogExportGoesToDownloadsAndKeepsOnlyTheName) {
  auto r = test::invoke("save_log_export", {{"filename", "export.txt"}, {"content", "v1"}});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, Json((home_ / "Downloads/export.txt").string()));
  ASSERT_TRUE(save_log_export("export.txt", "v2"));
  EXPECT_EQ(read_file(home_ / "Downloads/export.txt"), "v2");

  auto stripped = save_log_export("../../evil.txt", "x");
  ASSERT_TRUE(stripped);
  EXPECT_EQ(*stripped, (home_ / "Downloads/evil.txt").string());
  for (std::string bad : {"", ".", "..", "a/"}) {
    auto refused = save_log_export(bad, "x");
    ASSERT_FALSE(refused) << bad;
    EXPECT_TRUE(refused.error().starts_with("invalid log export file name")) << refused.error();
  }
}

// A new log export gets the mode a plain create gives it, 0666 less the umask, so it is never
// writable by others where the user's umask says so; one there keeps its own mode.
TEST_F(AppLogTest, LogExportModeFollowsTheUmask) {
  const fs::path exported = home_ / "Downloads/modes.txt";
  for (mode_t mask : {mode_t{022}, mode_t{0}, mode_t{077}, mode_t{027}}) {
    fs::remove(exported);
    const mode_t old = ::umask(mask);
    auto saved = save_log_export("modes.txt", "x");
    ::umask(old);
    ASSERT_TRUE(saved) << saved.error();
    struct stat st;
    ASSERT_EQ(::stat(exported.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0666 & ~mask) << std::oct << mask;
  }
  fs::permissions(exported, fs::perms(0640));
  ASSERT_TRUE(save_log_export("modes.txt", "y"));
  EXPECT_EQ(fs::status(exported).permissions(), fs::perms(0640));
}

}  // namespace
}  // namespace zv::data
