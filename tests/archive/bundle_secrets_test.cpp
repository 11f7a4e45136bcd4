// The diagnostic bundle is handed to others: no credential of any shape leaves in it, whatever
// file carries it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/invoke.hpp"
#include "support/repeated_text.hpp"
#include "support/secret_shapes.hpp"
#include "support/temp_env.hpp"
#include "zip_tools.hpp"

namespace zv::data {
namespace {

namespace fs = std::filesystem;

class BundleSecretsTest : public test::TempEnvTest {};

// Every shape in every kind of file the bundle packs: the workspace's logs (the backend's
// service log among them), each trace and analysis folder, each state file, the application's
// logs and the system description. In the service log the shapes come again after ordinary
// lines, so that a private key's body is cut where the file is read in pieces (64 KiB).
TEST_F(BundleSecretsTest, NoSecretLeavesInTheBundle) {
  const std::vector<std::string> shapes = test::secret_shapes();
  std::string lines;
  for (size_t i = 0; i < shapes.size(); ++i)
    lines += "line " + test::fill_shape(shapes[i], i) + "\n";
  // Ordinary lines, as many as put the first piece's end 8 bytes into the first body line of
  // the second copy's RSA key.
  const size_t body = lines.find("-----BEGIN RSA PRIVATE KEY-----\n") + 32 + 8;
  const std::string padding = test::ordinary_lines(64 * 1024 - lines.size() - body);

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
    EXPECT_EQ(test::shown_secret(data), "");
  }
}

// Where the text is cut decides nothing: a log longer than its tail whose tail starts inside a
// private key block (on lines of their own, and written on one long line), a long
// line whose marker or token lies across the points where the masker passes it on, and logs
// named after a secret.
TEST_F(BundleSecretsTest, NoSecretLeavesWhereALogIsCutOrByItsName) {
  constexpr size_t kTail = 8 * 1024 * 1024;
  const std::vector<std::string> shapes = test::secret_shapes();
  auto shape_index = [&](std::string_view begins) {
    for (size_t i = 0; i < shapes.size(); ++i) {
      if (shapes[i].starts_with(begins)) return i;
    }
    ADD_FAILURE() << begins;
    return size_t{0};
  };
  const fs::path ws = root_ / "workspaces/w1";

  // The cut falls into the middle of the key's text.
  struct CutLog {
    std::string name;
    std::string before;
    size_t shape;
  };
  const CutLog cut_logs[] = {
      {"key-lines.log", test::ordinary_lines(4096),
       shape_index("-----BEGIN RSA PRIVATE KEY-----\n")},
      {"key-long-line.log", test::unbroken_text(100 * 1024),
       shape_index(R"({"pem": "-----BEGIN EC)")},
  };
  for (const auto& log : cut_logs) {
    const std::string key = test::fill_shape(shapes[log.shape], log.shape);
    std::string text = log.before + key + test::unbroken_text(100 * 1024) + "\nvisible line\n";
    const size_t cut = log.before.size() + key.size() / 2;
    text += test::ordinary_lines(cut + kTail - text.size());
    write_file(ws / "logs" / log.name, text);
  }

  // The first pieces a log is read in end inside a private key marker and a token.
  const size_t piece = 64 * 1024;
  const std::string one_line_key = test::fill_shape(shapes[cut_logs[1].shape], cut_logs[1].shape);
  const size_t token = shape_index("key sk-proj-");
  const std::string token_text = test::fill_shape(shapes[token], token);
  for (size_t point : {piece, 2 * piece}) {
    const std::string n = std::to_string(point);
    write_file(ws / "logs" / ("marker-" + n + ".log"),
               test::unbroken_text(point - 20) + one_line_key + test::unbroken_text(3 * piece) +
                   "\nvisible line\n");
    write_file(ws / "logs" / ("token-" + n + ".log"), test::unbroken_text(point - 10) + token_text +
                                                          test::unbroken_text(3 * piece) +
                                                          "\nvisible line\n");
  }

  // Logs named after a secret, in the workspace and in the application's log folder.
  const size_t named = shape_index("pushing with ghp_");
  const std::string name_secret = test::shape_secret(named);
  write_file(ws / "logs" / ("token-ghp_" + name_secret + ".log"), "visible line\n");
  write_file(ws / "logs" / ("OPENAI_API_KEY=sk-" + name_secret + ".log"), "visible line\n");
  write_file(ws / "data/traces" / ("Bearer " + name_secret + ".json"), "visible line\n");
  write_file(root_ / "logs" / ("onboarding-hf_" + name_secret + ".log"), "visible line\n");

  const fs::path dest = base_ / "bundle.zip";
  auto r = test::invoke("export_diagnostic_bundle",
                        {{"workspaceId", "w1"}, {"destPath", dest.string()}});
  ASSERT_TRUE(r) << r.error();

  const auto entries = test::read_zip(dest);
  EXPECT_EQ(entries.size(), 2u + 4u + 4u);
  for (const auto& [name, data] : entries) {
    SCOPED_TRACE(name);
    EXPECT_NE(data.find("visible line\n"), std::string::npos) << "masked past the secret";
    EXPECT_EQ(test::shown_secret(name), "") << "in its name";
    EXPECT_EQ(test::shown_secret(data), "");
  }
}

}  // namespace
}  // namespace zv::data
