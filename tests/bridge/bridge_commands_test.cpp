// Every bridge command, through the real dispatcher, against a fake interpreter that records
// what it was started with.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <tuple>

#include "bridge/url_argument.hpp"
#include "core/json.hpp"
#include "core/subprocess.hpp"
#include "fake_python.hpp"
#include "support/invoke.hpp"

namespace zv {
namespace {

using test::EnvVar;
using test::invoke;

class BridgeCommandsTest : public test::BridgeTest {
 protected:
  void SetUp() override {
    BridgeTest::SetUp();
    install_python(test::kRecordingPython);
    record_.emplace("ZV_TEST_RECORD", (base_ / "record.json").string());
  }

  Json payload(Json args) {
    args["venvDir"] = venv().string();
    return args;
  }

  // The recorded child (of the last run), or a test failure. `answer`: what the page was
  // answered.
  Json run(const std::string& name, const Json& args, std::string* answer = nullptr) {
    auto r = invoke(name, payload(args));
    EXPECT_TRUE(r) << name << ": " << (r ? "" : r.error());
    if (!r) return Json::object();
    EXPECT_TRUE(r->is_string()) << name;
    if (answer && r->is_string()) *answer = r->get<std::string>();
    return Json::parse(read_file(base_ / "record.json"));
  }

  std::optional<EnvVar> record_;

  std::string ws(const std::string& id) const { return (root_ / "workspaces" / id).string(); }
};

struct Row {
  const char* name;
  const char* args;  // payload without venvDir
  // The child's arguments after the module; one ending in "*" stands for any that starts so.
  std::vector<std::string> child;
};

// `seen` with each argument that an expected one ending in "*" stands for replaced by it.
Json matched_argv(Json seen, const std::vector<std::string>& expected) {
  for (size_t i = 0; i < expected.size() && i < seen.size(); ++i) {
    const std::string& e = expected[i];
    if (!e.empty() && e.back() == '*' &&
        seen[i].get<std::string>().starts_with(e.substr(0, e.size() - 1))) {
      seen[i] = e;
    }
  }
  return seen;
}

// The links a command takes, and where each travels: whole in the child's environment. The
// Feishu domain is "feishu" when it is missing or null.
const std::map<std::string, std::pair<const char*, const char*>> kLinks = {
    {"zelmorvin_list_models", {"baseUrl", "VELSARIO_BASE_URL"}},
    {"zelmorvin_install_skill", {"url", "VELSARIO_URL"}},
    {"zelmorvin_feishu_onboard_start", {"domain", "VELSARIO_DOMAIN"}},
    {"zelmorvin_feishu_onboard_poll", {"domain", "VELSARIO_DOMAIN"}},
    {"zelmorvin_feishu_validate", {"domain", "VELSARIO_DOMAIN"}},
};

// Where each command's secret travels: only in the child's environment.
const std::map<std::string, std::pair<const char*, const char*>> kSecrets = {
    {"zelmorvin_list_models", {"apiKey", "VELSARIO_API_KEY"}},
    {"zelmorvin_feishu_validate", {"appSecret", "VELSARIO_APP_SECRET"}},
    {"zelmorvin_qqbot_validate", {"appSecret", "VELSARIO_APP_SECRET"}},
};

// A row for each command, and for each way its optional arguments can be given.
std::vector<Row> command_rows(const std::string& w) {
  return {
      {"zelmorvin_list_providers", "{}", {"list-providers"}},
      {"zelmorvin_list_models",
       R"({"apiType":"openai","baseUrl":"http://h/v1","providerSlug":"deepseek","apiKey":"sk-1"})",
       {"list-models", "--api-type=openai", "--provider-slug=deepseek"}},
      {"zelmorvin_list_models",
       R"({"apiType":"a","baseUrl":"b","providerSlug":null,"apiKey":""})",
       {"list-models", "--api-type=a"}},
      {"zelmorvin_list_models",
       R"({"apiType":"a","baseUrl":"b","apiKey":"k"})",
       {"list-models", "--api-type=a"}},
      {"zelmorvin_list_models",
       R"({"apiType":"a","baseUrl":"b","providerSlug":"","apiKey":"k"})",
       {"list-models", "--api-type=a", "--provider-slug="}},
      // A link travels whole in the environment: a command line shows it to everyone.
      {"zelmorvin_list_models",
       R"({"apiType":"a","baseUrl":" HTTP://me:p@ss@[::1]:8/v1?k=1","apiKey":""})",
       {"list-models", "--api-type=a"}},
      {"zelmorvin_install_skill",
       R"({"workspaceId":"ws-1","url":"https://me:pw@example.com/s.zip@skill"})",
       {"install-skill", "--workspace-dir=" + w, "--downloaded=*"}},
      {"zelmorvin_feishu_onboard_start",
       R"({"domain":"https://me%40x:pw@open.example"})",
       {"feishu-onboard-start"}},
      {"zelmorvin_list_skills",
       R"({"workspaceId":"ws-1"})",
       {"list-skills", "--workspace-dir=" + w}},
      {"zelmorvin_install_skill",
       R"({"workspaceId":"ws-1","url":"owner/repo@s"})",
       {"install-skill", "--workspace-dir=" + w, "--downloaded=*"}},
      {"zelmorvin_uninstall_skill",
       R"({"workspaceId":"ws-1","skillName":"s"})",
       {"uninstall-skill", "--workspace-dir=" + w, "--skill-name=s"}},
      {"zelmorvin_get_skill_config",
       R"({"workspaceId":"ws-1","skillName":"s"})",
       {"get-skill-config", "--workspace-dir=" + w, "--skill-name=s"}},
      {"zelmorvin_list_marketplace", "{}", {"list-marketplace"}},
      {"zelmorvin_health_check_endpoint",
       R"({"workspaceId":"ws-1","endpointName":"main"})",
       {"health-check-endpoint", "--workspace-dir=" + w, "--endpoint-name=main"}},
      {"zelmorvin_health_check_endpoint",
       R"({"workspaceId":"ws-1","endpointName":null})",
       {"health-check-endpoint", "--workspace-dir=" + w}},
      {"zelmorvin_health_check_endpoint",
       R"({"workspaceId":"ws-1","endpointName":""})",
       {"health-check-endpoint", "--workspace-dir=" + w, "--endpoint-name="}},
      {"zelmorvin_health_check_im",
       R"({"workspaceId":"ws-1"})",
       {"health-check-im", "--workspace-dir=" + w}},
      {"zelmorvin_health_check_im",
       R"({"workspaceId":"ws-1","channel":"feishu"})",
       {"health-check-im", "--workspace-dir=" + w, "--channel=feishu"}},
      {"zelmorvin_ensure_channel_deps",
       R"({"workspaceId":"ws-1"})",
       {"ensure-channel-deps", "--workspace-dir=" + w}},
      {"zelmorvin_feishu_onboard_start", "{}", {"feishu-onboard-start"}},
      {"zelmorvin_feishu_onboard_start", R"({"domain":null})", {"feishu-onboard-start"}},
      {"zelmorvin_feishu_onboard_start", R"({"domain":""})", {"feishu-onboard-start"}},
      {"zelmorvin_feishu_onboard_start", R"({"domain":"lark"})", {"feishu-onboard-start"}},
      {"zelmorvin_feishu_onboard_poll",
       R"({"deviceCode":"dc"})",
       {"feishu-onboard-poll", "--device-code=dc"}},
      {"zelmorvin_feishu_onboard_poll",
       R"({"domain":"lark","deviceCode":"dc"})",
       {"feishu-onboard-poll", "--device-code=dc"}},
      {"zelmorvin_feishu_validate",
       R"({"appId":"cli_1","appSecret":"s3"})",
       {"feishu-validate", "--app-id=cli_1"}},
      {"zelmorvin_wecom_onboard_start", "{}", {"wecom-onboard-start"}},
      {"zelmorvin_wecom_onboard_poll", R"({"scode":"sc"})", {"wecom-onboard-poll", "--scode=sc"}},
      {"zelmorvin_qqbot_onboard_start", "{}", {"qqbot-onboard-start"}},
      {"zelmorvin_qqbot_onboard_poll",
       R"({"sessionId":"ss"})",
       {"qqbot-onboard-poll", "--session-id=ss"}},
      {"zelmorvin_qqbot_onboard_poll_and_create",
       R"({"sessionId":"ss"})",
       {"qqbot-onboard-poll-and-create", "--session-id=ss"}},
      {"zelmorvin_qqbot_onboard_create", "{}", {"qqbot-onboard-create"}},
      {"zelmorvin_qqbot_validate",
       R"({"appId":"1","appSecret":"2"})",
       {"qqbot-validate", "--app-id=1"}},
      {"zelmorvin_wechat_onboard_start", "{}", {"wechat-onboard-start"}},
      {"zelmorvin_wechat_onboard_poll", R"({"qrcode":"q"})", {"wechat-onboard-poll", "--qrcode=q"}},
  };
}

TEST_F(BridgeCommandsTest, EachCommandRunsTheBridgeWithItsArguments) {
  const std::vector<Row> rows = command_rows(ws("ws-1"));
  std::set<std::string> covered;
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.name) + " " + row.args);
    covered.insert(row.name);
    const Json args = Json::parse(row.args);
    Json seen = run(row.name, args);
    std::vector<std::string> expected{"-m", "zelmorvin.velsario.bridge"};
    expected.insert(expected.end(), row.child.begin(), row.child.end());
    EXPECT_EQ(matched_argv(seen["argv"], expected), Json(expected));
    if (auto link = kLinks.find(row.name); link != kLinks.end()) {
      const Json given = args.value(link->second.first, Json());
      EXPECT_EQ(seen["env"][link->second.second], given.is_string() ? given : Json("feishu"));
    }
    auto secret = kSecrets.find(row.name);
    for (const char* variable : {"VELSARIO_API_KEY", "VELSARIO_APP_SECRET"}) {
      const bool carries =
          secret != kSecrets.end() && secret->second.second == std::string(variable);
      EXPECT_EQ(seen["env"].contains(variable), carries) << variable;
      if (carries) {
        EXPECT_EQ(seen["env"][variable], args[secret->second.first]);
      }
    }
  }
  EXPECT_EQ(covered.size(), 22u);
}

TEST_F(BridgeCommandsTest, SecretsTravelOnlyInTheEnvironment) {
  for (const auto& [name, secret] : kSecrets) {
    for (std::string value : {"s3cr3t-Qv7Lm2Np9", ""}) {
      SCOPED_TRACE(name + " " + value);
      Json args = {{"apiType", "openai"}, {"baseUrl", "u"}, {"appId", "a"}};
      args[secret.first] = value;
      std::string answer;
      Json seen = run(name, args, &answer);
      EXPECT_EQ(seen["env"][secret.second], value);
      if (!value.empty()) {
        EXPECT_EQ(seen["argv"].dump().find(value), std::string::npos);
        // Whatever the child prints, the page is shown no secret it was given.
        EXPECT_EQ(answer.find(value), std::string::npos);
      }
    }
  }
}

// Links as users type them: with a password or a token however it is written, mistyped, and
// ordinary ones and paths. The pieces of their secrets are among kSecretPieces.
const std::vector<std::string> kTypedLinks = {
    "https://git.example.com/api/v4/projects/7/repository/archive.zip?private_token=glpat-T0k3n9",
    "http://u:Pw9sEcret\\@host/x.zip",
    "http://user:Pw9sEcret@h\\@x/x.zip",
    "//user:Pw9sEcret@h/x.zip",
    " HTTP://user:Pw9sEcret@h/x.zip",
    "\xC2\xA0\xE3\x80\x80https://user:Pw9sEcret@h/x.zip",
    "http://user:Pw9s@Ecret@h/x.zip",
    "https://me:Pw9s@Ecret@h/s.zip",
    "https://me:Pw9s@@Ecret:x@h/s.zip",
    "https://user:Pw9sEcret@h:8/x.zip@skill?sig=S1gnatur3",
    "https://user:Pw9sEcret@[::1]:8080/x.zip",
    "https://h/x.zip#user:Pw9sEcret@h",
    "http://h/x.zip?from=user%3APw9sEcret%40h",
    "https://Pw9sEcret@h/x.zip",
    "git+ssh.v2://user:Pw9sEcret@h/x",
    "https://h/x.zip?a=1#frag-Pw9sEcret",
    "https://user:Pw9sEcret@h",
    "https://user:Pw9sEcret@h?q=T0k3n9Value",
    "https://user:Pw9sEcret@[::1/x.zip",
    "http://user:Pw9/sEcret@h/x.zip",
    "http://user:pa/Pw9sEcret@h/x.zip",
    "http:/user:Pw9sEcret@h/x.zip",
    "http//user:Pw9sEcret@h/x.zip",
    "http:\\\\user:Pw9sEcret@h/x.zip",
    "user:Pw9sEcret@h/x.zip",
    "http\xEF\xBC\x9A//user:Pw9sEcret@h/x.zip",
    "\xE2\x80\x8Bhttps://user:Pw9sEcret@h/x.zip",
    "h:8080/x.zip?token=T0k3n9xyz",
    "www.example.com/x.zip?token=T0k3n9xyz",
    "ht tp://user:Pw9sEcret@h/x.zip",
    // Ordinary links, names and paths.
    "https://example.com/dl/skills.zip?expires=2026-01-01T10:00:00Z&owner=me@example.com",
    "https://example.com/wiki/User:Alice/@mentions",
    "http://host/org:model@2024/v1",
    "v1:beta@2",
    "/home/me/skills/v1:beta@2",
    "/home/me/what?is#this",
    "owner/repo@skill",
    "http://127.0.0.1:8080/x.zip@skill",
    "http://h/x?",
    "http://@h/x",
    "",
};
constexpr std::string_view kSecretPieces[] = {"Pw9", "Ecret", "T0k3n9", "S1gnat"};

// Every link reaches the bridge whole in its environment, never as a word of its command line
// that every user of the machine can read; and what of it may be a credential is masked in all
// the page is shown (here the recording interpreter shows it its whole environment).
TEST_F(BridgeCommandsTest, EveryLinkTravelsWholeInTheEnvironment) {
  for (const std::string& link : kTypedLinks) {
    SCOPED_TRACE("[" + link + "]");
    std::string answer;
    const Json seen = run("zelmorvin_list_models",
                          {{"apiType", "a"}, {"baseUrl", link}, {"apiKey", ""}}, &answer);
    EXPECT_EQ(seen["env"]["VELSARIO_BASE_URL"], link);
    EXPECT_EQ(seen["argv"],
              Json({"-m", "zelmorvin.velsario.bridge", "list-models", "--api-type=a"}));
    for (std::string_view piece : kSecretPieces) {
      EXPECT_EQ(answer.find(piece), std::string::npos) << piece << " in " << answer;
    }
  }
}

// The program masks by value the parts of a link that the bridge reads as what may be a
// credential: both read them alike, whatever a parser would make of the link.
TEST_F(BridgeCommandsTest, TheProgramAndTheBridgeReadALinksCredentialsAlike) {
  SpawnOptions o;
  o.argv = {"/usr/bin/python3", "-c", R"(import json, sys
from zelmorvin.velsario.given_url import link_credentials
print(json.dumps([link_credentials(link) for link in json.loads(sys.argv[1])]))
)",
            Json(kTypedLinks).dump()};
  o.set_env("PYTHONPATH", std::string(ZV_SOURCE_DIR) + "/python");
  auto ran = run_capture(o);
  ASSERT_TRUE(ran && ran->status.success()) << (ran ? ran->err : ran.error());
  const Json read = Json::parse(ran->out);
  ASSERT_EQ(read.size(), kTypedLinks.size());
  for (size_t i = 0; i < kTypedLinks.size(); ++i) {
    SCOPED_TRACE("[" + kTypedLinks[i] + "]");
    EXPECT_EQ(Json(bridge::link_credentials(kTypedLinks[i])), read[i]);
  }
  // A password holding "@" is read up to the last one, whole.
  EXPECT_EQ(bridge::link_credentials("https://me:Pw9s@Ecret@h/s.zip?t=1"),
            (std::vector<std::string>{"me:Pw9s@Ecret", "Pw9s@Ecret", "t=1"}));
}

// Each command that takes a link hands it to the bridge that way, and the page is shown none of
// its secrets.
TEST_F(BridgeCommandsTest, EveryLinkOfACommandGoesThatWay) {
  const std::string url = "https://user:Pw9s@Ecret@h/x.zip?private_token=glpat-T0k3n9";
  for (const auto& [name, link] : kLinks) {
    SCOPED_TRACE(name);
    Json args = {{"apiType", "openai"}, {"apiKey", ""}, {"workspaceId", "ws-1"},
                 {"deviceCode", "d"},   {"appId", "a"}, {"appSecret", "app-secret-9"}};
    args[link.first] = url;
    std::string answer;
    const Json seen = run(name, args, &answer);
    EXPECT_EQ(seen["env"][link.second], url);
    for (std::string_view piece : kSecretPieces) {
      EXPECT_EQ(seen["argv"].dump().find(piece), std::string::npos) << piece;
      EXPECT_EQ(answer.find(piece), std::string::npos) << piece;
    }
    EXPECT_EQ(seen["argv"].dump().find("h/x.zip"), std::string::npos);
  }
}

// Every answer reaches the page through the one masker, except what a command exists to hand
// the page (an onboarding's app secret to save, its login link to open): that arrives as the
// bridge printed it, and a problem's words beside it are masked.
TEST_F(BridgeCommandsTest, AnAnswerKeepsOnlyWhatItsCommandHandsThePage) {
  const std::string token = "sk-proj-AbCdEfGhIjKlMnOpQrStUv";
  const std::map<std::string, std::set<std::string>> delivered = {
      {"zelmorvin_feishu_onboard_start", {"device_code", "verification_uri"}},
      {"zelmorvin_feishu_onboard_poll", {"app_id", "app_secret"}},
      {"zelmorvin_wecom_onboard_start", {"auth_url", "scode"}},
      {"zelmorvin_wecom_onboard_poll", {"bot_id", "secret"}},
      {"zelmorvin_qqbot_onboard_start", {"session_id", "qr_url"}},
      {"zelmorvin_qqbot_onboard_poll", {"developer_id"}},
      {"zelmorvin_qqbot_onboard_poll_and_create", {"app_id", "app_secret"}},
      {"zelmorvin_wechat_onboard_start", {"qrcode", "qrcode_url"}},
      {"zelmorvin_wechat_onboard_poll", {"token"}},
  };
  Json printed = {{"detail", "password=" + token}, {"items", {{{"note", token}}}}};
  for (const auto& [_, keys] : delivered) {
    for (const std::string& key : keys) printed[key] = token;
  }
  write_file(base_ / "answer.json", printed.dump());
  install_python("#!/bin/sh\ncat '" + (base_ / "answer.json").string() + "'\n");
  for (const Row& row : command_rows(ws("ws-1"))) {
    SCOPED_TRACE(row.name);
    auto r = invoke(row.name, payload(Json::parse(row.args)));
    ASSERT_TRUE(r) << r.error();
    const Json answer = Json::parse(r->get<std::string>());
    const auto kept = delivered.find(row.name);
    for (const auto& [key, value] : answer.items()) {
      const bool handed = kept != delivered.end() && kept->second.contains(key);
      EXPECT_EQ(value.dump().find(token) != std::string::npos, handed) << key;
    }
    EXPECT_EQ(answer["detail"], "password=***");
  }
}

// A value the page sends is one "--flag=value" argument, so that one starting with "-" is never
// read as an option.
TEST_F(BridgeCommandsTest, EveryValueGoesWithItsFlag) {
  // Secrets and links travel in the environment.
  const std::set<std::string> not_flags = {"workspaceId", "apiKey", "appSecret",
                                           "baseUrl",     "url",    "domain"};
  for (const Row& row : command_rows(ws("ws-1"))) {
    Json args = Json::parse(row.args);
    size_t values = 0;
    for (auto& [key, value] : args.items()) {
      if (value.is_string() && !not_flags.contains(key)) {
        value = "-v";
        ++values;
      }
    }
    SCOPED_TRACE(std::string(row.name) + " " + args.dump());
    size_t with_flag = 0;
    const Json seen = run(row.name, args);
    for (const Json& arg : seen["argv"]) {
      EXPECT_NE(arg, "-v");
      with_flag += arg.get<std::string>().ends_with("=-v");
    }
    EXPECT_EQ(with_flag, values);
  }
}

TEST_F(BridgeCommandsTest, InheritedPythonVariablesNeverReachTheChild) {
  EnvVar pythonpath("PYTHONPATH", "/inherited/path");
  EnvVar virtual_env("VIRTUAL_ENV", "/inherited/venv");
  EnvVar index("PIP_INDEX_URL", "http://inherited.invalid/simple");
  Json env = run("zelmorvin_list_providers", Json::object())["env"];
  EXPECT_FALSE(env.contains("PYTHONPATH"));
  EXPECT_FALSE(env.contains("VIRTUAL_ENV"));
  EXPECT_FALSE(env.contains("PIP_INDEX_URL"));
  EXPECT_EQ(env["PYTHONUTF8"], "1");
  EXPECT_EQ(env["PYTHONIOENCODING"], "utf-8");
}

TEST_F(BridgeCommandsTest, UncheckedWorkspaceOrVenvIsRefusedBeforeAnyRun) {
  // The recording fake would answer success; a refusal therefore means no child ran.
  for (std::string id : {"../other", "a/b", "", ".", "CON"}) {
    auto r = invoke("zelmorvin_list_skills", payload({{"workspaceId", id}}));
    EXPECT_FALSE(r) << id;
  }
  auto r = invoke("zelmorvin_list_providers", {{"venvDir", (base_ / "elsewhere").string()}});
  EXPECT_FALSE(r);
}

TEST_F(BridgeCommandsTest, ArgumentsAreDecodedInOrderBeforeAnyRun) {
  auto r = invoke("zelmorvin_list_models",
                  payload({{"apiType", "openai"}, {"baseUrl", "u"}, {"providerSlug", 5}}));
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("`providerSlug`"), std::string::npos) << r.error();
  r = invoke("zelmorvin_list_models", payload({{"apiType", "openai"}, {"baseUrl", "u"}}));
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("`apiKey`"), std::string::npos) << r.error();
  r = invoke("zelmorvin_feishu_validate", {{"appSecret", "s"}});
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("`venvDir`"), std::string::npos) << r.error();
}

TEST_F(BridgeCommandsTest, RunnerErrorsReachThePageUnchanged) {
  install_python("#!/bin/sh\necho '{\"x\":1}'\necho boom >&2\nexit 3\n");
  auto r = invoke("zelmorvin_wecom_onboard_start", payload(Json::object()));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "python failed: exit status: 3\nstdout:\n{\"x\":1}\n\nstderr:\nboom\n");
}

}  // namespace
}  // namespace zv
