/*
 * Tests for the shell's command dispatch. The command table is checked name by name and kind by
 * kind against a fixture list. Dispatch by name is checked for exact matching of names, for how
 * error answers quote long texts, for payload handling in an argument-less command and for reading
 * the auto-start flag on each call. spawn_blocking_result is checked for turning a thrown
 * exception into join-error text and for running many waiting tasks at once.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "core/executor.hpp"
#include "shell/auto_start_flag.hpp"
#include "shell/command_table.hpp"
#include "support/invoke.hpp"
#include "support/temp_env.hpp"

namespace zv::shell {
namespace {

using test::invoke;

// The command names the page relies on, each with how it runs, come from one written list that
// the page's tests read too; a renamed, dropped, added or re-kinded command fails here by name.
std::map<std::string, CommandKind> written_commands() {
  // An unknown kind spelling is reported and then stored as Sync, so its name still takes part in
  // the table comparison.
  const std::map<std::string, CommandKind> kinds = {{"Sync", CommandKind::Sync},
                                                    {"AsyncPool", CommandKind::AsyncPool},
                                                    {"Async", CommandKind::Async}};
  std::map<std::string, CommandKind> written;
  // If the file cannot be opened, getline fails at once and the list comes back empty; the count
  // check in the table test then fails.
  std::ifstream list(std::string(ZV_SOURCE_DIR) + "/tests/fixtures/commands.txt");
  std::string line;
  while (std::getline(list, line)) {
    // Only the first two whitespace-separated fields of a line are read; any further text is
    // ignored.
    if (line.empty() || line.starts_with('#')) continue;
    std::istringstream fields(line);
    std::string name, kind;
    fields >> name >> kind;
    EXPECT_TRUE(kinds.count(kind)) << "unknown kind in the list: " << line;
    // emplace returns false for a repeated name and keeps the first kind.
    EXPECT_TRUE(
        written.emplace(name, kinds.count(kind) ? kinds.at(kind) : CommandKind::Sync).second)
        << "listed twice: " << name;
  }
  return written;
}

TEST(CommandTableTest, MatchesTheWrittenListNameByName) {
  const auto expected = written_commands();
  // Pinning the count guards against a short list making the name-by-name checks pass.
  EXPECT_EQ(expected.size(), 85u);
  std::map<std::string, CommandKind> actual;
  for (const auto& c : command_table()) {
    EXPECT_TRUE(actual.emplace(c.name, c.kind).second) << "listed twice: " << c.name;
  }
  for (const auto& [name, kind] : expected) {
    auto found = actual.find(name);
    if (found == actual.end()) {
      ADD_FAILURE() << "missing from the table: " << name;
      continue;
    }
    // Casting to int lets gtest print the two kinds when they differ.
    EXPECT_EQ(static_cast<int>(found->second), static_cast<int>(kind)) << "kind of " << name;
  }
  // This third pass catches table entries that the list lacks.
  for (const auto& [name, kind] : actual)
    EXPECT_TRUE(expected.count(name)) << "not in the written table: " << name;
}

TEST(DispatcherTest, UnknownNamesAreNotFoundAsSent) {
  // Case, a trailing space and the empty name all miss, and each error quotes the name exactly as
  // it was sent.
  for (std::string name : {"Get_platform_info", "get_platform_info ", "nope", ""}) {
    auto r = invoke(name);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Command " + name + " not found");
  }
}

// An error answer quotes a long name or argument only in part, however the command came to
// quote it (the decoder, an operation, a task on the pool), and says how much it cut.
TEST(DispatcherTest, ErrorsQuoteLongTextsInPart) {
  // 256 << 10 is 262144 bytes, far past the 1024-byte head an error keeps.
  const size_t big = 256u << 10;
  const std::string letters(big, 'a');
  std::string cjk;
  while (cjk.size() < big) cjk += "长";
  // The first 1024 bytes of a run of quotation marks as JSON spells it.
  std::string escaped_quotes;
  while (escaped_quotes.size() < 1024) escaped_quotes += "\\\"";
  const auto cut = [](std::string_view head, size_t cut_bytes) {
    return std::string(head) + "…(" + std::to_string(cut_bytes) + " bytes cut)";
  };
  struct Case {
    std::string label;
    std::string command;
    Json payload;
    std::string error;  // the whole answer, or its beginning where it ends with "*"
  };
  // Each quotation mark takes two bytes once escaped, so 2*big bytes exist and 2*big-1024 are cut.
  // "长" is three bytes in UTF-8, so the head stops at 1023 (341 characters) rather than splitting
  // a character. The method shows upper-cased, so its head is 1024 'A's.
  const Case cases[] = {
      {"a command name", letters, Json::object(),
       "Command " + cut(letters.substr(0, 1024), big - 1024) + " not found"},
      {"a value of the wrong type",
       "set_auto_update",
       {{"enabled", letters}},
       "invalid args `enabled` for command `set_auto_update`: invalid type: string \"" +
           cut(letters.substr(0, 1024), big - 1024) + "\", expected a boolean"},
      {"a value quoted as JSON spells it",
       "set_auto_update",
       {{"enabled", std::string(big, '"')}},
       "invalid args `enabled` for command `set_auto_update`: invalid type: string \"" +
           cut(escaped_quotes, 2 * big - 1024) + "\", expected a boolean"},
      {"a value cut at a character's start",
       "set_auto_update",
       {{"enabled", cjk}},
       "invalid args `enabled` for command `set_auto_update`: invalid type: string \"" +
           cut(cjk.substr(0, 1023), cjk.size() - 1023) + "\", expected a boolean"},
      {"a channel, decoded in a task",
       "backend_fetch",
       {{"onEvent", letters}, {"url", "x"}},
       "invalid channel value `" + cut(letters.substr(0, 1024), big - 1024) +
           "`, expected a string in the `__CHANNEL__:ID` format"},
      {"a path an operation quotes",
       "show_item_in_folder",
       {{"path", letters}},
       "Path does not exist: " + cut(letters.substr(0, 1024), big - 1024)},
      {"a value an operation upper-cased",
       "http_proxy_request",
       {{"url", "http://127.0.0.1:1/"}, {"method", letters}},
       "HTTP " + cut(std::string(1024, 'A'), big - 1024) + " failed (http://127.0.0.1:1/): *"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto r = invoke(c.command, c.payload);
    ASSERT_FALSE(r);
    // The transport error after the prefix varies, so only the prefix is matched. The size bound
    // shows that the tail adds under 1024 bytes.
    if (c.error.ends_with('*')) {
      EXPECT_TRUE(r.error().starts_with(c.error.substr(0, c.error.size() - 1))) << r.error();
      EXPECT_LT(r.error().size(), c.error.size() + 1024);
    } else {
      EXPECT_EQ(r.error(), c.error);
    }
  }
}

TEST(DispatcherTest, CommandWithoutArgumentsAcceptsAnyPayload) {
  // An array or unexpected keys are not rejected, since the command reads no arguments.
  for (Json payload : {Json::object(), Json::array({1, 2}), Json({{"extra", 1}})}) {
    EXPECT_TRUE(invoke("is_backend_auto_starting", payload));
  }
  Context ctx;
  // A null payload built directly, without the invoke helper, also succeeds.
  auto r = dispatch_and_wait("is_backend_auto_starting", Payload{Json(), true}, ctx);
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, Json(false));
}

TEST(DispatcherTest, AutoStartFlagIsReadLive) {
  // The flag is global, and the test leaves it false so later tests see the default.
  AUTO_START_IN_PROGRESS = true;
  EXPECT_EQ(*invoke("is_backend_auto_starting"), Json(true));
  AUTO_START_IN_PROGRESS = false;
  EXPECT_EQ(*invoke("is_backend_auto_starting"), Json(false));
}

TEST(AsyncFrameTest, FailingWorkGivesJoinErrorText) {
  // A thrown exception becomes join-error text carrying its message, while a returned value and a
  // returned error pass through unchanged.
  auto r = spawn_blocking_result<int>([]() -> Result<int> { throw std::runtime_error("boom"); });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "后台任务失败（join error）: task panicked with message \"boom\"");
  auto ok = spawn_blocking_result<int>([]() -> Result<int> { return 7; });
  EXPECT_EQ(*ok, 7);
  auto err = spawn_blocking_result<int>([]() -> Result<int> { return fail("plain"); });
  EXPECT_EQ(err.error(), "plain");
}

TEST(AsyncFrameTest, ManyConcurrentBlockingTasksAllAnswer) {
  // Each task waits for all the others to start: a bounded pool would deadlock here.
  constexpr int kTasks = 64;
  std::atomic<int> started{0};
  std::vector<std::thread> callers;
  std::atomic<int> answered{0};
  for (int i = 0; i < kTasks; ++i) {
    callers.emplace_back([&, i] {
      auto r = spawn_blocking_result<int>([&, i]() -> Result<int> {
        // Every task spins until all 64 have started, so all of them must be running at the same
        // time to finish.
        ++started;
        while (started < kTasks) std::this_thread::yield();
        return i;
      });
      // Only a task that got its own index back counts as answered.
      if (r && *r == i) ++answered;
    });
  }
  for (auto& t : callers) t.join();
  EXPECT_EQ(answered, kTasks);
}

}  // namespace
}  // namespace zv::shell
