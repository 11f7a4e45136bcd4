// Secrets known by their value: what a workspace stores is found in its files, and hidden in any
// text wherever it stands, in each form a program writes it into another text; a value shorter
// than a real secret never is.
#include "data/masking/secret_values.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "core/base64.hpp"
#include "core/http_client.hpp"
#include "core/json.hpp"
#include "data/masking/secret_masking.hpp"
#include "data/masking/secret_stream.hpp"
#include "data/masking/workspace_secrets.hpp"
#include "support/repeated_text.hpp"
#include "support/temp_env.hpp"
#include "support/thread_cpu_time.hpp"

namespace zv::data {
namespace {

// The value as a JSON string's content, "/" written "\/".
std::string json_escaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '"' || c == '\\' || c == '/') out += '\\';
    out += c;
  }
  return out;
}

std::string percent_encoded(std::string_view text, bool lower) {
  std::string out = url_encode_component(text);
  for (size_t at = out.find('%'); lower && at != std::string::npos; at = out.find('%', at + 1)) {
    for (size_t k = at + 1; k < at + 3; ++k) out[k] = static_cast<char>(std::tolower(out[k]));
  }
  return out;
}

std::string url_alphabet(std::string text) {
  for (char& c : text) c = c == '+' ? '-' : c == '/' ? '_' : c;
  return text;
}

// Each form a known value takes in another text, and each place it may stand there: hidden, and
// the text around it kept; wherever a stream of the text is cut, the same.
TEST(SecretValuesTest, EveryFormOfAKnownValueIsHiddenWhereverItStands) {
  const std::string values[] = {"123456:AAE/x+y=z-Q8", "Kq9Wv2Lm8Xr4", "pässwörd-ünïcode-1",
                                "a b/c\"d\\e:f@g"};
  for (const std::string& value : values) {
    const SecretValues known({value});
    const std::string forms[] = {
        value,
        json_escaped(value),
        percent_encoded(value, false),
        percent_encoded(value, true),
        base64_encode(value),
        url_alphabet(base64_encode(value)),
        base64_encode("user:" + value),
        base64_encode("me:" + value),
        url_alphabet(base64_encode("x" + value + "tail")),
    };
    for (const std::string& form : forms) {
      for (const std::string& text : {form, "before " + form + " after", "k=" + form + "&page=2",
                                      "\"" + form + "\"", "line one\n" + form + "\nline three"}) {
        SCOPED_TRACE(text);
        const std::string masked = redact_secrets(text, known);
        EXPECT_EQ(masked.find(form), std::string::npos) << masked;
        EXPECT_EQ(std::count(masked.begin(), masked.end(), '\n'),
                  std::count(text.begin(), text.end(), '\n'));
        for (size_t cut = 0; cut <= text.size(); ++cut) {
          SecretStreamMasker masker({}, kMaxPendingLineBytes, known);
          std::string out = masker.feed(text.substr(0, cut));
          out += masker.feed(text.substr(cut));
          ASSERT_EQ(out + masker.finish(), masked) << "cut at " << cut;
        }
      }
    }
  }
  // JSON escaped twice, a character as "\u" escape.
  EXPECT_EQ(redact_secrets(R"(x "a\\\/b" y)", SecretValues({"a/b-Kq9Wv2L"})), R"(x "a\\\/b" y)");
  EXPECT_EQ(redact_secrets(R"(x "a\\\/b-Kq9Wv2L" y)", SecretValues({"a/b-Kq9Wv2L"})),
            R"(x "***" y)");
  EXPECT_EQ(redact_secrets(R"(x p\u00e4ss-Kq9Wv2L y)", SecretValues({"päss-Kq9Wv2L"})), "x *** y");
}

// A value shorter than the minimum is never masked by value (a placeholder key "1" would turn
// every model id into "qwen2.5:***4b"); a value at the minimum is.
TEST(SecretValuesTest, AShortValueIsNeverMaskedByValue) {
  const std::string text = "models: qwen2.5:14b, llama3.1:8b, sk-test, 123456, default, xxx";
  for (std::string_view value :
       {"1", "b", "xxx", "sk-test", "123456", "default", "qwen2.5", "a", "ä ö ü ß"}) {
    EXPECT_TRUE(SecretValues({std::string(value)}).empty()) << value;
    EXPECT_EQ(redact_secrets(text, SecretValues({std::string(value)})), text) << value;
  }
  const std::string at_minimum(kMinSecretValueChars, 'k');
  EXPECT_EQ(redact_secrets("x " + at_minimum + " y", SecretValues({at_minimum})), "x *** y");
  // Counted in characters: eight of them are enough in any script.
  EXPECT_EQ(redact_secrets("x 密码密码密码密码 y", SecretValues({"密码密码密码密码"})), "x *** y");
  EXPECT_TRUE(SecretValues({"密码密码密码"}).empty());
}

// Many values at once over a long text: one scan, whatever their number. The scan looks at a
// few states a byte with 200 values and with 3,200; and its time with 16 times the values stays
// near the first (a search per value and form would take 16 times as long).
TEST(SecretValuesTest, ManyValuesOverAMegabyte) {
  auto values = [](int n) {
    std::vector<std::string> out;
    for (int k = 0; k < n; ++k) out.push_back("value-" + std::to_string(k) + "-Kq9Wv2Lm");
    return out;
  };
  const SecretValues few(values(200));
  const SecretValues many(values(3200));
  std::string text;
  while (text.size() < (1u << 20)) text += "value-7-Kq9Wv2Lx value-1 value-42-Kq9Wv2Lm ";
  for (const SecretValues* known : {&few, &many}) {
    uint64_t steps = 0;
    const std::string masked = known->mask(text, &steps);
    EXPECT_EQ(masked.find("value-42-Kq9Wv2Lm"), std::string::npos);
    EXPECT_NE(masked.find("value-7-Kq9Wv2Lx value-1 *** "), std::string::npos);
    EXPECT_GE(steps, text.size());
    EXPECT_LE(steps, 3 * text.size());
  }
  const double few_seconds = test::best_cpu_seconds([&] { (void)few.mask(text); });
  const double many_seconds = test::best_cpu_seconds([&] { (void)many.mask(text); });
  EXPECT_LT(many_seconds, 5 * few_seconds) << few_seconds << " s, then " << many_seconds << " s";
}

// The matcher is built in time with the values' total length: 256 workspaces of 50 secrets
// take eight times the steps of 32 (a build that compared each value with the others would
// take 64 times as many), a few steps for each byte of their forms. (Its time is no measure
// here: the larger automaton outgrows the processor's caches, more so on a busy machine.)
TEST(SecretValuesTest, TheMatcherIsBuiltInTimeWithTheValuesLength) {
  auto secrets = [](int workspaces) {
    std::vector<std::string> out;
    for (int w = 0; w < workspaces; ++w) {
      for (int k = 0; k < 50; ++k) {
        // Keys of random letters, as providers issue them.
        std::string key = "sk-";
        uint32_t seed = static_cast<uint32_t>(w * 50 + k) * 2654435761u + 1;
        for (int c = 0; c < 40; ++c) {
          seed = seed * 1103515245u + 12345u;
          key +=
              "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"[(seed >> 16) % 64];
        }
        out.push_back(std::move(key));
      }
    }
    return out;
  };
  const std::vector<std::string> small = secrets(32);
  const std::vector<std::string> large = secrets(256);
  const uint64_t small_steps = SecretValues(small).build_steps();
  const uint64_t large_steps = SecretValues(large).build_steps();
  EXPECT_GE(large_steps, 7 * small_steps);
  EXPECT_LE(large_steps, 10 * small_steps);
  size_t large_bytes = 0;
  for (const std::string& value : large) large_bytes += value.size();
  // A few forms a value, each a few steps a byte.
  EXPECT_LE(large_steps, 40 * large_bytes);
}

// One table of cases for the program's matcher and the bridge module's: each case's values
// known, its text masked by value is its masked text; and a stream of the text, cut anywhere,
// masks as the whole text does.
TEST(SecretValuesTest, TheSharedTableOfCases) {
  const std::string path =
      std::string(ZV_SOURCE_DIR) + "/tests/fixtures/masking_by_value_cases.json";
  std::ifstream file(path);
  ASSERT_TRUE(file) << path;
  const Json table = Json::parse(file);
  auto joined = [](const Json& text) {
    if (text.is_string()) return text.get<std::string>();
    std::string out;
    for (const Json& piece : text) {
      out += piece.is_string()
                 ? piece.get<std::string>()
                 : test::times(piece["repeat"].get<std::string>(), piece["times"].get<size_t>());
    }
    return out;
  };
  ASSERT_GT(table["cases"].size(), 40u);
  for (const Json& entry : table["cases"]) {
    SCOPED_TRACE(entry["name"].get<std::string>());
    std::vector<std::string> values;
    for (const Json& value : entry["values"]) values.push_back(joined(value));
    const SecretValues known(values);
    const std::string text = joined(entry["text"]);
    ASSERT_EQ(known.mask(text), joined(entry["masked"]));
    const std::string whole = redact_secrets(text, known);
    const size_t every = std::max<size_t>(1, text.size() / 64);
    for (size_t cut = 0; cut <= text.size(); cut += every) {
      SecretStreamMasker masker({}, kMaxPendingLineBytes, known);
      std::string out = masker.feed(text.substr(0, cut));
      out += masker.feed(text.substr(cut));
      ASSERT_EQ(out + masker.finish(), whole) << "cut at " << cut;
    }
  }
}

// A value longer than the stream's margins is hidden in a line longer than the stream holds,
// wherever the line's pieces are cut, as far as the stream can see it whole.
TEST(SecretValuesTest, ALongValueIsHiddenInAStreamOfALongLine) {
  for (size_t length : {1100u, 5000u, 20000u}) {
    std::string value = "eyJ" + test::times("Qk3xZ9", length / 6);
    const SecretValues known({value});
    for (size_t before : {1u, 3000u, 60000u, 70000u}) {
      const std::string text =
          test::unbroken_text(before) + value + " after" + test::unbroken_text(80000) + "\n";
      SCOPED_TRACE(std::to_string(length) + " after " + std::to_string(before));
      const std::string whole = redact_secrets(text, known);
      EXPECT_EQ(whole.find("Qk3xZ9Qk3x"), std::string::npos);
      for (size_t piece : {1000u, 4096u, 65536u}) {
        SecretStreamMasker masker({}, kMaxPendingLineBytes, known);
        std::string out;
        for (size_t at = 0; at < text.size(); at += piece)
          out += masker.feed(text.substr(at, piece));
        out += masker.finish();
        EXPECT_EQ(out, whole) << "pieces of " << piece;
      }
    }
  }
}

namespace fs = std::filesystem;

class WorkspaceSecretsTest : public test::TempEnvTest {};

// What a workspace stores: its `.env` values under secret names (every spelling of an
// assignment), URL passwords in any value, and in its provider and channel configuration the
// strings under secret names at any depth and the token paths of webhook URLs; nothing else.
TEST_F(WorkspaceSecretsTest, TheSecretsAWorkspaceStoresAreFound) {
  const fs::path ws = root_ / "workspaces" / "w1";
  write_file(
      ws / ".env",
      "# comment KEY=notavalue\n"
      "TELEGRAM_BOT_TOKEN=123456789:AAEhBOweik6ad9r_QXMENQjcrGbqCr4K-ro\n"
      "export FEISHU_APP_SECRET='fs-Kq9Wv2Lm8Xr4'\n"
      "OPENAI_API_KEY = \"sk-proj-Kq9Wv2Lm8Xr4\"  \n"
      "TELEGRAM_WEBHOOK_URL=https://my.host/tg/hook/Kq9Wv2Lm\n"
      "HTTPS_PROXY=http://me:Proxy-Pass-77@proxy:3128\n"
      "SLACK_SESSION=xoxc-Kq9Wv2Lm8Xr4 # from the browser\n"
      "DB_PASSWORD=short\n"
      "MAX_TOKENS=100000000\n"
      "LOG_LEVEL=debug-verbose-mode\n"
      "TOKENIZERS_PARALLELISM=false-false-false\n"
      "TELEGRAM_PAIRING_CODE=12345678\n"
      "APP_SECRETS='{\n  \"billing\": \"billing-Kq9Wv2Lm\",\n  \"id\": \"acct-12345678\"\n}'\n"
      "APP_CONFIG={\"region\": \"eu-west-1-long\", \"api_key\": \"cfg-Kq9Wv2Lm\"}\n");
  write_file(ws / "data" / "llm_endpoints.json",
             R"({"endpoints": [{"name": "main-endpoint", "api_key_env": "OPENAI_API_KEY",
                 "api_key": "inline-Kq9Wv2Lm8Xr4", "base_url": "https://u:Url-Pass-99@h/v1"}]})");
  write_file(ws / "data" / "sessions" / "channel_registry.json",
             R"({"channels": {"feishu:1": {"hook": "https://open.feishu.cn/open-apis/bot/v2/hook/)"
             R"(2b1e6c4a-8f0e-4c3d", "credentials": {"app_id": "cli_a1b2c3d4e5",)"
             R"( "secrets": {"primary": "nested-Kq9Wv2Lm"}}, "session_count": 12345678}}})");
  const std::vector<std::string> values = workspace_secret_values(ws);
  const std::set<std::string> found(values.begin(), values.end());
  // A secret's value, and what in it the masker hides alone: a token path, a key after its prefix.
  const std::set<std::string> expected = {
      "123456789:AAEhBOweik6ad9r_QXMENQjcrGbqCr4K-ro",
      "2b1e6c4a-8f0e-4c3d",
      "Kq9Wv2Lm",
      "proj-Kq9Wv2Lm8Xr4",
      "Proxy-Pass-77",
      "Url-Pass-99",
      "billing-Kq9Wv2Lm",
      "cfg-Kq9Wv2Lm",
      "fs-Kq9Wv2Lm8Xr4",
      "https://my.host/tg/hook/Kq9Wv2Lm",
      "inline-Kq9Wv2Lm8Xr4",
      "nested-Kq9Wv2Lm",
      "short",
      "sk-proj-Kq9Wv2Lm8Xr4",
      "xoxc-Kq9Wv2Lm8Xr4",
  };
  EXPECT_EQ(found, expected);
  // A workspace without these files stores nothing.
  EXPECT_TRUE(workspace_secrets(root_ / "workspaces" / "w2").empty());
}

// Every place a workspace keeps a credential is read: a skill's secret settings and an
// endpoint's key variable name the `.env` keys that hold one, whatever their words; an MCP
// server's environment and headers hold them under any name, and its arguments after an option
// named as a secret; the `.env` is read as the service reads it (escapes in quotes), and a long
// value counts whole. What is plainly a setting there is no secret.
TEST_F(WorkspaceSecretsTest, EveryPlaceAWorkspaceKeepsACredentialIsRead) {
  const fs::path ws = root_ / "workspaces" / "w1";
  const std::string long_token = "eyJ" + test::times("Qk3xZ9", 183) + ".sig";
  write_file(ws / ".env",
             "NOTION_INTEGRATION=ntn_Kq9Wv2Lm8Xr4Ab\n"
             "JIRA_PAT='jira-Kq9Wv2Lm8Xr4'\n"
             "export SERPER=serp-Kq9Wv2Lm8Xr4 # from the skill\n"
             "MY_LLM=llm-Kq9Wv2Lm8Xr4\n"
             "DB_PASSWORD=\"p@ss\\\"word-XYZ-123\"\n"
             "SIGNING_SECRET=\"line\\nbreak-Kq9Wv2Lm\"\n"
             "SESSION_TOKEN=" +
                 long_token +
                 "\n"
                 "MODEL_NAME=qwen2.5-Kq9Wv2Lm\n"
                 "PLAIN_SETTING=not-a-secret-at-all\n");
  write_file(ws / "skills" / "notion" / "SKILL.md",
             "---\nname: notion\nconfig:\n  - key: NOTION_INTEGRATION\n    label: Token\n"
             "    type: secret\n  - key: MODEL_NAME\n    type: text\n---\n# Notion\n");
  write_file(ws / "skills" / "jira" / "SKILL.md",
             "---\nname: jira\nconfig:\n- {\"key\": \"JIRA_PAT\", \"type\": \"secret\"}\n---\n");
  write_file(ws / "skills" / "serper" / "SKILL.md",
             "---\r\nname: serper\r\nconfig:\r\n  -   type: 'secret'  # hidden input\r\n"
             "      key: \"SERPER\"\r\n---\r\n");
  write_file(ws / "data" / "llm_endpoints.json",
             R"({"endpoints": [{"name": "mine", "api_key_env": "MY_LLM"}]})");
  write_file(ws / "data" / "mcp" / "servers" / "notion" / "server.json",
             R"({"name": "notion", "command": "npx", "args": ["-y", "@notionhq/server",
                 "--api-key", "ntn_arg_Kq9Wv2Lm8"], "env": {"NOTION_X": "ntn_env_Kq9Wv2Lm8Xr4",
                 "NODE_ENV": "production", "PORT": "3000", "BASE": "https://api.notion.com",
                 "CACHE": "/var/cache/notion"}})");
  write_file(ws / "mcps" / "github" / "mcp.json",
             R"({"url": "https://mcp.example.com/sse", "headers": {"Authorization":
                 "Bearer gh-header-Kq9Wv2Lm8", "X-Workspace": "ws-Kq9Wv2Lm8Xr4",
                 "Accept": "application/json"}})");
  const std::vector<std::string> values = workspace_secret_values(ws);
  const std::set<std::string, std::less<>> found(values.begin(), values.end());
  for (const std::string& secret :
       {std::string("ntn_Kq9Wv2Lm8Xr4Ab"), std::string("jira-Kq9Wv2Lm8Xr4"),
        std::string("serp-Kq9Wv2Lm8Xr4"), std::string("llm-Kq9Wv2Lm8Xr4"),
        std::string("p@ss\"word-XYZ-123"), std::string("line\nbreak-Kq9Wv2Lm"), long_token,
        std::string("ntn_arg_Kq9Wv2Lm8"), std::string("ntn_env_Kq9Wv2Lm8Xr4"),
        std::string("gh-header-Kq9Wv2Lm8"), std::string("ws-Kq9Wv2Lm8Xr4")}) {
    EXPECT_TRUE(found.contains(secret)) << secret;
  }
  for (std::string_view setting :
       {"qwen2.5-Kq9Wv2Lm", "not-a-secret-at-all", "production", "3000", "https://api.notion.com",
        "/var/cache/notion", "application/json", "npx", "MY_LLM"}) {
    EXPECT_FALSE(found.contains(setting)) << setting;
  }
  // Masked by value wherever the service prints them.
  const std::string printed = "db p@ss\"word-XYZ-123 notion ntn_Kq9Wv2Lm8Xr4Ab env production";
  EXPECT_EQ(workspace_secrets(ws).mask(printed), "db *** notion *** env production");
}

// The parts a masked text hid, found back by what it kept.
TEST(HiddenPartsTest, WhatTheMaskerHidIsFoundBack) {
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"a=1 password=Kq9 b", {"Kq9 b"}},
      {"https://u:pw1@h/x and https://v:pw2@h/y", {"pw1", "pw2"}},
      {"token=abc", {"abc"}},
      {"nothing here", {}},
      {"Bearer abc.def", {"abc.def"}},
  };
  for (const auto& [text, parts] : cases) {
    EXPECT_EQ(hidden_parts(text, redact_secrets(text)), parts) << text;
  }
}

}  // namespace
}  // namespace zv::data
