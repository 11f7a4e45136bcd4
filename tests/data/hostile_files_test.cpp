// Hostile things planted where the program keeps its files (a FIFO, a link to a device or to
// somewhere else, an oversized file, an unreadable file, a NUL in a path, writers racing
// each other), driven through the real commands. A FIFO case that regressed would block its
// test until the test runner's time limit ends it; it can never stall other tests.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <thread>

#include "core/subprocess.hpp"
#include "support/free_port.hpp"
#include "support/invoke.hpp"
#include "support/temp_env.hpp"
#include "support/unprivileged.hpp"
#include "support/workspace_env.hpp"

namespace zv {
namespace {

namespace fs = std::filesystem;

// Builds on the workspace fixture (w1, reached through ws()). It creates each folder a case plants
// in and writes an outside file holding "keep", which every case checks was never written through
// a link.
class HostileFilesTest : public test::WorkspaceEnvTest {
 protected:
  void SetUp() override {
    WorkspaceEnvTest::SetUp();
    // A fatal failure in the base SetUp returns from it without stopping this override, so this
    // line stops before any folder is made.
    if (HasFatalFailure()) return;
    fs::create_directories(root_ / "logs");
    fs::create_directories(root_ / "run");
    fs::create_directories(home_ / "Downloads");
    fs::create_directories(home_ / ".zelmorvin");
    write_file(outside(), "keep");
  }

  fs::path outside() const { return base_ / "outside.txt"; }

  // Removing first lets mkfifo work whether or not a file was there. A failed ASSERT in this void
  // helper returns only from the helper.
  static void replace_with_fifo(const fs::path& p) {
    fs::remove(p);
    ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0);
  }
  // create_symlink fails when the path exists, hence the remove. The target need not exist.
  static void replace_with_link(const fs::path& p, const fs::path& target) {
    fs::remove(p);
    fs::create_symlink(target, p);
  }
  // Valid content, padded past the size cap of small managed files.
  static void replace_with_oversized(const fs::path& p, const std::string& content) {
    // 5 << 20 adds 5 MiB of spaces, past the 4 MiB in the expected error. The prefix keeps the
    // content otherwise readable, so only its size can cause the refusal.
    fs::remove(p);
    write_file(p, content + std::string(5 << 20, ' '));
  }
};

// One row of the first table. where maps root, home and base to the path to plant at. plant picks
// what goes there. payload builds the command's arguments from base.
struct Case {
  std::string name;
  std::function<fs::path(const fs::path& root, const fs::path& home, const fs::path& base)> where;
  // Fifo makes a named pipe, DevZero a link to /dev/zero, OutsideLink a link to outside(), and
  // Oversized a padded regular file.
  enum { Fifo, DevZero, OutsideLink, Oversized } plant;
  std::function<Json(const fs::path& base)> payload;
  const char* command;
  std::string error;  // empty: the command succeeds (it ignores the file)
};

// Each case plants one object at a path the program manages and runs one real command. The
// expected error names the file and the reason, which shows the command checked the file's type,
// link status or size instead of reading a FIFO or an endless device. Cases with an empty error
// expect the status command to succeed while ignoring the bad file.
TEST_F(HostileFilesTest, ManagedFilesRefuseSpecialFilesLinksAndOversizeWithoutBlocking) {
  using P = const fs::path&;
  // Returns a where-function for a path under root. It captures only the pointer rel, which points
  // to a string literal that outlives every lambda made from it.
  auto in_root = [](const char* rel) { return [rel](P root, P, P) { return root / rel; }; };
  auto env_of_w1 = in_root("workspaces/w1/.env");
  auto none = [](P) { return Json::object(); };
  auto env_edit = [](P) {
    return Json{{"workspaceId", "w1"}, {"entries", Json::array({{{"key", "A"}, {"value", "1"}}})}};
  };
  // Captures this to reach root_, because payload is given only base.
  auto onboarding_append = [this](P) {
    return Json{{"logPath", (root_ / "logs/onboarding-x.log").string()}, {"line", "l"}};
  };
  // Reason suffixes shared by the expected errors: each is appended to a prefix naming the file
  // and the action.
  const std::string fifo = "not a regular file (a FIFO)";
  const std::string link = "refusing to follow a symbolic link";
  const std::string big = "file too large (more than 4 MiB)";
  const Case cases[] = {
      {"state FIFO, reader", in_root("state.json"), Case::Fifo, none, "list_workspaces",
       "read state.json failed: " + fifo},
      {"state FIFO, writer", in_root("state.json"), Case::Fifo,
       [](P) {
         return Json{{"enabled", true}};
       },
       "set_auto_update", "read state.json failed: " + fifo},
      {"state link to /dev/zero", in_root("state.json"), Case::DevZero, none, "list_workspaces",
       "read state.json failed: " + link},
      {"state oversized", in_root("state.json"), Case::Oversized, none, "list_workspaces",
       "read state.json failed: " + big},
      {"root config FIFO, writer",
       [](P, P home, P) { return home / ".zelmorvin/root_config.json"; }, Case::Fifo,
       [](P) {
         return Json{{"path", nullptr}, {"migrate", false}};
       },
       "set_custom_root_dir", "read root_config.json failed: " + fifo},
      {"root config oversized, writer",
       [](P, P home, P) { return home / ".zelmorvin/root_config.json"; }, Case::Oversized,
       [](P) {
         return Json{{"path", nullptr}, {"migrate", false}};
       },
       "set_custom_root_dir", "read root_config.json failed: " + big},
      {".env FIFO, editor", env_of_w1, Case::Fifo, env_edit, "workspace_update_env",
       "read .env failed: " + fifo},
      {".env link to /dev/zero, editor", env_of_w1, Case::DevZero, env_edit, "workspace_update_env",
       "read .env failed: " + link},
      {".env link outside, editor", env_of_w1, Case::OutsideLink, env_edit, "workspace_update_env",
       "read .env failed: " + link},
      {".env oversized, editor", env_of_w1, Case::Oversized, env_edit, "workspace_update_env",
       "read .env failed: " + big},
      {".env link outside, backup", env_of_w1, Case::OutsideLink,
       [](P base) {
         return Json{{"workspaceId", "w1"}, {"destPath", (base / "b.env").string()}};
       },
       "export_env_backup", "Failed to copy .env: " + link},
      {".env FIFO, backup", env_of_w1, Case::Fifo,
       [](P base) {
         static test::HeldPort silent;  // a port nothing answers on
         return Json{{"workspaceId", "w1"}, {"destPath", (base / "b.env").string()}};
       },
       "export_env_backup", "Failed to copy .env: " + fifo},
      {".env link to /dev/zero, port reader", env_of_w1, Case::DevZero,
       [](P) {
         return Json{{"workspaceId", "w1"}};
       },
       "zelmorvin_service_status", ""},
      {"PID file FIFO", in_root("run/zelmorvin-w1.pid"), Case::Fifo,
       [](P) {
         return Json{{"workspaceId", "w1"}};
       },
       "zelmorvin_service_status", ""},
      {"PID file link to /dev/zero", in_root("run/zelmorvin-w1.pid"), Case::DevZero,
       [](P) {
         return Json{{"workspaceId", "w1"}};
       },
       "zelmorvin_service_status", ""},
      {"onboarding log FIFO, start", in_root("logs/onboarding-x.log"), Case::Fifo,
       [](P) {
         return Json{{"dateLabel", "x"}};
       },
       "start_onboarding_log", "open onboarding log failed: " + fifo},
      {"onboarding log link, start", in_root("logs/onboarding-x.log"), Case::OutsideLink,
       [](P) {
         return Json{{"dateLabel", "x"}};
       },
       "start_onboarding_log", "open onboarding log failed: " + link},
      {"onboarding log FIFO, append", in_root("logs/onboarding-x.log"), Case::Fifo,
       onboarding_append, "append_onboarding_log", "append onboarding log failed: " + fifo},
      {"frontend log FIFO", in_root("logs/frontend.log"), Case::Fifo,
       [](P) {
         return Json{{"lines", {"l"}}};
       },
       "append_frontend_log", "open frontend log failed: " + fifo},
      {"frontend log link", in_root("logs/frontend.log"), Case::OutsideLink,
       [](P) {
         return Json{{"lines", {"l"}}};
       },
       "append_frontend_log", "open frontend log failed: " + link},
      {"log export FIFO", [](P, P home, P) { return home / "Downloads/x.log"; }, Case::Fifo,
       [](P) {
         return Json{{"filename", "x.log"}, {"content", "c"}};
       },
       "save_log_export", "save log export failed: " + fifo},
      {"log export link", [](P, P home, P) { return home / "Downloads/x.log"; }, Case::OutsideLink,
       [](P) {
         return Json{{"filename", "x.log"}, {"content", "c"}};
       },
       "save_log_export", "save log export failed: " + link},
      {"backup archive FIFO", [](P, P, P base) { return base / "in.zip"; }, Case::Fifo,
       [](P base) {
         static test::HeldPort silent;  // a port nothing answers on
         // apiPort is the held port, where nothing answers. A command that got past opening the
         // archive would therefore reach no backend, while the expected error stops it at the
         // open.
         return Json{{"workspaceId", "w1"},
                     {"zipPath", (base / "in.zip").string()},
                     {"apiPort", silent.port()}};
       },
       "import_workspace_backup", "open zip: " + fifo},
      {"env backup destination FIFO", [](P, P, P base) { return base / "dest"; }, Case::Fifo,
       [](P base) {
         static test::HeldPort silent;  // a port nothing answers on
         return Json{{"workspaceId", "w1"}, {"destPath", (base / "dest").string()}};
       },
       "export_env_backup", "Failed to copy .env: " + fifo},
      {"diagnostic destination FIFO", [](P, P, P base) { return base / "dest"; }, Case::Fifo,
       [](P base) {
         static test::HeldPort silent;  // a port nothing answers on
         return Json{{"workspaceId", "w1"}, {"destPath", (base / "dest").string()}};
       },
       "export_diagnostic_bundle", "Failed to create zip file: " + fifo},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The path is computed from the fixture's folders each time, so cases only describe it.
    fs::path path = c.where(root_, home_, base_);
    // Read fresh before planting, so Oversized can pad the current .env text and the end of the
    // loop can restore it.
    std::string before = read_file(env_of_w1(root_, home_, base_));
    switch (c.plant) {
      case Case::Fifo:
        replace_with_fifo(path);
        break;
      case Case::DevZero:
        replace_with_link(path, "/dev/zero");
        break;
      case Case::OutsideLink:
        replace_with_link(path, outside());
        break;
      case Case::Oversized:
        // A padded .env keeps its own text; any other padded file is "{}" plus spaces.
        replace_with_oversized(path, path.filename() == ".env" ? before : "{}");
        break;
    }
    // test::invoke runs the command by name with the JSON payload, as the application would.
    auto answer = test::invoke(c.command, c.payload(base_));
    if (c.error.empty()) {
      // For the status cases success is the whole check, with the error printed if it fails.
      EXPECT_TRUE(answer) << answer.error();
    } else {
      ASSERT_FALSE(answer);
      EXPECT_EQ(answer.error(), c.error);
    }
    // Checked after every case, whichever plant was used, so no command wrote through a link to
    // the outside file.
    EXPECT_EQ(read_file(outside()), "keep");
    // Put back what the next case relies on.
    fs::remove(path);
    // The planted object is removed in every case. Only the .env is written back, because later
    // cases read it to get before, and the env_edit payloads need w1's file.
    if (path.filename() == ".env") write_file(path, before);
  }
}

// Files of the user's that commands read on the way (the XDG folder list) and the wrapper
// record: a FIFO there must not block, a device or a huge sparse file must not fill memory.
// Each command runs in zv-invoke under a 1 GiB address-space limit, so a read without a cap
// ends there instead of in the machine's memory.
TEST_F(HostileFilesTest, FilesReadOnTheWayNeitherBlockNorFillMemory) {
  // Lives under the test home's .config, so a planted file here is read only through the folder
  // lookup of the commands run below.
  fs::path user_dirs = home_ / ".config/user-dirs.dirs";
  fs::create_directories(user_dirs.parent_path());
  // answer is the exact standard output expected from the child. When it is empty, only the exit
  // status is checked.
  struct Case {
    std::string name;
    fs::path where;
    enum { Fifo, DevZero, Sparse } plant;
    const char* command;
    Json payload;
    std::string answer;
  };
  const std::string export_path = (home_ / "Downloads/x.log").string();
  // The log-export cases expect the file to land in Downloads under the test home even when the
  // folder list cannot be read. SetUp created that folder.
  const Case cases[] = {
      {"user-dirs FIFO, log export",
       user_dirs,
       Case::Fifo,
       "save_log_export",
       {{"filename", "x.log"}, {"content", "c"}},
       Json(export_path).dump()},
      {"user-dirs link to /dev/zero, log export",
       user_dirs,
       Case::DevZero,
       "save_log_export",
       {{"filename", "x.log"}, {"content", "c"}},
       Json(export_path).dump()},
      {"user-dirs of 4 GiB, log export",
       user_dirs,
       Case::Sparse,
       "save_log_export",
       {{"filename", "x.log"}, {"content", "c"}},
       Json(export_path).dump()},
      {"cli.json of 4 GiB, status", root_ / "cli.json", Case::Sparse, "get_cli_status", {}, ""},
      {"PID file of 4 GiB, environment check",
       root_ / "run/zelmorvin-w1.pid",
       Case::Sparse,
       "check_environment",
       {},
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    switch (c.plant) {
      case Case::Fifo:
        replace_with_fifo(c.where);
        break;
      case Case::DevZero:
        replace_with_link(c.where, "/dev/zero");
        break;
      case Case::Sparse:
        // An empty file grown to 4 GiB (4ull << 30) reports that size while holding no data. A
        // read without a cap would need more than the 1 GiB limit allows.
        write_file(c.where, "");
        fs::resize_file(c.where, 4ull << 30);
        break;
    }
    // prlimit sets the child's address space to 1073741824 bytes (2^30, the 1 GiB in the comment
    // above the test). An uncapped read then fails the child process, not the machine.
    auto ran = run_capture(
        {.argv = {"prlimit", "--as=1073741824", ZV_INVOKE_PATH, c.command, c.payload.dump()}});
    ASSERT_TRUE(ran) << ran.error();
    // Success is expected in every case: the command must go past the bad file, not fail on it.
    EXPECT_TRUE(ran->status.success()) << ran->status.describe() << ": " << ran->err;
    if (!c.answer.empty()) {
      // The child prints its JSON answer followed by one newline.
      EXPECT_EQ(ran->out, c.answer + "\n");
    }
    // Clears the plant so the next case starts from nothing at its path.
    fs::remove(c.where);
  }
}

// A workspace folder that is a symbolic link is refused for a write, a read and a create, all with
// the same message naming the link. Nothing is written at the target: neither a.txt nor a
// scaffolded .env.
TEST_F(HostileFilesTest, WorkspaceFolderThatIsALinkIsRefused) {
  fs::create_directories(base_ / "elsewhere");
  write_file(base_ / "elsewhere/secret.txt", "s");
  fs::create_symlink(base_ / "elsewhere", root_ / "workspaces/w2");
  auto wrote = test::invoke("workspace_write_file",
                            {{"workspaceId", "w2"}, {"relativePath", "a.txt"}, {"content", "x"}});
  ASSERT_FALSE(wrote);
  EXPECT_EQ(wrote.error(),
            "workspace folder is a symbolic link: " + (root_ / "workspaces/w2").string());
  EXPECT_FALSE(fs::exists(base_ / "elsewhere/a.txt"));
  auto read =
      test::invoke("workspace_read_file", {{"workspaceId", "w2"}, {"relativePath", "secret.txt"}});
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error(), wrote.error());
  // Nor is a workspace made or scaffolded there.
  auto made =
      test::invoke("create_workspace", {{"id", "w2"}, {"name", "W2"}, {"setCurrent", false}});
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error(), wrote.error());
  EXPECT_FALSE(fs::exists(base_ / "elsewhere/.env"));
}

// The service log and the PID files are read without following a link, at the file or at a
// folder on the way, wherever it points: a planted link neither shows an outside file's text
// nor makes an outside record count.
TEST_F(HostileFilesTest, LinksInPlaceOfTheServiceLogOrThePidFilesAreNotFollowed) {
  // The link targets live outside the root, under base.
  const fs::path elsewhere = base_ / "elsewhere";
  write_file(elsewhere / "zelmorvin-serve.log", "SECRET LOG");
  // The record names this test's own process. If the link were followed, the record would point to
  // a live process and show up in runningProcesses.
  write_file(elsewhere / "zelmorvin-w1.pid", R"({"pid": )" + std::to_string(::getpid()) + "}");
  struct Case {
    std::string name;
    fs::path link;
    fs::path target;
    const char* command;
    Json payload;
    std::function<void(const Result<Json>&)> expect;
  };
  // The service log through a link must be refused with a fixed message, not shown.
  auto log_refused = [](const Result<Json>& r) {
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "open log failed: refusing to follow a symbolic link");
  };
  // A PID record reached through a link must not count, so the list comes back empty.
  auto none_running = [](const Result<Json>& r) {
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ((*r)["runningProcesses"], Json::array());
  };
  const Json log_of_w1{{"workspaceId", "w1"}};
  // Each case links either the file itself or a folder on its path, to show that the check covers
  // the whole path.
  const Case cases[] = {
      {"the log", ws() / "logs/zelmorvin-serve.log", elsewhere / "zelmorvin-serve.log",
       "zelmorvin_service_log", log_of_w1, log_refused},
      {"the log folder", ws() / "logs", elsewhere, "zelmorvin_service_log", log_of_w1, log_refused},
      {"a PID file", root_ / "run/zelmorvin-w1.pid", elsewhere / "zelmorvin-w1.pid",
       "check_environment", Json::object(), none_running},
      {"the run folder", root_ / "run", elsewhere, "check_environment", Json::object(),
       none_running},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // remove_all clears a file or a whole folder (ws()/logs, root/run) before the link goes in.
    // The parent is recreated in case it was never made.
    fs::remove_all(c.link);
    fs::create_directories(c.link.parent_path());
    fs::create_symlink(c.target, c.link);
    c.expect(test::invoke(c.command, c.payload));
    // fs::remove on a symbolic link removes the link, not the target, so the outside files stay
    // for the next case.
    fs::remove(c.link);
  }
}

// Each path carries a NUL past which a shorter path would remain. The explicit lengths keep the
// NUL and the bytes after it in the string. Every command must refuse with the NUL message, and
// the three checks below show that no shortened path was created.
TEST_F(HostileFilesTest, NulInAPathArgumentIsRefusedBeforeAnythingIsTouched) {
  const std::pair<const char*, Json> calls[] = {
      {"workspace_read_file", {{"workspaceId", "w1"}, {"relativePath", std::string(".env\0x", 6)}}},
      {"workspace_write_file",
       {{"workspaceId", "w1"}, {"relativePath", std::string("a\0b", 3)}, {"content", "x"}}},
      {"save_log_export", {{"filename", std::string("a\0b.log", 7)}, {"content", "x"}}},
      {"export_env_backup",
       {{"workspaceId", "w1"}, {"destPath", (base_ / std::string("a\0b", 3)).string()}}},
      {"read_file_base64", {{"path", (ws() / std::string(".env\0x", 6)).string()}}},
  };
  for (const auto& [command, payload] : calls) {
    auto answer = test::invoke(command, payload);
    ASSERT_FALSE(answer) << command;
    EXPECT_NE(answer.error().find("a path must not contain a NUL character"), std::string::npos)
        << answer.error();
  }
  // These are where the shortened paths from the workspace write, the log export and the env
  // backup would have landed.
  EXPECT_FALSE(fs::exists(ws() / "a"));
  EXPECT_FALSE(fs::exists(home_ / "Downloads/a"));
  EXPECT_FALSE(fs::exists(base_ / "a"));
}

// The system ends a text at a NUL wherever it becomes a file's line, a URL or a program's
// argument: such a text is refused, not cut short. And a line break in a text that is logged
// stays inside its one log line.
TEST_F(HostileFilesTest, NulIsRefusedAndLineBreaksStayInsideTheirLogLine) {
  // Kept to show that a refused edit writes nothing.
  const std::string env_before = read_file(ws() / ".env");
  fs::path opened = base_ / "opened";
  // A script that records its first argument in opened. The variable points the URL opener at it,
  // so a URL that got through would leave that file behind.
  write_file(base_ / "opener", "#!/bin/sh\necho \"$1\" > " + opened.string() + "\n");
  fs::permissions(base_ / "opener", fs::perms(0755));
  test::EnvVar opener("ZELMORVIN_OPENER", (base_ / "opener").string());
  const std::pair<const char*, Json> calls[] = {
      {"workspace_update_env",
       {{"workspaceId", "w1"},
        {"entries", Json::array({{{"key", "A"}, {"value", std::string("1\0EVIL", 6)}}})}}},
      {"open_external_url", {{"url", std::string("https://example.com/\0x", 22)}}},
      {"http_get_json", {{"url", std::string("http://127.0.0.1:1/\0x", 21)}}},
  };
  // Same order as calls. The URL errors come from argument parsing, before any request is made or
  // program is run.
  const std::string errors[] = {
      "invalid .env value for A: NUL characters are not allowed",
      "invalid args `url` for command `open_external_url`: invalid value: a URL must not contain "
      "a NUL character",
      "invalid args `url` for command `http_get_json`: invalid value: a URL must not contain a "
      "NUL character",
  };
  for (size_t i = 0; i < std::size(calls); ++i) {
    auto answer = test::invoke(calls[i].first, calls[i].second);
    ASSERT_FALSE(answer) << calls[i].first;
    EXPECT_EQ(answer.error(), errors[i]);
  }
  // The refused edit left the .env as it was, and the opener never ran.
  EXPECT_EQ(read_file(ws() / ".env"), env_before);
  EXPECT_FALSE(fs::exists(opened));

  // Removed so the count below sees only this start's record.
  fs::remove(root_ / "logs/autostart.log");
  auto started = test::invoke("zelmorvin_service_start",
                              {{"venvDir", "/v\n[1] forged line\r\x1b[2J"}, {"workspaceId", "w1"}});
  ASSERT_FALSE(started);
  std::string log = read_file(root_ / "logs/autostart.log");
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
  EXPECT_TRUE(log.ends_with("venv=/v\\n[1] forged line\\r\\x1b[2J\n")) << log;
}

// A backup aimed at a folder fails and leaves the folder's 0755 mode. A backup over an existing
// 0644 file succeeds and leaves that file at 0600.
TEST_F(HostileFilesTest, EnvBackupChangesTheModeOfNothingButTheCopyItWrote) {
  fs::create_directories(base_ / "dir");
  fs::permissions(base_ / "dir", fs::perms(0755));
  auto into_dir = test::invoke("export_env_backup",
                               {{"workspaceId", "w1"}, {"destPath", (base_ / "dir").string()}});
  ASSERT_FALSE(into_dir);
  EXPECT_EQ(fs::status(base_ / "dir").permissions(), fs::perms(0755));

  write_file(base_ / "old.env", "old");
  fs::permissions(base_ / "old.env", fs::perms(0644));
  auto over_file = test::invoke(
      "export_env_backup", {{"workspaceId", "w1"}, {"destPath", (base_ / "old.env").string()}});
  ASSERT_TRUE(over_file) << over_file.error();
  EXPECT_EQ(fs::status(base_ / "old.env").permissions(), fs::perms(0600));
}

// Each write starts from a 0644 .env, so a 0600 result shows the command itself set the mode.
TEST_F(HostileFilesTest, EveryEnvWriteLeavesItOwnerOnly) {
  const std::pair<const char*, Json> writes[] = {
      {"workspace_update_env",
       {{"workspaceId", "w1"}, {"entries", Json::array({{{"key", "A"}, {"value", "1"}}})}}},
      {"workspace_write_file",
       {{"workspaceId", "w1"}, {"relativePath", ".env"}, {"content", "B=2\n"}}},
  };
  for (const auto& [command, payload] : writes) {
    fs::permissions(ws() / ".env", fs::perms(0644));
    auto answer = test::invoke(command, payload);
    ASSERT_TRUE(answer) << command << ": " << answer.error();
    EXPECT_EQ(fs::status(ws() / ".env").permissions(), fs::perms(0600)) << command;
  }
}

using test::invoke_unprivileged;

// give_to_unprivileged_user hands base_ to a non-root user, so mode 0 actually blocks the read;
// root would not be stopped by permission bits. Each writer must fail on its read with the OS
// error text on standard error. After the modes are restored, both files must hold their old text.
TEST_F(HostileFilesTest, AnUnreadableFileFailsItsWriterAndStaysAsItIs) {
  ASSERT_TRUE(test::give_to_unprivileged_user(base_));
  const std::string state = read_file(root_ / "state.json");
  const std::string env = read_file(ws() / ".env");
  ASSERT_EQ(::chmod((root_ / "state.json").c_str(), 0), 0);
  ASSERT_EQ(::chmod((ws() / ".env").c_str(), 0), 0);

  // invoke_unprivileged returns the run's outcome. Success means the child ran; the command's own
  // result is in status and err.
  auto flag = test::invoke_unprivileged("set_auto_update", {{"enabled", false}});
  ASSERT_TRUE(flag) << flag.error();
  EXPECT_FALSE(flag->status.success());
  EXPECT_EQ(flag->err, "read state.json failed: Permission denied (os error 13)\n");
  auto edit = test::invoke_unprivileged(
      "workspace_update_env",
      {{"workspaceId", "w1"}, {"entries", Json::array({{{"key", "A"}, {"value", "1"}}})}});
  ASSERT_TRUE(edit) << edit.error();
  EXPECT_FALSE(edit->status.success());
  EXPECT_EQ(edit->err, "read .env failed: Permission denied (os error 13)\n");

  ASSERT_EQ(::chmod((root_ / "state.json").c_str(), 0600), 0);
  ASSERT_EQ(::chmod((ws() / ".env").c_str(), 0600), 0);
  EXPECT_EQ(read_file(root_ / "state.json"), state);
  EXPECT_EQ(read_file(ws() / ".env"), env);
}

// Separate processes, as the application, the command-line wrappers and scripts are.
void run_concurrently(int n, const std::function<std::vector<std::string>(int)>& argv_of) {
  std::vector<std::thread> threads;
  for (int i = 0; i < n; ++i) {
    threads.emplace_back([&, i] {
      auto done = run_capture({.argv = argv_of(i)});
      EXPECT_TRUE(done && done->status.success()) << (done ? done->err : done.error());
    });
  }
  for (auto& t : threads) t.join();
}

// Twenty separate processes each create a workspace, and the list must hold 21 (the fixture's w1
// plus twenty). Twenty more each add one key to w1's .env, and every key must be present, so no
// writer overwrote another's update.
TEST_F(HostileFilesTest, ConcurrentWritersLoseNoUpdate) {
  constexpr int kWriters = 20;
  run_concurrently(kWriters, [](int i) -> std::vector<std::string> {
    Json payload{{"id", "c" + std::to_string(i)}, {"name", "C"}, {"setCurrent", false}};
    return {ZV_INVOKE_PATH, "create_workspace", payload.dump()};
  });
  auto listed = test::invoke("list_workspaces");
  ASSERT_TRUE(listed) << listed.error();
  EXPECT_EQ(listed->size(), static_cast<size_t>(kWriters + 1));

  run_concurrently(kWriters, [](int i) -> std::vector<std::string> {
    Json payload{{"workspaceId", "w1"},
                 {"entries", Json::array({{{"key", "K" + std::to_string(i)}, {"value", "v"}}})}};
    return {ZV_INVOKE_PATH, "workspace_update_env", payload.dump()};
  });
  std::string env = read_file(ws() / ".env");
  for (int i = 0; i < kWriters; ++i) {
    // A leading "\n" is needed for a whole-key match, because K1 would otherwise also match inside
    // K10 to K19.
    EXPECT_NE(env.find("\nK" + std::to_string(i) + "=v\n"), std::string::npos) << i;
  }
}

}  // namespace
}  // namespace zv
