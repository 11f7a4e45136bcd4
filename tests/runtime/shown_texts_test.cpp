// Every place that shows or shares text from a child or a file, a row each, is handed every shape
// a secret takes (support/secret_shapes.hpp) the way it reaches that place, and shows none of
// them: what the page is shown (pip's output, the message of a backend that exited at once, the
// service log, a failed bridge run, a failed version check, an interpreter's version text), what
// is shared (the diagnostic bundle, a log export) and what the program's own logs keep.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "archive/zip_tools.hpp"
#include "bridge/bridge_commands.hpp"
#include "bridge/python_module_runner.hpp"
#include "core/base64.hpp"
#include "core/http_client.hpp"
#include "data/app_log.hpp"
#include "data/frontend_log.hpp"
#include "data/log_export.hpp"
#include "data/onboarding_log.hpp"
#include "runtime/installed_version.hpp"
#include "runtime/pip_stream.hpp"
#include "runtime/python_detect.hpp"
#include "runtime/service_log.hpp"
#include "runtime/service_start.hpp"
#include "support/fake_backend.hpp"
#include "support/free_port.hpp"
#include "support/invoke.hpp"
#include "support/secret_shapes.hpp"
#include "support/shipped_server.hpp"
#include "support/wait_until.hpp"

namespace zv::runtime {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kLastLine = "visible line";

// A place that shows or shares text, and what it shows.
struct Place {
  const char* name;
  std::function<std::string()> shown;
};

class ShownTextsTest : public test::ShippedServerTest {
 protected:
  void SetUp() override {
    test::ShippedServerTest::SetUp();
    for (size_t i = 0; i < test::secret_shapes().size(); ++i) {
      text_ += "line " + test::fill_shape(test::secret_shapes()[i], i) + "\n";
    }
    text_ += std::string(kLastLine) + "\n";
    text_file_ = base_ / "text";
    write_file(text_file_, text_);
    workspace_ = root_ / "workspaces" / "ws";
    venv_ = (root_ / "venv").string();
    python_ = root_ / "venv" / "bin" / "python";
    test::write_workspace_port(workspace_, port_.port());
  }

  // A program that prints the text on both its streams and fails.
  void install_printer(const fs::path& where) {
    write_file(where, "#!/bin/sh\ncat '" + text_file_.string() + "'\ncat '" + text_file_.string() +
                          "' >&2\nexit 3\n");
    ::chmod(where.c_str(), 0755);
  }
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    for (size_t at = 0; at < text_.size();) {
      const size_t end = text_.find('\n', at);
      out.push_back(text_.substr(at, end - at));
      at = end + 1;
    }
    return out;
  }

  // What each place shows of `text`: the service log's answer, the message of a backend that
  // printed it and exited at once, every entry of a diagnostic bundle, a log export.
  std::string service_log_shown(const std::string& text) {
    write_file(workspace_ / "logs" / "zelmorvin-serve.log", text);
    auto log = zelmorvin_service_log("ws", std::nullopt);
    EXPECT_TRUE(log) << log.error();
    return log ? log->content : std::string();
  }
  std::string exit_message_shown() {
    install_printer(server_ / "zelmorvin-server");
    port_.release();
    auto started = zelmorvin_service_start(venv_, "ws", test::wait_until_exited);
    EXPECT_FALSE(started);
    return started ? std::string() : started.error();
  }
  std::string bundle_shown(const std::string& text) {
    write_file(workspace_ / "logs" / "zelmorvin-serve.log", text);
    write_file(workspace_ / "data" / "llm_debug" / "call.json", text);
    const fs::path dest = base_ / "bundle.zip";
    auto r = test::invoke("export_diagnostic_bundle",
                          {{"workspaceId", "ws"}, {"destPath", dest.string()}});
    EXPECT_TRUE(r) << r.error();
    std::string shown;
    const Json listing = test::list_zip(dest);
    for (const auto& [name, entry] : listing.items()) {
      shown += entry["data"].get<std::string>() + "\n";
    }
    return shown;
  }
  std::string log_export_shown(const std::string& text) {
    auto path = data::save_log_export("export.log", text);
    EXPECT_TRUE(path) << path.error();
    return path ? read_file(*path) : std::string();
  }

  std::string text_;
  fs::path text_file_;
  std::string venv_;
  fs::path python_;
  fs::path workspace_;
  test::HeldPort port_;
};

TEST_F(ShownTextsTest, NoPlaceShowsASecret) {
  const Place places[] = {
      {"pip's output, streamed and logged",
       [&] {
         std::string log;
         std::string page;
         SpawnOptions command;
         command.argv = {
             "/bin/sh", "-c",
             "cat '" + text_file_.string() + "'; cat '" + text_file_.string() + "' >&2"};
         auto ran = run_streaming(command, "pip install", log,
                                  [&](const std::string& piece) { page += piece; });
         EXPECT_TRUE(ran) << ran.error();
         return page + log;
       }},
      {"the message of a backend that exited at once", [&] { return exit_message_shown(); }},
      {"the service log", [&] { return service_log_shown(text_); }},
      {"a bridge run that failed",
       [&] {
         install_printer(python_);
         auto ran = bridge::run_python_module_json(venv_, "zelmorvin.velsario.bridge", {});
         EXPECT_FALSE(ran);
         return ran ? std::string() : ran.error();
       }},
      {"a version check that failed",
       [&] {
         install_printer(python_);
         auto version = zelmorvin_version(venv_);
         EXPECT_FALSE(version);
         return version ? std::string() : version.error();
       }},
      {"an interpreter's version text",
       [&] {
         install_printer(python_);
         std::string shown;
         for (const PythonCandidate& c : detect_python()) shown += c.version_text;
         return shown;
       }},
      {"the diagnostic bundle", [&] { return bundle_shown(text_); }},
      {"a log export", [&] { return log_export_shown(text_); }},
      {"the front end's log",
       [&] {
         EXPECT_TRUE(data::append_frontend_log(lines()));
         return read_file(root_ / "logs" / "frontend.log");
       }},
      {"an onboarding log",
       [&] {
         auto path = data::start_onboarding_log("2025-01-01");
         EXPECT_TRUE(path) << path.error();
         if (!path) return std::string();
         EXPECT_TRUE(data::append_onboarding_log_lines(*path, lines()));
         return read_file(*path);
       }},
      {"the start-up log",
       [&] {
         data::log_to_file(text_);
         return read_file(root_ / "logs" / "autostart.log");
       }},
  };
  for (const Place& place : places) {
    SCOPED_TRACE(place.name);
    const std::string shown = place.shown();
    EXPECT_EQ(test::shown_secret(shown), "");
    EXPECT_NE(shown.find(kLastLine), std::string::npos) << "lost the text";
  }
}

// What the workspace stores (its `.env` under secret names, its channel registry), printed by
// its service under no name and in the forms programs write it (JSON with "\\/", URL-encoded,
// base64 after a user name), shows in no place that shows or shares text from the workspace;
// the registry itself goes into the bundle hidden; a placeholder key ("1") hides nothing.
TEST_F(ShownTextsTest, WhatTheWorkspaceStoresShowsNowhere) {
  const std::string app_secret = "Zq81Ww93/Ee75Rr64";
  const std::string wechat_token = "Wx7Hb3Kd9Pq2Lm5";
  const std::string hook_id = "2b1e6c4a-8f0e-4c3d-9a7b";
  std::ofstream(workspace_ / ".env", std::ios::app)
      << "FEISHU_APP_SECRET=" << app_secret << "\nexport WECHAT_TOKEN='" << wechat_token
      << "'\nOPENAI_API_KEY=1\nLOG_LEVEL=debug\n";
  write_file(workspace_ / "data" / "sessions" / "channel_registry.json",
             R"({"feishu": {"webhook": "https://open.feishu.cn/open-apis/bot/v2/hook/)" + hook_id +
                 R"("}, "wechat": {"token": ")" + wechat_token + R"("}})");
  const std::string encoded_secret = "Zq81Ww93%2FEe75Rr64";
  const std::string basic = base64_encode("app:" + app_secret);
  const std::string printed =
      "feishu refreshed with " + app_secret + " ok\n" +
      "{\"data\": \"Zq81Ww93\\/Ee75Rr64\", \"n\": 2}\n" + "GET /cb?s=" + encoded_secret +
      "&p=2 200\n" + "cred " + basic + " sent\n" + "wechat " + wechat_token + " polled, hook " +
      hook_id + " called\n" + "models: qwen2.5:14b, llama3.1:8b\n" + std::string(kLastLine) + "\n";
  write_file(text_file_, printed);
  const std::vector<std::string> hidden = {app_secret,     "Zq81Ww93\\/Ee75Rr64",
                                           encoded_secret, basic.substr(4, 16),
                                           wechat_token,   hook_id};
  const Place places[] = {
      {"the service log", [&] { return service_log_shown(printed); }},
      {"the message of a backend that exited at once", [&] { return exit_message_shown(); }},
      {"the diagnostic bundle, its state files too", [&] { return bundle_shown(printed); }},
      {"a log export", [&] { return log_export_shown(printed); }},
      {"a bridge run on the workspace that failed",
       [&] {
         install_printer(python_);
         auto ran = bridge::list_skills(venv_, "ws");
         EXPECT_FALSE(ran);
         return ran ? std::string() : ran.error();
       }},
      {"a bridge run's answer",
       [&] {
         const fs::path answer = base_ / "answer.json";
         write_file(answer, Json{{"skills", Json::array()}, {"error", printed}}.dump());
         write_file(python_, "#!/bin/sh\ncat '" + answer.string() + "'\n");
         ::chmod(python_.c_str(), 0755);
         auto ran = bridge::list_skills(venv_, "ws");
         EXPECT_TRUE(ran) << ran.error();
         return ran ? Json::parse(*ran)["error"].get<std::string>() : std::string();
       }},
  };
  for (const Place& place : places) {
    SCOPED_TRACE(place.name);
    const std::string shown = place.shown();
    for (const std::string& value : hidden)
      EXPECT_EQ(shown.find(value), std::string::npos) << value;
    EXPECT_NE(shown.find("models: qwen2.5:14b, llama3.1:8b"), std::string::npos) << shown;
    EXPECT_NE(shown.find(kLastLine), std::string::npos) << "lost the text";
  }
}

// Every place a workspace keeps a credential: a skill's secret setting and an endpoint's key
// under names with no secret word, an MCP server's environment and headers (in both places its
// configuration lives), a `.env` value with escapes in its quotes, a value longer than a
// kilobyte, a value that holds two others. Printed by the service under no name, in the forms
// programs write them, none shows in the service log's answer, the bundle or a log export; a
// setting beside them does.
TEST_F(ShownTextsTest, EveryCredentialAWorkspaceKeepsShowsNowhere) {
  std::string long_token = "lt-";
  while (long_token.size() < 1100) long_token += "Zq81Ww93Ee75";
  std::ofstream(workspace_ / ".env", std::ios::app)
      << "NOTION_INTEGRATION=ntn_Zq81Ww93Ee75\nMY_LLM=llm-Zq81Ww93Ee75\n"
      << "DB_PASSWORD=\"p@ss\\\"word-XYZ-123\"\nSESSION_TOKEN=" << long_token << "\n"
      << "PG_PASSWORD=Db-Pass-Qw3E\nREDIS_PASSWORD=Rd-Pass-Zx8Y\n"
      << "SERVICE_SECRET=pg=Db-Pass-Qw3E;redis=Rd-Pass-Zx8Y\n";
  write_file(workspace_ / "skills" / "notion" / "SKILL.md",
             "---\nname: notion\nconfig:\n  - key: NOTION_INTEGRATION\n    type: secret\n---\n");
  write_file(workspace_ / "data" / "llm_endpoints.json",
             R"({"endpoints": [{"name": "mine", "api_key_env": "MY_LLM"}]})");
  write_file(workspace_ / "data" / "mcp" / "servers" / "notion" / "server.json",
             R"({"env": {"NOTION_X": "ntn_env_Zq81Ww93", "NODE_ENV": "production"}})");
  write_file(workspace_ / "mcps" / "github" / "config.json",
             R"({"headers": {"X-Workspace": "ws-Zq81Ww93Ee75"}})");
  const std::vector<std::string> secrets = {"ntn_Zq81Ww93Ee75",   "llm-Zq81Ww93Ee75",
                                            "p@ss\"word-XYZ-123", long_token,
                                            "ntn_env_Zq81Ww93",   "ws-Zq81Ww93Ee75"};
  std::string printed;
  for (const std::string& secret : secrets) {
    printed += "value " + secret + " here\n{\"v\": " + Json(secret).dump() +
               "}\nurl ?k=" + url_encode_component(secret) + " sent\n";
  }
  // A value that holds two others, printed with more after it: one span, nothing repeated.
  printed += "using pg=Db-Pass-Qw3E;redis=Rd-Pass-Zx8Y;v2 now\n";
  printed += "env production\n" + std::string(kLastLine) + "\n";
  write_file(text_file_, printed);
  const Place places[] = {
      {"the service log", [&] { return service_log_shown(printed); }},
      {"the diagnostic bundle", [&] { return bundle_shown(printed); }},
      {"a log export", [&] { return log_export_shown(printed); }},
  };
  for (const Place& place : places) {
    SCOPED_TRACE(place.name);
    const std::string shown = place.shown();
    for (const std::string& secret : secrets) {
      EXPECT_EQ(shown.find(secret.substr(0, 12)), std::string::npos) << secret.substr(0, 12);
      EXPECT_EQ(shown.find(url_encode_component(secret).substr(0, 12)), std::string::npos);
    }
    EXPECT_NE(shown.find("using ***;v2 now\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find("env production"), std::string::npos) << shown;
    EXPECT_NE(shown.find(kLastLine), std::string::npos) << "lost the text";
  }
}

// The application's own logs, which every workspace writes into (the page's log, an onboarding
// log, the crash log), go into one workspace's bundle hiding what any workspace stores.
TEST_F(ShownTextsTest, TheAppsLogsInABundleHideEveryWorkspacesSecrets) {
  const fs::path other = root_ / "workspaces" / "other";
  write_file(other / ".env", "OTHER_API_KEY=other-Zq81Ww93Ee75\n");
  write_file(other / "data" / "mcp" / "servers" / "s" / "server.json",
             R"({"headers": {"X-Token-For": "hdr-Zq81Ww93Ee75"}})");
  const std::string text =
      "saved other-Zq81Ww93Ee75 and hdr-Zq81Ww93Ee75\n" + std::string(kLastLine) + "\n";
  for (const char* log : {"frontend.log", "onboarding-2025-01-01.log", "crash.log"}) {
    write_file(root_ / "logs" / log, text);
  }
  const std::string shown = bundle_shown("nothing here\n");
  EXPECT_EQ(shown.find("Zq81Ww93Ee75"), std::string::npos) << shown;
  EXPECT_NE(shown.find("saved *** and ***"), std::string::npos) << shown;
}

}  // namespace
}  // namespace zv::runtime
