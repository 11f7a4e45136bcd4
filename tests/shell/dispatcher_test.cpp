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
  const std::map<std::string, CommandKind> kinds = {{"Sync", CommandKind::Sync},
                                                    {"AsyncPool", CommandKind::AsyncPool},
                                                    {"Async", CommandKind::Async}};
  std::map<std::string, CommandKind> written;
  std::ifstream list(std::string(ZV_SOURCE_DIR) + "/tests/fixtures/commands.txt");
  std::string line;
  while (std::getline(list, line)) {
    if (line.empty() || line.starts_with('#')) continue;
    std::istringstream fields(line);
    std::string name, kind;
    fields >> name >> kind;
    EXPECT_TRUE(kinds.count(kind)) << "unknown kind in the list: " << line;
    EXPECT_TRUE(
        written.emplace(name, kinds.count(kind) ? kinds.at(kind) : CommandKind::Sync).second)
        << "listed twice: " << name;
  }
  return written;
}

TEST(CommandTableTest, MatchesTheWrittenListNameByName) {
  const auto expected = written_commands();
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
    EXPECT_EQ(static_cast<int>(found->second), static_cast<int>(kind)) << "kind of " << name;
  }
  for (const auto& [name, kind] : actual)
    EXPECT_TRUE(expected.count(name)) << "not in the written table: " << name;
}

TEST(DispatcherTest, UnknownNamesAreNotFoundAsSent) {
  for (std::string name : {"Get_platform_info", "get_platform_info ", "nope", ""}) {
    auto r = invoke(name);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Command " + name + " not found");
  }
}

TEST(DispatcherTest, CommandWithoutArgumentsAcceptsAnyPayload) {
  for (Json payload : {Json::object(), Json::array({1, 2}), Json({{"extra", 1}})}) {
    EXPECT_TRUE(invoke("is_backend_auto_starting", payload));
  }
  Context ctx;
  auto r = dispatch_and_wait("is_backend_auto_starting", Payload{Json(), true}, ctx);
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, Json(false));
}

TEST(DispatcherTest, AutoStartFlagIsReadLive) {
  AUTO_START_IN_PROGRESS = true;
  EXPECT_EQ(*invoke("is_backend_auto_starting"), Json(true));
  AUTO_START_IN_PROGRESS = false;
  EXPECT_EQ(*invoke("is_backend_auto_starting"), Json(false));
}

TEST(AsyncFrameTest, FailingWorkGivesJoinErrorText) {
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
        ++started;
        while (started < kTasks) std::this_thread::yield();
        return i;
      });
      if (r && *r == i) ++answered;
    });
  }
  for (auto& t : callers) t.join();
  EXPECT_EQ(answered, kTasks);
}

}  // namespace
}  // namespace zv::shell
