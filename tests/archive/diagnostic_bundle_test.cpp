/*
 * Tests export of the diagnostic zip bundle, which collects a workspace's logs and data files, the
 * application-wide logs and an optional system-info text. Each test builds files under the
 * temporary root, calls the export through the invoke helper and reads the archive back with the
 * zip helpers or a Python script. Together the tests pin the entry names and their order, the
 * age-ordered size caps on data folders, the cut of long logs to their tail, the default
 * destination, and a walk that follows no links to folders and leaves out the bundle itself.
 */
#include "data/diagnostic_bundle.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <regex>

#include "support/invoke.hpp"
#include "support/temp_env.hpp"
#include "zip_tools.hpp"

namespace zv::data {
namespace {

namespace fs = std::filesystem;

class DiagnosticBundleTest : public test::TempEnvTest {
 protected:
  // The workspace id "w1" passed to the export resolves to this folder.
  fs::path ws() { return root_ / "workspaces" / "w1"; }

  // A file of `size` bytes whose modification time is `age` seconds in the past.
  void aged_file(const fs::path& p, size_t size, int age) {
    write_file(p, std::string(size, 'd'));
    // Back-dating the modification time makes the age order of the capped folders fixed, whatever
    // the write order.
    auto t = fs::file_time_type::clock::now() - std::chrono::seconds(age);
    fs::last_write_time(p, t);
  }
};

TEST_F(DiagnosticBundleTest, LayoutCapsAndGlobalLogs) {
  write_file(ws() / "logs/serve.log", "serve");
  write_file(ws() / "logs/sub/deep.log", "deep");
  write_file(ws() / "logs/caf\xe9.log", "latin");  // a bundle is text: U+FFFD in its name
  ::mkfifo((ws() / "logs/fifo").c_str(), 0644);    // must not hang the bundle
  constexpr size_t MiB = 1024 * 1024;
  // The listing keeps new6 and old3 but not mid5: taken newest first, 6 + 5 = 11 MiB would pass
  // the folder's cap while 6 + 3 = 9 MiB fits.
  aged_file(ws() / "data/llm_debug/new6", 6 * MiB, 10);
  aged_file(ws() / "data/llm_debug/mid5", 5 * MiB, 20);
  aged_file(ws() / "data/llm_debug/old3", 3 * MiB, 30);
  // A file of exactly 1 MiB is kept, and one byte more (over) is left out.
  aged_file(ws() / "data/retrospects/exact", MiB, 5);
  aged_file(ws() / "data/failure_analysis/over", MiB + 1, 5);
  write_file(ws() / "data/runtime_state.json", "{}");
  write_file(ws() / "data/scheduler/tasks.json", "[]");
  write_file(root_ / "logs/frontend.log", "front");
  write_file(root_ / "logs/onboarding-2025-01-01.log", "o1");
  write_file(root_ / "logs/onboarding-x.log", "o2");
  // Only onboarding-*.log files join frontend.log as global logs; a .txt file and a bare
  // onboarding.log stay out.
  write_file(root_ / "logs/onboarding-notes.txt", "no");
  write_file(root_ / "logs/onboarding.log", "no");

  // The destination's parent folders do not exist yet and are created.
  fs::path dest = base_ / "new/dir/bundle.zip";
  auto r = test::invoke(
      "export_diagnostic_bundle",
      {{"workspaceId", "w1"}, {"systemInfoJson", " {raw} "}, {"destPath", dest.string()}});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, dest.string());
  Json listing = test::list_zip(dest);
  std::vector<std::string> names;
  for (auto& [name, _] : listing.items()) names.push_back(name);
  // The first three entries are the workspace logs, in no fixed order, so they are sorted before
  // comparing.
  std::vector<std::string> head(names.begin(), names.begin() + 3);
  std::sort(head.begin(), head.end());
  EXPECT_EQ(head, (std::vector<std::string>{"logs/caf\uFFFD.log", "logs/serve.log",
                                            "logs/sub/deep.log"}));
  std::vector<std::string> rest(names.begin() + 3, names.end());
  // The two onboarding logs sit just before the last entry, system-info.json, in no fixed order.
  std::vector<std::string> onboarding(rest.end() - 3, rest.end() - 1);
  std::sort(onboarding.begin(), onboarding.end());
  EXPECT_EQ(onboarding, (std::vector<std::string>{"global_logs/onboarding-2025-01-01.log",
                                                  "global_logs/onboarding-x.log"}));
  rest.erase(rest.end() - 3, rest.end() - 1);
  // The rest keep a fixed order, and scheduler/tasks.json is flattened to
  // state/scheduler_tasks.json.
  EXPECT_EQ(rest,
            (std::vector<std::string>{"llm_debug/new6", "llm_debug/old3", "retrospects/exact",
                                      "state/runtime_state.json", "state/scheduler_tasks.json",
                                      "global_logs/frontend.log", "system-info.json"}));
  // The system info is stored verbatim, surrounding blanks included, not parsed as JSON.
  EXPECT_EQ(listing["system-info.json"]["data"], " {raw} ");
  // Method 8 is deflate, so logs are compressed.
  EXPECT_EQ(listing["logs/serve.log"]["method"], 8);
}

// Of each log, the workspace's and the application's, only the last part goes in: at most
// 8 MiB, from the start of a line. A log may have grown to gigabytes. A short log and the other
// files are taken whole.
TEST_F(DiagnosticBundleTest, LogsAreCutToTheirLastPart) {
  constexpr uint64_t kMiB = 1 << 20;
  constexpr uint64_t kTail = 8 * kMiB;
  constexpr uint64_t kSize = 20 * kMiB;
  // Zeros that take no disk, a line starting 100 bytes after the cut, and a last line.
  auto long_log = [&](const fs::path& p) {
    fs::create_directories(p.parent_path());
    int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(kSize)), 0);
    const std::string first = "\nfirst line";
    const std::string last = "last line\n";
    // The newline lands 100 bytes into the last 8 MiB, so the cut starts just after it: 8 MiB -
    // 101 bytes, beginning "first line".
    ASSERT_EQ(::pwrite(fd, first.data(), first.size(), static_cast<off_t>(kSize - kTail + 100)),
              static_cast<ssize_t>(first.size()));
    ASSERT_EQ(::pwrite(fd, last.data(), last.size(), static_cast<off_t>(kSize - last.size())),
              static_cast<ssize_t>(last.size()));
    ::close(fd);
  };
  const std::pair<fs::path, std::string> logs[] = {
      {ws() / "logs/serve.log", "logs/serve.log"},
      {ws() / "logs/sub/old.log", "logs/sub/old.log"},
      {root_ / "logs/frontend.log", "global_logs/frontend.log"},
      {root_ / "logs/crash.log", "global_logs/crash.log"},
      {root_ / "logs/onboarding-x.log", "global_logs/onboarding-x.log"},
  };
  for (const auto& [path, _] : logs) long_log(path);
  write_file(ws() / "logs/short.log", "short\n");
  // A state file of the same 20 MiB is no log and must come whole.
  long_log(ws() / "data/runtime_state.json");

  fs::path dest = base_ / "bundle.zip";
  auto r = test::invoke("export_diagnostic_bundle",
                        {{"workspaceId", "w1"}, {"destPath", dest.string()}});
  ASSERT_TRUE(r) << r.error();
  // Each entry's size, start and end.
  Json entries = *parse_json(test::run_python(R"(
import json, sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
out = {}
for i in z.infolist():
    data = z.read(i)
    out[i.filename] = [len(data), data[:10].decode("latin-1"), data[-10:].decode("latin-1")]
print(json.dumps(out))
)",
                                              {dest.string()}));
  for (const auto& [_, name] : logs) {
    SCOPED_TRACE(name);
    EXPECT_EQ(entries[name], Json({kTail - 101, "first line", "last line\n"}));
  }
  EXPECT_EQ(entries["logs/short.log"], Json({6, "short\n", "short\n"}));
  EXPECT_EQ(entries["state/runtime_state.json"][0], kSize);
}

TEST_F(DiagnosticBundleTest, DownloadsDefaultAndOptionalSystemInfo) {
  fs::create_directories(ws());
  auto r =
      test::invoke("export_diagnostic_bundle", {{"workspaceId", "w1"}, {"systemInfoJson", ""}});
  ASSERT_TRUE(r) << r.error();
  std::string path = *r;
  EXPECT_TRUE(std::regex_match(
      path, std::regex(std::regex_replace((home_ / "Downloads").string(),
                                          std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
                       R"(/zelmorvin-diagnostic-\d+\.zip)")))
      << path;
  Json listing = test::list_zip(path);
  // The workspace is empty, so system-info.json is the only entry, and it holds the empty text.
  EXPECT_EQ(listing.size(), 1u);
  EXPECT_EQ(listing["system-info.json"]["data"], "");

  fs::path dest = base_ / "b.zip";
  auto without = test::invoke(
      "export_diagnostic_bundle",
      {{"workspaceId", "w1"}, {"systemInfoJson", nullptr}, {"destPath", dest.string()}});
  ASSERT_TRUE(without);
  // A null systemInfoJson leaves out the system-info entry, and the zip is empty.
  EXPECT_TRUE(test::list_zip(dest).empty());

  fs::create_directories(base_ / "folder");
  auto folder = test::invoke("export_diagnostic_bundle",
                             {{"workspaceId", "w1"}, {"destPath", (base_ / "folder").string()}});
  ASSERT_FALSE(folder);
  // Writing over a directory fails with errno 21, and the folder is left in place.
  EXPECT_EQ(folder.error(), "Failed to create zip file: Is a directory (os error 21)");
  EXPECT_TRUE(fs::is_directory(base_ / "folder"));
}

// The bundle walks the workspace's logs with the one walk of the backups: links to folders are
// not followed (a ladder of them stays linear, a link to the home folder brings none of it),
// and a bundle written into the logs over an older one is not stored inside itself.
TEST_F(DiagnosticBundleTest, LogsAreWalkedOnceWithoutLinksOutOrTheBundleItself) {
  write_file(ws() / "logs/serve.log", "serve");
  // Each of the 20 linked levels points twice to the next, so following the links would visit
  // about 2^20 paths instead of 21.
  for (int i = 0; i <= 20; ++i) {
    fs::path level = ws() / "logs/ladder" / std::to_string(i);
    write_file(level / "f.log", "l");
    if (i == 20) continue;
    fs::create_directory_symlink("../" + std::to_string(i + 1), level / "a");
    fs::create_directory_symlink("../" + std::to_string(i + 1), level / "b");
  }
  write_file(home_ / ".ssh/id_rsa", "secret");
  // Links to the home folder and to / must bring none of their contents.
  fs::create_directory_symlink(home_, ws() / "logs/home");
  fs::create_directories(ws() / "data");
  fs::create_directory_symlink("/", ws() / "data/traces");
  fs::path dest = ws() / "logs/bundle.zip";
  // The older bundle at the destination is replaced, and neither it nor the new one is listed.
  write_file(dest, "an older bundle");

  auto r = test::invoke("export_diagnostic_bundle",
                        {{"workspaceId", "w1"}, {"destPath", dest.string()}});
  ASSERT_TRUE(r) << r.error();
  std::vector<std::string> names = test::zip_names(dest);
  std::sort(names.begin(), names.end());
  std::vector<std::string> expected = {"logs/serve.log"};
  for (int i = 0; i <= 20; ++i) expected.push_back("logs/ladder/" + std::to_string(i) + "/f.log");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names, expected);
}

}  // namespace
}  // namespace zv::data
