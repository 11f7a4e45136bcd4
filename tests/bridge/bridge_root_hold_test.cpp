// Which bridge runs hold the data root: those that write the workspace, and of a skill install
// only the placing, never the download.
#include <gtest/gtest.h>
#include <sys/xattr.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "core/json.hpp"
#include "core/subprocess.hpp"
#include "fake_python.hpp"
#include "runtime/process_info.hpp"
#include "support/invoke.hpp"

namespace zv {
namespace {

using test::invoke;
namespace fs = std::filesystem;

// Logs each run as a JSON line: its arguments, whether the root's lease or its mark of long
// work is held meanwhile, and whether the folder a download goes to is there. A run whose
// arguments hold "fail" fails.
const char* kHoldRecordingPython = R"(#!/usr/bin/python3
import fcntl, json, os, sys
root = os.environ["ZELMORVIN_ROOT"]
def held(name, lock):
    try:
        fd = os.open(os.path.join(root, name), os.O_RDWR)
    except FileNotFoundError:
        return False
    try:
        lock(fd)
        return False
    except OSError:
        return True
    finally:
        os.close(fd)
args = sys.argv[3:]
download = next((a.split("=", 1)[1] for a in args if a.startswith(("--download-to=", "--downloaded="))), None)
run = {"argv": args, "url": os.environ.get("VELSARIO_URL"),
       "leased": held("root_lease.lock", lambda fd: fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)),
       "busy": held("root_lease_bridge.lock", lambda fd: fcntl.lockf(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)),
       "download_there": download is not None and os.path.isdir(download)}
with open(os.environ["ZV_TEST_RUN_LOG"], "a") as log:
    log.write(json.dumps(run) + "\n")
if "fail" in (run["url"] or ""):
    sys.exit("download failed: HTTP 404")
print("{}")
)";

class BridgeRootHoldTest : public test::BridgeTest {
 protected:
  void SetUp() override {
    BridgeTest::SetUp();
    install_python(kHoldRecordingPython);
    log_.emplace("ZV_TEST_RUN_LOG", (base_ / "runs.log").string());
  }

  // The runs logged since the last call.
  std::vector<Json> runs() {
    std::vector<Json> found;
    std::ifstream in(base_ / "runs.log");
    for (std::string line; std::getline(in, line);) found.push_back(Json::parse(line));
    fs::remove(base_ / "runs.log");
    return found;
  }

  Result<Json> call(const std::string& name, Json args) {
    args["venvDir"] = venv().string();
    args["workspaceId"] = "w1";
    return invoke(name, args);
  }

  std::optional<test::EnvVar> log_;
};

TEST_F(BridgeRootHoldTest, OnlyRunsThatWriteTheWorkspaceHoldTheRoot) {
  const std::vector<std::pair<std::string, Json>> commands = {
      {"zelmorvin_list_skills", Json::object()},
      {"zelmorvin_get_skill_config", {{"skillName", "s"}}},
      {"zelmorvin_health_check_endpoint", Json::object()},
      {"zelmorvin_health_check_im", Json::object()},
      {"zelmorvin_uninstall_skill", {{"skillName", "s"}}},
      {"zelmorvin_ensure_channel_deps", Json::object()},
  };
  for (const auto& [name, args] : commands) {
    SCOPED_TRACE(name);
    auto answer = call(name, args);
    ASSERT_TRUE(answer) << answer.error();
    auto logged = runs();
    ASSERT_EQ(logged.size(), 1u);
    const bool writes =
        name == "zelmorvin_uninstall_skill" || name == "zelmorvin_ensure_channel_deps";
    EXPECT_EQ(logged[0]["leased"], writes);
    EXPECT_EQ(logged[0]["busy"], writes);
  }
}

TEST_F(BridgeRootHoldTest, AnInstallHoldsTheRootOnlyToPlaceWhatItDownloaded) {
  auto answer = call("zelmorvin_install_skill", {{"url", "owner/repo"}});
  ASSERT_TRUE(answer) << answer.error();
  auto logged = runs();
  ASSERT_EQ(logged.size(), 2u);
  const Json& download = logged[0];
  const Json& place = logged[1];
  const std::string folder =
      download["argv"][1].get<std::string>().substr(strlen("--download-to="));
  EXPECT_EQ(download["argv"], Json({"install-skill", "--download-to=" + folder}));
  EXPECT_EQ(download["url"], "owner/repo");
  EXPECT_FALSE(download["leased"]);
  EXPECT_FALSE(download["busy"]);
  EXPECT_TRUE(download["download_there"]);
  EXPECT_EQ(place["argv"],
            Json({"install-skill", "--workspace-dir=" + (root_ / "workspaces" / "w1").string(),
                  "--downloaded=" + folder}));
  EXPECT_EQ(place["url"], "owner/repo");
  EXPECT_TRUE(place["leased"]);
  EXPECT_TRUE(place["busy"]);
  EXPECT_TRUE(place["download_there"]);
  EXPECT_FALSE(fs::exists(folder));

  // A failed download places nothing and leaves no folder behind.
  answer = call("zelmorvin_install_skill", {{"url", "owner/fail"}});
  ASSERT_FALSE(answer);
  EXPECT_NE(answer.error().find("download failed: HTTP 404"), std::string::npos) << answer.error();
  logged = runs();
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_FALSE(
      fs::exists(logged[0]["argv"][1].get<std::string>().substr(strlen("--download-to="))));

  // A folder that a killed install left (marked as its writer's own) goes with the next install;
  // one of a running process stays, and so does one only named like a killed install's.
  test::EnvVar tmpdir("TMPDIR", (base_ / "tmp").string());
  auto marked = [](const fs::path& folder) {
    fs::create_directories(folder);
    const std::string name = folder.filename().string();
    ASSERT_EQ(::setxattr(folder.c_str(), "user.zelmorvin.temp", name.data(), name.size(), 0), 0);
  };
  auto dead = spawn({.argv = {"true"}});
  ASSERT_TRUE(dead) << dead.error();
  const fs::path left = base_ / "tmp" / ("zelmorvin-skill-" + std::to_string(dead->pid()) + "-ab");
  dead->wait();
  const fs::path running =
      base_ / "tmp" / ("zelmorvin-skill-" + std::to_string(::getppid()) + "-cd");
  marked(left);
  fs::create_directories(left / "sub");
  write_file(left / "sub" / "skill.zip", "half");
  const fs::path named_alike =
      base_ / "tmp" / ("zelmorvin-skill-" + std::to_string(dead->pid()) + "-kl");
  write_file(named_alike / "notes.txt", "the user's");
  marked(running);
  // Killed with the program, a run is a zombie until whoever inherited it reaps it: it has
  // ended all the same.
  auto zombie = spawn({.argv = {"true"}});
  ASSERT_TRUE(zombie) << zombie.error();
  while (runtime::process_alive(static_cast<uint32_t>(zombie->pid()))) std::this_thread::yield();
  const fs::path left_by_zombie =
      base_ / "tmp" / ("zelmorvin-skill-" + std::to_string(zombie->pid()) + "-ef");
  marked(left_by_zombie);
  // A run's pid taken by another process afterwards: the folder names the run by its start too.
  const auto parent = static_cast<uint32_t>(::getppid());
  const uint64_t started = runtime::process_start_ticks(parent).value();
  const std::string named = "zelmorvin-skill-" + std::to_string(parent) + "-";
  const fs::path left_before_reuse = base_ / "tmp" / (named + std::to_string(started - 1) + "-gh");
  const fs::path running_as_named = base_ / "tmp" / (named + std::to_string(started) + "-ij");
  marked(left_before_reuse);
  fs::create_directories(left_before_reuse / "sub");
  marked(running_as_named);
  ASSERT_TRUE(call("zelmorvin_install_skill", {{"url", "owner/repo"}}));
  EXPECT_EQ(runs().size(), 2u);
  EXPECT_FALSE(fs::exists(left));
  EXPECT_FALSE(fs::exists(left_by_zombie));
  EXPECT_FALSE(fs::exists(left_before_reuse));
  EXPECT_TRUE(fs::exists(running));
  EXPECT_TRUE(fs::exists(running_as_named));
  EXPECT_EQ(read_file(named_alike / "notes.txt"), "the user's");
  zombie->wait();

  // A bad workspace is refused before anything is downloaded.
  answer = invoke("zelmorvin_install_skill",
                  {{"venvDir", venv().string()}, {"workspaceId", "../x"}, {"url", "owner/repo"}});
  ASSERT_FALSE(answer);
  EXPECT_TRUE(runs().empty());
}

}  // namespace
}  // namespace zv
