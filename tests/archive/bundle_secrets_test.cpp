// The diagnostic bundle is handed to others: no credential of any shape leaves in it, whatever
// file carries it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/invoke.hpp"
#include "support/temp_env.hpp"
#include "zip_tools.hpp"

namespace zv::data {
namespace {

namespace fs = std::filesystem;

// A secret of its own for each shape, so that each can be looked for alone.
std::string secret(size_t i, char tag = 'a') {
  return "Zx" + std::to_string(100 + i) + tag + "Qv7Lm2Np9Rt4Ks8Wd3Hy6Jb5Gc1Fe";
}

// Lines with a secret in each shape a log, a trace or a state file may hold it; "{}" stands
// for the secret (private key bodies hold it on more than one line).
const std::vector<std::string> kShapes = {
    "Authorization: Bearer {}",
    "proxy-authorization: Basic {}",
    "GET /v1 headers={'Authorization': 'Bearer {}'}",
    "Cookie: theme=dark; session={}",
    "Set-Cookie: sid={}; Path=/; HttpOnly",
    "connecting to https://admin:{}@db.example.com:5432/app",
    "REDIS_URL=redis://:{}@127.0.0.1:6379/0",
    "OPENAI_API_KEY={}",
    "export ANTHROPIC_API_KEY='{}'",
    "DEEPSEEK_KEY: {}",
    R"({"api_key": "{}", "model": "m"})",
    R"("payload": "{\"client_secret\":\"{}\"}")",
    "x-api-key: {}",
    "password = {} (from the form)",
    "密码：{}",
    "run --token {} --verbose",
    "grant_type=refresh&refresh_token={}&scope=all",
    "aws_secret_access_key = {}",
    "privateKey={}",
    "key sk-proj-{} used",
    "pushing with ghp_{}",
    "slack xoxb-{}",
    "hub hf_{}",
    "jwt eyJ{}.eyJ{}.{}",
    "-----BEGIN RSA PRIVATE KEY-----\n{}\n{}\n-----END RSA PRIVATE KEY-----",
    "-----BEGIN EC PRIVATE KEY-----\n{}\n-----END EC PRIVATE KEY-----",
    "-----BEGIN OPENSSH PRIVATE KEY-----\r\n{}\r\n{}\r\n-----END OPENSSH PRIVATE KEY-----",
    "-----BEGIN ENCRYPTED PRIVATE KEY-----\n{}\n-----END ENCRYPTED PRIVATE KEY-----",
    "-----BEGIN DSA PRIVATE KEY-----\nProc-Type: 4,ENCRYPTED\n\n{}\n-----END DSA PRIVATE KEY-----",
    "-----BEGIN PRIVATE KEY-----\n{}\n-----END PRIVATE KEY-----",
    R"({"pem": "-----BEGIN PRIVATE KEY-----\n{}\n-----END PRIVATE KEY-----\n"})",
};

std::string fill(const std::string& shape, size_t i) {
  std::string line;
  char tag = 'a';
  for (size_t from = 0;;) {
    size_t at = shape.find("{}", from);
    line += shape.substr(from, at - from);
    if (at == std::string::npos) return line;
    line += secret(i, tag++);
    from = at + 2;
  }
}

class BundleSecretsTest : public test::TempEnvTest {};

// Every shape in every kind of file the bundle packs: the workspace's logs (the backend's
// service log among them), each trace and analysis folder, each state file, the application's
// logs and the system description. In the service log the shapes come again after ordinary
// lines, so that a private key's body is cut where the file is read in pieces (64 KiB).
TEST_F(BundleSecretsTest, NoSecretLeavesInTheBundle) {
  std::string lines;
  for (size_t i = 0; i < kShapes.size(); ++i) lines += "line " + fill(kShapes[i], i) + "\n";
  // Ordinary lines, as many as put the first piece's end 8 bytes into the first body line of
  // the second copy's RSA key.
  const size_t body = lines.find("-----BEGIN RSA PRIVATE KEY-----\n") + 32 + 8;
  std::string padding;
  for (int n = 0; padding.size() < 64 * 1024; ++n) {
    padding += "ordinary line " + std::to_string(n) + "\n";
  }
  padding.resize(64 * 1024 - lines.size() - body - 1);
  padding += "\n";

  const fs::path ws = root_ / "workspaces/w1";
  const fs::path root_logs = root_ / "logs";
  const std::vector<std::pair<fs::path, std::string>> files = {
      {ws / "logs/zelmorvin-serve.log", "logs/zelmorvin-serve.log"},
      {ws / "logs/sub/older.log", "logs/sub/older.log"},
      {ws / "data/llm_debug/call.json", "llm_debug/call.json"},
      {ws / "data/delegation_logs/d.log", "delegation_logs/d.log"},
      {ws / "data/react_traces/r.jsonl", "react_traces/r.jsonl"},
      {ws / "data/traces/t.json", "traces/t.json"},
      {ws / "data/orgs/o.json", "orgs/o.json"},
      {ws / "data/tool_overflow/out.txt", "tool_overflow/out.txt"},
      {ws / "data/failure_analysis/f.md", "failure_analysis/f.md"},
      {ws / "data/retrospects/r.md", "retrospects/r.md"},
      {ws / "data/runtime_state.json", "state/runtime_state.json"},
      {ws / "data/sub_agent_states.json", "state/sub_agent_states.json"},
      {ws / "data/backend.heartbeat", "state/backend.heartbeat"},
      {ws / "data/sessions/sessions.json", "state/sessions.json"},
      {ws / "data/sessions/channel_registry.json", "state/channel_registry.json"},
      {ws / "data/scheduler/tasks.json", "state/scheduler_tasks.json"},
      {ws / "data/scheduler/executions.json", "state/scheduler_executions.json"},
      {root_logs / "frontend.log", "global_logs/frontend.log"},
      {root_logs / "crash.log", "global_logs/crash.log"},
      {root_logs / "onboarding-2025-01-01.log", "global_logs/onboarding-2025-01-01.log"},
  };
  for (const auto& [path, _] : files) write_file(path, lines);
  write_file(ws / "logs/zelmorvin-serve.log", lines + padding + lines);

  const fs::path dest = base_ / "bundle.zip";
  auto r =
      test::invoke("export_diagnostic_bundle",
                   {{"workspaceId", "w1"}, {"systemInfoJson", lines}, {"destPath", dest.string()}});
  ASSERT_TRUE(r) << r.error();

  Json listing = test::list_zip(dest);
  std::vector<std::string> expected = {"system-info.json"};
  for (const auto& [_, name] : files) expected.push_back(name);
  std::sort(expected.begin(), expected.end());
  std::vector<std::string> names;
  for (auto& [name, _] : listing.items()) names.push_back(name);
  std::sort(names.begin(), names.end());
  ASSERT_EQ(names, expected);
  for (auto& [name, entry] : listing.items()) {
    SCOPED_TRACE(name);
    const std::string data = entry["data"].get<std::string>();
    EXPECT_NE(data.find("line Authorization: Bearer ***"), std::string::npos) << "lost its lines";
    for (size_t i = 0; i < kShapes.size(); ++i) {
      for (char tag : {'a', 'b', 'c'}) {
        EXPECT_EQ(data.find(secret(i, tag)), std::string::npos) << "left in: " << kShapes[i];
      }
    }
  }
}

}  // namespace
}  // namespace zv::data
