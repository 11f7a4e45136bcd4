#include <gtest/gtest.h>

#include <map>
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

// The command names the page relies on, each with how it runs. Written out name by name, so a
// renamed, dropped or re-kinded command fails here and not only in a count.
TEST(CommandTableTest, MatchesTheWrittenTableNameByName) {
  using K = CommandKind;
  const std::map<std::string_view, CommandKind> expected = {
      {"append_frontend_log", K::Sync},
      {"append_onboarding_log", K::Sync},
      {"append_onboarding_log_lines", K::Sync},
      {"autostart_is_enabled", K::Sync},
      {"autostart_set_enabled", K::Sync},
      {"check_backend_availability", K::Sync},
      {"check_environment", K::Sync},
      {"check_python_for_pip", K::Sync},
      {"cleanup_old_environment", K::Sync},
      {"create_workspace", K::Sync},
      {"detect_python", K::Sync},
      {"diagnose_python_env", K::Sync},
      {"export_diagnostic_bundle", K::Sync},
      {"export_env_backup", K::Sync},
      {"export_python_diagnostic_report", K::Sync},
      {"export_workspace_backup", K::Sync},
      {"factory_reset", K::Sync},
      {"get_auto_start_backend", K::Sync},
      {"get_auto_update", K::Sync},
      {"get_cli_status", K::Sync},
      {"get_current_workspace_id", K::Sync},
      {"get_platform_info", K::Sync},
      {"get_root_dir_info", K::Sync},
      {"import_workspace_backup", K::Sync},
      {"is_backend_auto_starting", K::Sync},
      {"is_first_run", K::Sync},
      {"list_workspaces", K::Sync},
      {"open_external_url", K::Sync},
      {"open_file_with_default", K::Sync},
      {"preflight_migrate_root", K::Sync},
      {"register_cli", K::Sync},
      {"save_log_export", K::Sync},
      {"set_auto_start_backend", K::Sync},
      {"set_auto_update", K::Sync},
      {"set_current_workspace", K::Sync},
      {"set_custom_root_dir", K::Sync},
      {"set_tray_backend_status", K::Sync},
      {"show_item_in_folder", K::Sync},
      {"start_dragging", K::Sync},
      {"start_onboarding_log", K::Sync},
      {"toggle_pet_window", K::Sync},
      {"unregister_cli", K::Sync},
      {"workspace_read_file", K::Sync},
      {"workspace_update_env", K::Sync},
      {"workspace_write_file", K::Sync},
      {"zelmorvin_check_pid_alive", K::Sync},
      {"zelmorvin_list_processes", K::Sync},
      {"zelmorvin_service_log", K::Sync},
      {"zelmorvin_service_start", K::Sync},
      {"zelmorvin_service_status", K::Sync},
      {"zelmorvin_service_stop", K::Sync},
      {"zelmorvin_stop_all_processes", K::Sync},
      {"create_venv", K::AsyncPool},
      {"fetch_pypi_versions", K::AsyncPool},
      {"http_get_json", K::AsyncPool},
      {"http_proxy_request", K::AsyncPool},
      {"install_bundled_python", K::AsyncPool},
      {"pip_install", K::AsyncPool},
      {"pip_uninstall", K::AsyncPool},
      {"zelmorvin_ensure_channel_deps", K::AsyncPool},
      {"zelmorvin_feishu_onboard_poll", K::AsyncPool},
      {"zelmorvin_feishu_onboard_start", K::AsyncPool},
      {"zelmorvin_feishu_validate", K::AsyncPool},
      {"zelmorvin_get_skill_config", K::AsyncPool},
      {"zelmorvin_health_check_endpoint", K::AsyncPool},
      {"zelmorvin_health_check_im", K::AsyncPool},
      {"zelmorvin_install_skill", K::AsyncPool},
      {"zelmorvin_list_marketplace", K::AsyncPool},
      {"zelmorvin_list_models", K::AsyncPool},
      {"zelmorvin_list_providers", K::AsyncPool},
      {"zelmorvin_list_skills", K::AsyncPool},
      {"zelmorvin_qqbot_onboard_create", K::AsyncPool},
      {"zelmorvin_qqbot_onboard_poll", K::AsyncPool},
      {"zelmorvin_qqbot_onboard_poll_and_create", K::AsyncPool},
      {"zelmorvin_qqbot_onboard_start", K::AsyncPool},
      {"zelmorvin_qqbot_validate", K::AsyncPool},
      {"zelmorvin_uninstall_skill", K::AsyncPool},
      {"zelmorvin_version", K::AsyncPool},
      {"zelmorvin_wechat_onboard_poll", K::AsyncPool},
      {"zelmorvin_wechat_onboard_start", K::AsyncPool},
      {"zelmorvin_wecom_onboard_poll", K::AsyncPool},
      {"zelmorvin_wecom_onboard_start", K::AsyncPool},
      {"backend_fetch", K::Async},
      {"download_file", K::Async},
      {"read_file_base64", K::Async},
  };
  std::map<std::string_view, CommandKind> actual;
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
