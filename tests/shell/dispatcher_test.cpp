#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "core/executor.hpp"
#include "shell/auto_start_flag.hpp"
#include "shell/command_table.hpp"
#include "support/invoke.hpp"
#include "support/temp_env.hpp"

namespace zv::shell {
namespace {

using test::invoke;

TEST(CommandTableTest, HasEightyFiveUniqueCommandsWithTheirKinds) {
  const auto& table = command_table();
  std::set<std::string_view> names;
  int sync = 0, pool = 0, async = 0;
  for (const auto& c : table) {
    names.insert(c.name);
    sync += c.kind == CommandKind::Sync;
    pool += c.kind == CommandKind::AsyncPool;
    async += c.kind == CommandKind::Async;
  }
  EXPECT_EQ(names.size(), 85u);
  EXPECT_EQ(sync, 52);
  EXPECT_EQ(pool, 30);
  EXPECT_EQ(async, 3);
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
