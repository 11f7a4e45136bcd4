// The masker judged by classes, each a table: every spelling and form of a name (judged by its
// last word), counts, log records' logger names, and the shapes a secret takes without a name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/masking/secret_masking.hpp"
#include "data/masking/secret_stream.hpp"

namespace zv::data {
namespace {

// A name written in snake case ("api_key") in the spellings people use.
std::vector<std::string> spellings(std::string_view snake) {
  std::string upper;
  std::string kebab;
  std::string camel;
  std::string pascal;
  bool capital_next = false;
  for (char c : snake) {
    upper += c == '_' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    kebab += c == '_' ? '-' : c;
    if (c == '_') {
      capital_next = true;
      continue;
    }
    const char written =
        capital_next ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
    camel += written;
    pascal +=
        pascal.empty() ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : written;
    capital_next = false;
  }
  return {std::string(snake), upper, kebab, camel, pascal};
}

// The forms a field takes, "N" its name and "V" its value.
constexpr std::string_view kForms[] = {
    "N=V",          "N: V",           "N = V",       "\"N\": \"V\"", "{'N': 'V'}",
    "export N='V'", "--N V and more", "?N=V&page=2", "N：V"};

std::string field(std::string_view form, std::string_view name, std::string_view value) {
  std::string out;
  for (char c : form) {
    if (c == 'N') {
      out += name;
    } else if (c == 'V') {
      out += value;
    } else {
      out += c;
    }
  }
  return out;
}

// A name is judged by its last word: a secret word followed by another word is no secret's name,
// in every spelling and every form, and its value shows; a name that ends in a secret's word
// hides its value in all of them.
TEST(MaskingClassesTest, NamesAreJudgedByTheirLastWord) {
  const std::string_view ordinary[] = {
      "token_count",         "token_type",    "tokenizer",         "tokenizers_parallelism",
      "password_min_length", "password_file", "primary_key",       "public_key",
      "cache_key",           "routing_key",   "secret_name",       "api_key_env",
      "token_url",           "auth_provider", "session",           "session_id",
      "webhook_port",        "secret_ref",    "credential_source", "foreign_key",
      "partition_key",       "author",        "dataset_key",       "file_key",
      "image_key",           "object_key",    "has_api_key",       "has_token",
      "is_secret",           "has_password"};
  const std::string_view secret[] = {"api_key",
                                     "client_secret",
                                     "bot_token",
                                     "access_token",
                                     "db_password",
                                     "smtp_pass",
                                     "user_pwd",
                                     "mail_pw",
                                     "telegram_session",
                                     "webhook_url",
                                     "encoding_aes_key",
                                     "private_key",
                                     "ssh_key",
                                     "app_secret",
                                     "password_confirm",
                                     "signing_secret",
                                     "x_auth",
                                     "db_password_2",
                                     "secret_key_v2",
                                     "slack_webhook",
                                     "refresh_token_b64",
                                     "proxy_authorization",
                                     "client_credentials",
                                     "app_secrets"};
  const std::string value = "Vq7Lm2Np9Rt4";
  for (std::string_view snake : ordinary) {
    for (const std::string& name : spellings(snake)) {
      for (std::string_view form : kForms) {
        const std::string text = field(form, name, value);
        EXPECT_EQ(redact_secrets(text), text) << text;
      }
    }
  }
  for (std::string_view snake : secret) {
    for (const std::string& name : spellings(snake)) {
      for (std::string_view form : kForms) {
        const std::string text = field(form, name, value);
        EXPECT_EQ(redact_secrets(text).find(value), std::string::npos) << text;
      }
    }
  }
  // The shell's working folders are no passwords; a password called pwd is.
  EXPECT_EQ(redact_secrets("PWD=/home/u/ws OLDPWD=/tmp"), "PWD=/home/u/ws OLDPWD=/tmp");
  EXPECT_EQ(redact_secrets("pwd=Vq7Lm2Np9Rt4"), "pwd=***");
  // A long word written in two, a name in another script after it.
  EXPECT_EQ(redact_secrets("PassWord=a1 secret_ключ=a2"), "PassWord=*** secret_ключ=***");
}

// A count stays, and so do the words after it; only what is no count under a plural name hides.
TEST(MaskingClassesTest, ACountFollowedByWordsHidesNothing) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"max_tokens=8192 and temperature=0.2", "max_tokens=8192 and temperature=0.2"},
      {"max_tokens: 4096 tokens left of 8192", "max_tokens: 4096 tokens left of 8192"},
      {"usage: prompt_tokens=12 completion_tokens=30 (cached)",
       "usage: prompt_tokens=12 completion_tokens=30 (cached)"},
      {"\"total_tokens\": 42 done", "\"total_tokens\": 42 done"},
      {"num_tokens=1,024 in 3 chunks", "num_tokens=1,024 in 3 chunks"},
      {"api_tokens=Vq7Lm2Np9Rt4 and more", "api_tokens=***"},
      {"ssh_keys: Vq7Lm2Np9Rt4, Wq7Lm2Np9Rt4", "ssh_keys: ***"},
  };
  for (const auto& [text, masked] : cases) EXPECT_EQ(redact_secrets(text), masked) << text;
}

// A log record's logger named like a secret ("auth", "secrets") names the logger: the record's
// message shows, in each way a record's head is written; a secret in the message still hides.
TEST(MaskingClassesTest, ALoggerNamedLikeASecretKeepsItsMessage) {
  const std::string_view loggers[] = {"auth",     "secrets",           "credentials", "tokenizers",
                                      "app.auth", "zelmorvin.secrets", "token",       "api_key"};
  const std::string_view heads[] = {
      "WARNING L: ", "ERROR:L:", "[INFO] L: ", "2025-01-01 12:00:00,123 DEBUG L: ",
      "2025-01-01T12:00:00Z CRITICAL L: "};
  const std::string message = "Authorization header missing for /api/tasks";
  for (std::string_view logger : loggers) {
    for (std::string_view head : heads) {
      std::string line = std::string(head);
      line.replace(line.find('L'), 1, logger);
      EXPECT_EQ(redact_secrets(line + message), line + message);
      EXPECT_EQ(redact_secrets(line + "refresh with token=Vq7Lm2Np9Rt4"),
                line + "refresh with token=***");
    }
  }
  // Not a logger's: a field after a level and a colon of its own, a field in the message.
  EXPECT_EQ(redact_secrets("INFO:     password: Vq7Lm2Np9Rt4"), "INFO:     password: ***");
  EXPECT_EQ(redact_secrets("WARNING auth: token: Vq7Lm2Np9Rt4"), "WARNING auth: token: ***");
}

// Each case of `cases` masks to its masked text, and a stream of it, cut anywhere, too.
void expect_masked(std::initializer_list<std::pair<std::string_view, std::string_view>> cases) {
  for (const auto& [text, masked] : cases) {
    SCOPED_TRACE(text);
    ASSERT_EQ(redact_secrets(text), masked);
    for (size_t cut = 0; cut <= text.size(); ++cut) {
      SecretStreamMasker masker;
      std::string out = masker.feed(text.substr(0, cut));
      out += masker.feed(text.substr(cut));
      ASSERT_EQ(out + masker.finish(), masked) << "cut at " << cut;
    }
  }
}

// Shapes that hold a secret under no name of its own, each masked as a whole and the text around
// it kept; wherever the stream is cut, it masks as the whole text.
TEST(MaskingClassesTest, ShapesWithoutANameAreMasked) {
  const std::initializer_list<std::pair<std::string_view, std::string_view>> cases = {
      // A bot's token in a URL's path, escaped in JSON, or alone.
      {"HTTP Request: POST https://api.telegram.org/bot123456789:AAEhBOweik6ad9r_QXMENQjcrGbqCr4K"
       "-ro/getUpdates \"HTTP/1.1 200 OK\"",
       "HTTP Request: POST https://api.telegram.org/bot***/getUpdates \"HTTP/1.1 200 OK\""},
      {R"({"u": "https:\/\/api.telegram.org\/bot1234567:AAEhBOweik6ad9r_QXMENQjcrGbqCr4K\/x"})",
       R"({"u": "https:\/\/api.telegram.org\/bot***\/x"})"},
      {"token 123456789:AAEhBOweik6ad9r_QXMENQjcrGbqCr4K-ro ok", "token *** ok"},
      {"url=https://api.telegram.org/bot123456789%3AAAEhBOweik6ad9r_QXMENQjcrGbqCr4K/getMe x",
       "url=https://api.telegram.org/bot***/getMe x"},
      {"at 12:00:00 and 1234567:short", "at 12:00:00 and 1234567:short"},
      // A webhook's token path; a route of the service's own is no token.
      {"POST https://hooks.slack.com/services/T00000000/B00000000/XXXXXXXXXXXXXXXXXXXXXXXX 200",
       "POST https://hooks.slack.com/services/*** 200"},
      {"https://open.feishu.cn/open-apis/bot/v2/hook/2b1e6c4a-8f0e-4c3d-9a7b-1234567?x=1",
       "https://open.feishu.cn/open-apis/bot/v2/hook/***?x=1"},
      {"https://discord.com/api/webhooks/1234/abcDEF_123", "https://discord.com/api/webhooks/***"},
      {"https://x.webhook.office.com/webhookb2/1a2b@c3/IncomingWebhook/d4/e5",
       "https://x.webhook.office.com/webhookb2/***"},
      {"INFO: 127.0.0.1 - \"POST /api/im/webhook/feishu HTTP/1.1\" 200",
       "INFO: 127.0.0.1 - \"POST /api/im/webhook/feishu HTTP/1.1\" 200"},
      {"see https://example.com/docs/webhooks/setup",
       "see https://example.com/docs/webhooks/setup"},
      // A validation error's refused input below the field's name, as text and as JSON.
      {"telegram_bot_token\n  String too short [type=string_too_short, input_value='123:AA', "
       "input_type=str]\nnext",
       "telegram_bot_token\n  String too short [type=string_too_short, input_value='***', "
       "input_type=str]\nnext"},
      {"endpoints.0.api_key\n  Field required [type=missing, input_value=12345, input_type=int]",
       "endpoints.0.api_key\n  Field required [type=missing, input_value=***, input_type=int]"},
      {"model_name\n  Too long [type=string_too_long, input_value='qwen2.5:14b', input_type=str]",
       "model_name\n  Too long [type=string_too_long, input_value='qwen2.5:14b', input_type=str]"},
      {R"({"loc": ["body", "app_secret"], "msg": "short", "input": "Vq7Lm2Np"})",
       R"({"loc": ["body", "app_secret"], "msg": "short", "input": "***"})"},
      {R"({'loc': ('body', 'model'), 'msg': 'short', 'input': 'qwen'})",
       R"({'loc': ('body', 'model'), 'msg': 'short', 'input': 'qwen'})"},
      // Pairs of a name and its value; elements named as secrets.
      {"environ([('DB_PASSWORD', 'Vq7Lm2Np'), ('PATH', '/usr/bin')])",
       "environ([('DB_PASSWORD', '***'), ('PATH', '/usr/bin')])"},
      {R"([["API_KEY", "Vq7Lm2Np"], ["HOST", "h"]])", R"([["API_KEY", "***"], ["HOST", "h"]])"},
      {"missing: ['API_KEY', 'DB_PASSWORD']", "missing: ['API_KEY', 'DB_PASSWORD']"},
      {"<password>Vq7Lm2Np</password><user>bob</user>", "<password>***</password><user>bob</user>"},
      {"<ApiKey type=\"text\">Vq7Lm2Np</ApiKey> <secret/> <Token>",
       "<ApiKey type=\"text\">***</ApiKey> <secret/> <Token>"},
      // An option whose value stands on the next line.
      {"mysql --password \\\n  Vq7Lm2Np db\nnext", "mysql --password \\\n  *** db\nnext"},
      {"cli --token \\\n\\\nVq7Lm2Np\nnext", "cli --token \\\n\\\n***\nnext"},
      {"run --api-key \\\n  --verbose", "run --api-key \\\n  --verbose"},
      // A JSON text in a quoted value: its fields are the value's.
      {"APP_SECRETS='{\n  \"billing\": \"Vq7Lm2Np\",\n  \"search\": \"Wq7Lm2Np\"\n}'\nnext",
       "APP_SECRETS='***\n  ***\n  ***\n***'\nnext"},
      // A quoted value's last line ending in "=" or ":" before its closing quote, alone or with
      // words after it; a field opened on a line of a value left open ends the value.
      {"SIGNING_SECRET=\"\nVq7Lm2Np\nq8Zr2M==\" next\nvisible",
       "SIGNING_SECRET=\"\n***\n***\" next\nvisible"},
      {"token: 'Vq7Lm2Np\n  q8Zr2M:' and more\nvisible", "token: '***\n  ***' and more\nvisible"},
      {"secret='Vq7Lm2Np\n  note password: 'Wq7Lm2Np' tail\nvisible",
       "secret='***\n  note password: '***' tail\nvisible"},
      // A line that opens a field of its own ends a value left open above it: a name and ":"
      // at the line's end, or "=" and a value (base64's padding "==" is no field).
      {"token='Vq7Lm2Np\nlogging:\n  level: debug\nserver=on",
       "token='***\nlogging:\n  level: debug\nserver=on"},
      {"token: 'Vq7Lm2Np\nnote=x\nvisible", "token: '***\nnote=x\nvisible"},
      {"token: 'Vq7Lm2Np\nq8Zr2M==\nWq7Lm2Np'\nvisible", "token: '***\n***\n***'\nvisible"},
      // "bearer" as a field's value is no scheme: the fields after it show.
      {"token_type=bearer scope=read expires_in=3600",
       "token_type=bearer scope=read expires_in=3600"},
      {"token_type: bearer\nexpires_in: 3600", "token_type: bearer\nexpires_in: 3600"},
      // A URL's query parameter ends with the URL: the log line after it shows.
      {"\"GET /api/skills?token=Vq7Lm2Np9Rt4 HTTP/1.1\" 200",
       "\"GET /api/skills?token=*** HTTP/1.1\" 200"},
      {"POST https://h/send?page=2&access_token=Vq7Lm2Np9Rt4 \"HTTP/1.1 200 OK\"",
       "POST https://h/send?page=2&access_token=*** \"HTTP/1.1 200 OK\""},
  };
  expect_masked(cases);
}

// Shapes a service's log holds: header pairs as byte strings, a name and its value as a list of
// two, the shapes over several lines inside one JSON string whose line breaks are "\n", a
// validation error whose input comes before its place, session cookies, and a credential after
// Bearer or Basic that holds "=" or stands without a header's name.
TEST(MaskingClassesTest, ShapesOfAServicesLogAreMasked) {
  expect_masked({
      {"(b'Authorization', b'Basic dXNlcjpodW50ZXIyLUJhc2FsdA==')", "(b'Authorization', b'***')"},
      {"(b'x-api-key', b'Vq7Lm2Np9Rt4')", "(b'x-api-key', b'***')"},
      {"(b'cookie', b'session=Vq7Lm2Np9Rt4; theme=dark')", "(b'cookie', b'***')"},
      {"headers=[(b'host', b'api.example.com'), (b'authorization', b'Bearer Vq7Lm2Np9Rt4')]",
       "headers=[(b'host', b'api.example.com'), (b'authorization', b'***')]"},
      {R"(["API_TOKEN", "Vq7Lm2Np9Rt4"])", R"(["API_TOKEN", "***"])"},
      {R"(["OPENAI_API_KEY","sk-Vq7Lm2Np9Rt4"])", R"(["OPENAI_API_KEY","***"])"},
      {R"(["API_KEY", "HOST"])", R"(["API_KEY", "HOST"])"},
      {R"((b"authorization", b"Bearer Vq7Lm2Np9Rt4"))", R"((b"authorization", b"***"))"},
      {"set ['DB_PASSWORD', 'Vq7Lm2Np9Rt4'] from the vault",
       "set ['DB_PASSWORD', '***'] from the vault"},
      {R"({"level": "error", "msg": "1 validation error for Settings\napi_key\n  String should )"
       R"(have at least 20 characters [type=string_too_short, input_value='Vq7Lm2Np', )"
       R"(input_type=str]"})",
       R"({"level": "error", "msg": "1 validation error for Settings\napi_key\n  String should )"
       R"(have at least 20 characters [type=string_too_short, input_value='***', )"
       R"(input_type=str]"})"},
      {R"({"msg": "spec:\nenv:\n  - name: API_KEY\n    value: Vq7Lm2Np9Rt4\n  - name: HOST\n)"
       R"(    value: example.com"})",
       R"({"msg": "spec:\nenv:\n  - name: API_KEY\n    value: ***\n  - name: HOST\n)"
       R"(    value: example.com"})"},
      {R"({"cmd": "mysql --password \\\n  Vq7Lm2Np9Rt4 db", "rc": 1})",
       R"({"cmd": "mysql --password \\\n  *** db", "rc": 1})"},
      {R"('detail': 'api_key\n  Field required [type=missing, input_value=12345678, input_type=int]')",
       R"('detail': 'api_key\n  Field required [type=missing, input_value=***, input_type=int]')"},
      {R"({"type": "string_too_short", "input": "Vq7Lm2Np", "loc": ["body", "app_secret"]})",
       R"({"type": "string_too_short", "input": "***", "loc": ["body", "app_secret"]})"},
      {R"({'type': 'missing', 'input': {'x': 'Vq7Lm2Np'}, 'loc': ('body', 'api_key')})",
       R"({'type': 'missing', 'input': ***, 'loc': ('body', 'api_key')})"},
      {R"({"input": "Vq7Lm2Np", "ctx": {"min_length": 20}, "loc": ["body", "password"]})",
       R"({"input": "***", "ctx": {"min_length": 20}, "loc": ["body", "password"]})"},
      {R"({"input": "hello there", "loc": ["body", "model"]})",
       R"({"input": "hello there", "loc": ["body", "model"]})"},
      {"GET /app;jsessionid=Vq7Lm2Np9Rt4 HTTP/1.1", "GET /app;jsessionid=*** HTTP/1.1"},
      {"PHPSESSID=Vq7Lm2Np9Rt4; path=/", "PHPSESSID=***; path=/"},
      {"JSESSIONID=Vq7Lm2Np9Rt4", "JSESSIONID=***"},
      {"sessionid=Vq7Lm2Np9Rt4 user=bob", "sessionid=*** user=bob"},
      {"Set-Cookie: session=Vq7Lm2Np9Rt4; HttpOnly", "Set-Cookie: ***"},
      {"cookie: session_id=Vq7Lm2Np9Rt4", "cookie: ***"},
      {"<RequestsCookieJar[<Cookie session=Vq7Lm2Np9Rt4 for example.com/>]>",
       "<RequestsCookieJar[<Cookie session=*** for example.com/>]>"},
      {"Cookie session expired", "Cookie session expired"},
      {"Authorization header: Bearer a1=Vq7Lm2Np9Rt4 sent",
       "Authorization header: Bearer *** sent"},
      {"using bearer Vq7L=m2Np9Rt4= for it", "using bearer *** for it"},
      {"sending Basic dXNlcjpodW50ZXIyLUJhc2FsdA== to the proxy", "sending Basic *** to the proxy"},
      {"proxy auth Basic:dXNlcjpodW50ZXIyLUJhc2FsdA", "proxy auth Basic:***"},
      {"Basic usage: run the tool", "Basic usage: run the tool"},
      {"token_type=bearer scope=read", "token_type=bearer scope=read"},
  });
}

// Ordinary diagnostics keep their values: a value that says there is no secret (none, a truth
// value, the secret's state), and a list of names under a plural alone; a value like them that
// is a secret is hidden all the same, and so is a list under a plural that says what it lists.
TEST(MaskingClassesTest, OrdinaryDiagnosticsShow) {
  expect_masked({
      {"has_api_key=true", "has_api_key=true"},
      {"has_api_key: True, model: x", "has_api_key: True, model: x"},
      {"has_token=1 hasApiKey=0", "has_token=1 hasApiKey=0"},
      {R"({"has_token": false, "api_key": null})", R"({"has_token": false, "api_key": null})"},
      {"api_key=None", "api_key=None"},
      {"api_key: None", "api_key: None"},
      {"settings: {'api_key': None, 'password': 'None'}",
       "settings: {'api_key': None, 'password': 'None'}"},
      {"keys: ['a', 'b']", "keys: ['a', 'b']"},
      {"api_keys: []", "api_keys: []"},
      {"tokens: [OPENAI_API_KEY, ANTHROPIC_API_KEY] missing",
       "tokens: [OPENAI_API_KEY, ANTHROPIC_API_KEY] missing"},
      {"Token: expired at 2026-01-01, refresh needed",
       "Token: expired at 2026-01-01, refresh needed"},
      {"api_key: not set", "api_key: not set"},
      {"secret: <missing>", "secret: <missing>"},
      {"token=invalid (401)", "token=invalid (401)"},
      {"password: (empty)", "password: (empty)"},
      {"api_keys: ['sk-Vq7Lm2Np9Rt4', 'b']", "api_keys: ***"},
      {"api_keys: ['a', 'b']", "api_keys: ***"},
      {"tokens: ['hello', 'Vq7Lm2Np9Rt4']", "tokens: ***"},
      {"token: expiredVq7Lm2Np9Rt4", "token: ***"},
      {"password=None123", "password=***"},
      {"api_key=true-Vq7Lm2Np9Rt4", "api_key=***"},
  });
}

}  // namespace
}  // namespace zv::data
