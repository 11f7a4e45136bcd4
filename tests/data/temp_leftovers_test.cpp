// Atomic writes, restores and downloads name and mark their temporary files one way and hold a
// lock on them while they write: what a killed writer left in a folder is removed by the next
// write, restore or download into that folder, and a live writer's file stays.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <functional>

#include "core/subprocess.hpp"
#include "support/free_port.hpp"
#include "support/http_test_server.hpp"
#include "support/invoke.hpp"
#include "support/temp_env.hpp"
#include "support/temp_writer.hpp"
#include "support/wait_until.hpp"

namespace zv {
namespace {

namespace fs = std::filesystem;

class TempLeftoversTest : public test::TempEnvTest {
 protected:
  fs::path ws() const { return root_ / "workspaces/w1"; }
  fs::path downloads() const { return home_ / "Downloads"; }

  // A backup that restores "notes/restored.md".
  fs::path backup_zip() const {
    const fs::path zip = base_ / "backup.zip";
    auto made = run_capture({.argv = {"python3", "-c", R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z:
    z.writestr("notes/restored.md", "restored")
)",
                                      zip.string()}});
    EXPECT_TRUE(made && made->status.success());
    return zip;
  }

  test::HttpTestServer server_;
};

TEST_F(TempLeftoversTest, TheNextWriterIntoTheFolderRemovesWhatKilledWritersLeft) {
  const fs::path zip = backup_zip();
  test::HeldPort silent;
  struct Case {
    std::string writer;
    fs::path folder;
    std::function<Result<Json>()> write;
  };
  const Case cases[] = {
      {"atomic write", ws() / "notes",
       [&] {
         return test::invoke(
             "workspace_write_file",
             {{"workspaceId", "w1"}, {"relativePath", "notes/written.md"}, {"content", "written"}});
       }},
      {"restore", ws() / "notes",
       [&] {
         return test::invoke(
             "import_workspace_backup",
             {{"workspaceId", "w1"}, {"zipPath", zip.string()}, {"apiPort", silent.port()}});
       }},
      {"download", downloads(),
       [&] {
         return test::invoke("download_file", {{"url", server_.url("/status?code=200&body=x")},
                                               {"filename", "x.txt"}});
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.writer);
    fs::create_directories(c.folder);
    test::TempWriter killed(c.folder);
    killed.kill();
    test::TempWriter live(c.folder);
    auto wrote = c.write();
    ASSERT_TRUE(wrote) << wrote.error();
    EXPECT_FALSE(fs::exists(killed.temp()));
    EXPECT_TRUE(fs::exists(live.temp()));
    live.kill();
  }
}

// A download killed while its body arrives leaves its temporary file of the common scheme; the
// next download into the folder removes it.
TEST_F(TempLeftoversTest, AKilledDownloadsFileGoesWithTheNextDownload) {
  fs::create_directories(downloads());
  Json endless{{"url", server_.url("/stream?endless=1&gated=1&piece=65536")},
               {"filename", "big.bin"}};
  auto child = spawn({.argv = {ZV_INVOKE_PATH, "download_file", endless.dump()},
                      .out = Stdio::null(),
                      .err = Stdio::null(),
                      .die_with_parent = true});
  ASSERT_TRUE(child) << child.error();
  // Killed once its body is being written (the stream then waits: nothing more is sent).
  auto written = [&] {
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(downloads())) {
      if (e.is_regular_file() && e.file_size() > 0) files.push_back(e.path());
    }
    return files;
  };
  test::wait_until([&] { return !written().empty(); });
  child->kill(SIGKILL);
  child->wait();
  auto left = written();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_TRUE(left.front().filename().string().starts_with(".zv-tmp-")) << left.front();

  auto next = test::invoke(
      "download_file", {{"url", server_.url("/status?code=200&body=x")}, {"filename", "x.txt"}});
  ASSERT_TRUE(next) << next.error();
  EXPECT_FALSE(fs::exists(left.front()));
  EXPECT_EQ(read_file(downloads() / "x.txt"), "x");
}

// A file is a leftover by our writers' mark, never by its name: a user's files named like the
// temporary files stay wherever a writer writes, whatever the name (".zv-restore-<pid>-<n>" and
// ".download-<n>.part" among them). What a writer leaves in place carries no mark.
TEST_F(TempLeftoversTest, UsersFilesNamedLikeTemporaryFilesStay) {
  auto ended = spawn({.argv = {"true"}});
  ASSERT_TRUE(ended) << ended.error();
  const std::string dead = std::to_string(ended->pid());
  ended->wait();
  const std::string live = std::to_string(::getppid());
  const fs::path zip = backup_zip();
  test::HeldPort silent;
  struct Writer {
    const char* name;
    fs::path folder;
    fs::path written;
    std::function<Result<Json>()> write;
  };
  const Writer writers[] = {
      {"atomic write", ws() / "notes", ws() / "notes/written.md",
       [&] {
         return test::invoke(
             "workspace_write_file",
             {{"workspaceId", "w1"}, {"relativePath", "notes/written.md"}, {"content", "written"}});
       }},
      {"state write", root_, root_ / "state.json",
       [&] {
         return test::invoke("set_auto_update", {{"enabled", false}});
       }},
      {"restore", ws() / "notes", ws() / "notes/restored.md",
       [&] {
         return test::invoke(
             "import_workspace_backup",
             {{"workspaceId", "w1"}, {"zipPath", zip.string()}, {"apiPort", silent.port()}});
       }},
      {"download", downloads(), downloads() / "x.txt",
       [&] {
         return test::invoke("download_file", {{"url", server_.url("/status?code=200&body=x")},
                                               {"filename", "x.txt"}});
       }},
  };
  const std::string names[] = {
      ".zv-tmp-" + dead + "-3",    ".zv-restore-" + dead + "-3",
      ".download-3.part",          ".download-4294967295.part",
      ".download-4294967296.part", ".download-03.part",
      ".download-draft.part",      ".download-.part",
      "report.tmp-" + dead + "-1", ".zv-restore-" + live + "-3",
      ".zv-restore-x-3",
  };
  for (const auto& w : writers) {
    SCOPED_TRACE(w.name);
    fs::create_directories(w.folder);
    for (const auto& name : names) write_file(w.folder / name, "the user's");
    auto wrote = w.write();
    ASSERT_TRUE(wrote) << wrote.error();
    for (const auto& name : names) {
      EXPECT_EQ(read_file(w.folder / name), "the user's") << name;
      fs::remove(w.folder / name);
    }
    char mark[64];
    EXPECT_LT(::getxattr(w.written.c_str(), "user.zelmorvin.temp", mark, sizeof mark), 0);
  }
}

}  // namespace
}  // namespace zv
