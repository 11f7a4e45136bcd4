// Every bridge command through zv-invoke, running the real bridge module (from python/) with
// every platform pointed at a closed local port.
#include <gtest/gtest.h>

#include "core/json.hpp"
#include "core/subprocess.hpp"
#include "core/utf8.hpp"
#include "data/zip_archive.hpp"
#include "fake_python.hpp"
#include "support/http_test_server.hpp"
#include "support/invoke.hpp"
#include "support/secret_shapes.hpp"

namespace zv {
namespace {

using test::EnvVar;
namespace fs = std::filesystem;

class BridgeModuleInvokeTest : public test::BridgeTest {
 protected:
  void SetUp() override {
    BridgeTest::SetUp();
    // Stands in for a virtual environment with the backend package installed.
    install_python(std::string("#!/bin/sh\nPYTHONPATH='") + ZV_SOURCE_DIR +
                   "/python' exec /usr/bin/python3 \"$@\"\n");
    for (const char* name :
         {"VELSARIO_FEISHU_BASE_URL", "VELSARIO_LARK_BASE_URL", "VELSARIO_WECOM_BASE_URL",
          "VELSARIO_QQBOT_BASE_URL", "VELSARIO_QQBOT_API_BASE_URL", "VELSARIO_WECHAT_BASE_URL",
          "VELSARIO_SKILL_SEARCH_URL", "VELSARIO_GITHUB_ARCHIVE_URL", "VELSARIO_GITEE_BASE_URL"}) {
      closed_.emplace_back(std::make_unique<EnvVar>(name, "http://127.0.0.1:9"));
    }
  }

  // A server of the folder `base_/served`, where `archive` (a path in it) holds the skill "a".
  std::unique_ptr<test::HttpTestServer> serve_skill_archive(const std::string& archive) {
    fs::create_directories((base_ / "served" / archive).parent_path());
    auto zip = data::ZipWriter::create(base_ / "served" / archive);
    EXPECT_TRUE(zip && zip->add("r-main/a/SKILL.md", "---\nname: a\n---\n") && zip->finish());
    return std::make_unique<test::HttpTestServer>(
        "127.0.0.1", std::vector<std::string>{
                         "python3", std::string(ZV_SOURCE_DIR) + "/tests/fixtures/serve_folder.py",
                         (base_ / "served").string()});
  }

  std::vector<std::unique_ptr<EnvVar>> closed_;
};

TEST_F(BridgeModuleInvokeTest, EveryCommandAnswersTheModulesJsonText) {
  fs::create_directories(root_ / "workspaces" / "w1");
  write_file(base_ / "src" / "demo" / "SKILL.md", "---\nname: demo\ndescription: d\n---\n");
  const std::string demo = (base_ / "src" / "demo").string();
  const std::vector<std::pair<std::string, Json>> calls = {
      {"zelmorvin_list_providers", Json::object()},
      {"zelmorvin_list_models",
       {{"apiType", "openai"},
        {"baseUrl", "http://127.0.0.1:9/v1"},
        {"providerSlug", "minimax-cn"},
        {"apiKey", ""}}},
      {"zelmorvin_install_skill", {{"workspaceId", "w1"}, {"url", demo}}},
      {"zelmorvin_list_skills", {{"workspaceId", "w1"}}},
      {"zelmorvin_get_skill_config", {{"workspaceId", "w1"}, {"skillName", "demo"}}},
      {"zelmorvin_uninstall_skill", {{"workspaceId", "w1"}, {"skillName", "demo"}}},
      {"zelmorvin_list_marketplace", Json::object()},
      {"zelmorvin_health_check_endpoint", {{"workspaceId", "w1"}}},
      {"zelmorvin_health_check_im", {{"workspaceId", "w1"}, {"channel", "feishu"}}},
      {"zelmorvin_ensure_channel_deps", {{"workspaceId", "w1"}}},
      {"zelmorvin_feishu_onboard_start", Json::object()},
      {"zelmorvin_feishu_onboard_poll", {{"domain", "lark"}, {"deviceCode", "d"}}},
      {"zelmorvin_feishu_validate", {{"appId", "a"}, {"appSecret", "s"}}},
      {"zelmorvin_wecom_onboard_start", Json::object()},
      {"zelmorvin_wecom_onboard_poll", {{"scode", "s"}}},
      {"zelmorvin_qqbot_onboard_start", Json::object()},
      {"zelmorvin_qqbot_onboard_poll", {{"sessionId", "s"}}},
      {"zelmorvin_qqbot_onboard_poll_and_create", {{"sessionId", "s"}}},
      {"zelmorvin_qqbot_onboard_create", Json::object()},
      {"zelmorvin_qqbot_validate", {{"appId", "a"}, {"appSecret", "s"}}},
      {"zelmorvin_wechat_onboard_start", Json::object()},
      {"zelmorvin_wechat_onboard_poll", {{"qrcode", "q"}}},
  };
  ASSERT_EQ(calls.size(), 22u);
  for (auto [name, args] : calls) {
    SCOPED_TRACE(name);
    args["venvDir"] = venv().string();
    SpawnOptions o;
    o.argv = {ZV_INVOKE_PATH, name, args.dump()};
    auto ran = run_capture(o);
    ASSERT_TRUE(ran) << ran.error();
    ASSERT_TRUE(ran->status.success()) << ran->err;
    Json text = Json::parse(ran->out);
    ASSERT_TRUE(text.is_string()) << ran->out;
    Json answer = Json::parse(text.get<std::string>());
    EXPECT_TRUE(answer.is_object() || answer.is_array()) << answer.dump();
    if (name == "zelmorvin_list_skills") {
      EXPECT_EQ(answer["skills"][0]["skill_id"], "demo");
    }
  }
  EXPECT_FALSE(fs::exists(root_ / "workspaces" / "w1" / "skills" / "demo"));
}

// The archive is downloaded by one run into a folder of its own and placed by a second one,
// which takes it from there; the folder goes afterwards.
TEST_F(BridgeModuleInvokeTest, AnArchiveIsDownloadedThenPlaced) {
  fs::create_directories(root_ / "workspaces" / "w1");
  auto server = serve_skill_archive("o/r/zip/HEAD");
  EnvVar archive("VELSARIO_GITHUB_ARCHIVE_URL", server->url());
  fs::create_directories(base_ / "tmp");
  SpawnOptions o;
  o.argv = {ZV_INVOKE_PATH, "zelmorvin_install_skill",
            Json{{"venvDir", venv().string()}, {"workspaceId", "w1"}, {"url", "o/r"}}.dump()};
  o.set_env("TMPDIR", (base_ / "tmp").string());
  auto ran = run_capture(o);
  ASSERT_TRUE(ran) << ran.error();
  ASSERT_TRUE(ran->status.success()) << ran->err;
  Json answer = Json::parse(Json::parse(ran->out).get<std::string>());
  EXPECT_EQ(answer["installed"][0]["skill_id"], "a");
  EXPECT_TRUE(fs::is_regular_file(root_ / "workspaces/w1/skills/a/SKILL.md"));
  EXPECT_TRUE(fs::is_empty(base_ / "tmp"));
}

// A source link with a token in its query and a password holding "@" before its host is fetched
// whole by the bridge, while nothing of it is on a command line (logged here by the interpreter)
// and none of its secrets in what the skills list shows of the source.
TEST_F(BridgeModuleInvokeTest, ALinksTokenIsUsedButNeverOnACommandLine) {
  const fs::path argv_log = base_ / "argv.log";
  install_python("#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + argv_log.string() + "'\nPYTHONPATH='" +
                 ZV_SOURCE_DIR + "/python' exec /usr/bin/python3 \"$@\"\n");
  fs::create_directories(root_ / "workspaces" / "w1");
  auto server = serve_skill_archive("dl/skills.zip");
  const std::string port = std::to_string(server->port());
  const std::string url = "http://me:Pw9s@Ecret@127.0.0.1:" + port +
                          "/dl/skills.zip?private_token=glpat-T0k3n9&owner=me@example.com";
  const Json where{{"venvDir", venv().string()}, {"workspaceId", "w1"}};
  Json install = where;
  install["url"] = url;
  auto installed = test::invoke("zelmorvin_install_skill", install);
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(Json::parse(installed->get<std::string>())["installed"][0]["skill_id"], "a");
  auto listed = test::invoke("zelmorvin_list_skills", where);
  ASSERT_TRUE(listed) << listed.error();
  EXPECT_EQ(Json::parse(listed->get<std::string>())["skills"][0]["source_url"],
            "http://127.0.0.1:" + port + "/dl/skills.zip?***");
  const std::string logged = read_file(argv_log);
  EXPECT_NE(logged.find("install-skill"), std::string::npos) << logged;
  for (const char* secret :
       {"Pw9s", "Ecret", "T0k3n9", "private_token", "me@example.com", "127.0.0.1", "skills.zip"}) {
    EXPECT_EQ(logged.find(secret), std::string::npos) << secret << " in " << logged;
  }
}

// A data root whose path is not UTF-8 (in a home folder that is not): the bridge works in the
// root's own folders, never in one that the path's text (the odd bytes replaced) names, and its
// answers are text.
TEST_F(BridgeModuleInvokeTest, ARootWhosePathIsNotUtf8IsWhereTheBridgeWorks) {
  EnvVar unset("ZELMORVIN_ROOT", std::nullopt);
  EnvVar home("HOME", (base_ / "h\xff").string());
  const fs::path root = base_ / "h\xff/.zelmorvin";
  write_file(root / "venv/bin/python", std::string("#!/bin/sh\nPYTHONPATH='") + ZV_SOURCE_DIR +
                                           "/python' exec /usr/bin/python3 \"$@\"\n");
  fs::permissions(root / "venv/bin/python", fs::perms::owner_all);
  fs::create_directories(root / "workspaces/w1");
  write_file(base_ / "src/demo/SKILL.md", "---\nname: demo\n---\n");
  const Json venv{{"venvDir", path_text(root / "venv")}, {"workspaceId", "w1"}};
  auto call = [&](const std::string& name, Json args) {
    args.update(venv);
    auto ran = test::invoke(name, args);
    EXPECT_TRUE(ran) << ran.error();
    return ran ? Json::parse(ran->get<std::string>()) : Json();
  };
  call("zelmorvin_install_skill", {{"url", (base_ / "src/demo").string()}});
  EXPECT_TRUE(fs::is_regular_file(root / "workspaces/w1/skills/demo/SKILL.md"));
  EXPECT_FALSE(fs::exists(path_text(root)));
  const Json listed = call("zelmorvin_list_skills", Json::object());
  EXPECT_EQ(listed["skills"][0]["path"], path_text(root / "workspaces/w1/skills/demo/SKILL.md"));
  call("zelmorvin_uninstall_skill", {{"skillName", "demo"}});
  EXPECT_TRUE(fs::is_empty(root / "workspaces/w1/skills"));
}

// A peer's refusal that quotes credentials, of the shapes that stand over several lines or in a
// command line, reaches the page through the program's one masker with its lines as they were:
// in the error of a run that failed (a model list) and in an answer (a channel's health check).
TEST_F(BridgeModuleInvokeTest, APeersWordsReachThePageMaskedLineByLine) {
  const std::pair<std::string, std::string> shapes[] = {
      {"curl -u admin:{} https://example.com", "curl -u admin:***"},
      {"sshpass -p {} ssh host", "sshpass -p ***"},
      {"run --password {} --verbose", "run --password *** --verbose"},
      {"mysql -uroot -p{} app", "mysql -uroot -p*** app"},
      {"api_token: |\n  {}\n  {}\nname: x", "api_token: |\n  ***\n  ***\nname: x"},
      {"api_keys:\n- {}\n- '{}'\nname: x", "api_keys:\n- ***\n- ***\nname: x"},
      {"Authorization: token {}", "Authorization: token ***"},
      {"-----BEGIN RSA PRIVATE KEY-----\n{}\n{}\n-----END RSA PRIVATE KEY-----",
       "-----BEGIN RSA PRIVATE KEY-----\n***\n***\n-----END RSA PRIVATE KEY-----"},
      {"export API_SECRET={}\\\n{}\\\n  {}\necho done",
       "export API_SECRET=***\n***\n  ***\necho done"},
      {"OPENAI_API_KEY=\n{}\nnext", "OPENAI_API_KEY=\n***\nnext"},
  };
  const fs::path said = base_ / "said.txt";
  write_file(said, "");
  test::HttpTestServer peer(
      "127.0.0.1",
      {"python3", std::string(ZV_SOURCE_DIR) + "/tests/fixtures/refusing_peer.py", said.string()});
  EnvVar feishu("VELSARIO_FEISHU_BASE_URL", peer.url());
  fs::create_directories(root_ / "workspaces" / "w1");
  write_file(root_ / "workspaces/w1/.env",
             "FEISHU_ENABLED=1\nFEISHU_APP_ID=cli_1\nFEISHU_APP_SECRET=app-secret-1\n");
  for (size_t i = 0; i < std::size(shapes); ++i) {
    const auto& [shape, masked] = shapes[i];
    SCOPED_TRACE(shape);
    write_file(said, "refused:\n" + test::fill_shape(shape, i));

    auto listed = test::invoke("zelmorvin_list_models", {{"venvDir", venv().string()},
                                                         {"apiType", "openai"},
                                                         {"baseUrl", peer.url("/v1")},
                                                         {"apiKey", ""}});
    ASSERT_FALSE(listed);
    EXPECT_EQ(test::shown_secret(listed.error()), "");
    EXPECT_NE(listed.error().find("refused:\n" + masked), std::string::npos) << listed.error();

    auto checked =
        test::invoke("zelmorvin_health_check_im",
                     {{"venvDir", venv().string()}, {"workspaceId", "w1"}, {"channel", "feishu"}});
    ASSERT_TRUE(checked) << checked.error();
    const Json answer = Json::parse(checked->get<std::string>());
    const std::string error = answer["channels"][0]["error"];
    EXPECT_EQ(test::shown_secret(error), "");
    EXPECT_NE(error.find("refused:\n" + masked), std::string::npos) << error;
  }
}

TEST_F(BridgeModuleInvokeTest, ModuleFailuresArriveAsTheRunnersError) {
  SpawnOptions o;
  o.argv = {
      ZV_INVOKE_PATH, "zelmorvin_uninstall_skill",
      Json{{"venvDir", venv().string()}, {"workspaceId", "w1"}, {"skillName", "absent"}}.dump()};
  auto ran = run_capture(o);
  ASSERT_TRUE(ran) << ran.error();
  EXPECT_EQ(ran->status.code, 1);
  EXPECT_EQ(ran->err,
            "python failed: exit status: 1\nstdout:\n\nstderr:\nskill not found: absent\n\n");
}

}  // namespace
}  // namespace zv
