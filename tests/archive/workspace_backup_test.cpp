/*
 * Tests the workspace backup commands. Export walks a workspace, keeps files by rule group and
 * writes a zip whose last entry is a manifest. Import restores such a zip into the workspace. When
 * a backend answers on the given API port, both commands send the request to it and do no local
 * work. Each TEST_F builds its trees under the root_, base_ and home_ folders of a fresh
 * TempEnvTest. Commands are called through test::invoke with JSON arguments, as the page sends
 * them, or directly through the native functions with limits such as max_entries and free_bytes.
 * The silent_ port keeps the work local; FakeWorkspaceApi stands in for the backend where that
 * path is tested.
 */
#include "data/workspace_backup.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <random>
#include <regex>

#include "data/backup_selection.hpp"
#include "data/tree_walk.hpp"
#include "support/file_size_limit.hpp"
#include "support/free_port.hpp"
#include "support/http_test_server.hpp"
#include "support/invoke.hpp"
#include "support/temp_env.hpp"
#include "zip_tools.hpp"

namespace zv::data {
namespace {

namespace fs = std::filesystem;

class WorkspaceBackupTest : public test::TempEnvTest {
 protected:
  // The folder for workspace id w1. Tests create it by writing files into it, and LocalErrors
  // relies on it not existing yet.
  fs::path ws() { return root_ / "workspaces" / "w1"; }

  // Goes through the full command, so argument parsing, id checking and the choice between backend
  // and local work are all exercised. The port decides which path runs.
  Result<Json> export_cmd(const fs::path& out, bool userdata, bool media, uint16_t port) {
    return test::invoke("export_workspace_backup", {{"workspaceId", "w1"},
                                                    {"outputDir", out.string()},
                                                    {"includeUserdata", userdata},
                                                    {"includeMedia", media},
                                                    {"apiPort", port}});
  }
  // Import counterpart of export_cmd: the same command path, with only the zip to restore and the
  // port to try.
  Result<Json> import_cmd(const fs::path& zip, uint16_t port) {
    return test::invoke("import_workspace_backup",
                        {{"workspaceId", "w1"}, {"zipPath", zip.string()}, {"apiPort", port}});
  }

  // The export's folder, opened as the command opens it.
  static Destination opened(const fs::path& out) {
    // Opens the folder the same way the command opens its outputDir, so native calls get the same
    // kind of destination. An open failure is reported without stopping the test.
    auto dest = Destination::folder(out.string(), "outputDir");
    EXPECT_TRUE(dest) << dest.error();
    return std::move(dest).value();
  }

  test::HeldPort silent_;  // a port nothing answers on
};

// Each path is checked under three selections of {userdata, media}: neither, userdata only, media
// only. Excluded trees such as logs, data/temp and top-level node_modules stay out everywhere.
// .env, identity and skills files stay in every selection, even skills/foo/node_modules.
// data/agent.db and data/memory need userdata, and data/media needs media. identityx/a shows that
// a kept name must match a whole path component.
TEST(BackupSelection, RuleGroupsInOrder) {
  struct Case {
    const char* path;
    bool plain, userdata, media;
  };
  const Case cases[] = {
      {".env", true, true, true},
      {"logs/a.log", false, false, false},
      {"data/temp/x", false, false, false},
      {"identity/SOUL.md", true, true, true},
      {"identity/runtime/agent.core.md", false, false, false},
      {"data/mcp/servers.json", true, true, true},
      {"data/mcp_servers.json", false, false, false},
      {"data/agent.db", false, true, false},
      {"data/agent.db-wal", false, false, false},
      {"data/memory/m.json", false, true, false},
      {"data/media/p.png", false, false, true},
      {"skills/foo/node_modules/x.js", true, true, true},
      {"node_modules/x.js", false, false, false},
      {"package.json", false, false, false},
      {"data/backend.heartbeat", false, false, false},
      {"data/skills.json", true, true, true},
      {"identityx/a", false, false, false},
  };
  for (const auto& c : cases) {
    // Names the failing path in any mismatch below.
    SCOPED_TRACE(c.path);
    EXPECT_EQ(is_backed_up(c.path, {false, false}), c.plain);
    EXPECT_EQ(is_backed_up(c.path, {true, false}), c.userdata);
    EXPECT_EQ(is_backed_up(c.path, {false, true}), c.media);
  }
}

// Exports with userdata but not media, checks the archive and its manifest, wipes the workspace,
// then imports and checks what comes back. Of the six files, logs and data/temp are excluded and
// the png needs media, so 3 files plus the manifest remain.
TEST_F(WorkspaceBackupTest, LocalExportThenRestoreRoundTrip) {
  write_file(ws() / ".env", "API_PORT=18900\n");
  write_file(ws() / "logs/a.log", "log");
  write_file(ws() / "data/temp/x", "temp");
  write_file(ws() / "identity/SOUL.md", "soul");
  write_file(ws() / "data/agent.db", "db");
  write_file(ws() / "data/media/p.png", "png");
  ::mkfifo((ws() / "identity/pipe").c_str(), 0644);  // must not hang the walk
  // A link from identity back to itself. The walk must not recurse through it, and the archive
  // below holds no identity/loop entries.
  fs::create_directory_symlink(ws() / "identity", ws() / "identity/loop");

  fs::path out = base_ / "out";
  auto result = export_cmd(out, true, false, silent_.port());
  ASSERT_TRUE(result) << result.error();
  std::string filename = (*result)["filename"];
  // The name is the workspace id followed by 8 and 6 digits, the same %Y%m%d_%H%M%S pattern that
  // ArchiveIsNeverPartOfItself builds.
  EXPECT_TRUE(std::regex_match(filename, std::regex(R"(zelmorvin-backup-w1-\d{8}_\d{6}\.zip)")));
  EXPECT_EQ((*result)["path"], (out / filename).string());
  // The reported size matches the file on disk, so it is taken after the archive is complete.
  EXPECT_EQ((*result)["size_bytes"], fs::file_size(out / filename));
  EXPECT_EQ((*result)["status"], "ok");
  EXPECT_EQ(result->begin().key(), "filename");

  Json listing = test::list_zip(out / filename);
  std::vector<std::string> names = test::zip_names(out / filename);
  ASSERT_FALSE(names.empty());
  // Checked before sorting: the manifest is the archive's last entry.
  EXPECT_EQ(names.back(), "manifest.json");
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".env", "data/agent.db", "identity/SOUL.md",
                                             "manifest.json"}));
  auto manifest = parse_json(listing["manifest.json"]["data"].get<std::string>());
  ASSERT_TRUE(manifest);
  // The manifest counts only the 3 data files, not itself.
  EXPECT_EQ((*manifest)["file_count"], 3);
  EXPECT_EQ((*manifest)["format_version"], 1);
  EXPECT_EQ((*manifest)["include_userdata"], true);
  EXPECT_EQ((*manifest)["include_media"], false);
  EXPECT_EQ((*manifest)["workspace_id"], "w1");
  EXPECT_EQ(manifest->begin().key(), "created_at");

  // Removes the whole workspace, so the import has to recreate every folder it writes into.
  fs::remove_all(ws());
  auto restored = import_cmd(out / filename, silent_.port());
  ASSERT_TRUE(restored) << restored.error();
  // The manifest is not restored and not counted, so 4 entries give restored_count 3.
  EXPECT_EQ(*restored, (Json{{"restored_count", 3}, {"status", "ok"}}));
  EXPECT_EQ(read_file(ws() / ".env"), "API_PORT=18900\n");
  EXPECT_EQ(read_file(ws() / "identity/SOUL.md"), "soul");
  EXPECT_FALSE(fs::exists(ws() / "manifest.json"));
  // The restored .env holds secrets: readable by the owner only, like one the editor creates.
  auto others = fs::perms::group_all | fs::perms::others_all;
  EXPECT_EQ(fs::status(ws() / ".env").permissions() & others, fs::perms::none);
  // SOUL.md keeps group read, so the owner-only mode applies to .env alone and not to every
  // restored file.
  EXPECT_NE(fs::status(ws() / "identity/SOUL.md").permissions() & fs::perms::group_read,
            fs::perms::none);
}

TEST_F(WorkspaceBackupTest, LocalErrors) {
  // The workspace was never created, and the silent port keeps the work local, so the local check
  // reports it.
  auto missing_ws = export_cmd(base_ / "out", false, false, silent_.port());
  ASSERT_FALSE(missing_ws);
  EXPECT_EQ(missing_ws.error(), "Workspace directory not found");

  auto missing_zip = import_cmd(base_ / "none.zip", silent_.port());
  ASSERT_FALSE(missing_zip);
  EXPECT_EQ(missing_zip.error(), "Backup file not found");

  write_file(base_ / "plain.txt", "not an archive");
  auto not_zip = import_cmd(base_ / "plain.txt", silent_.port());
  ASSERT_FALSE(not_zip);
  // A file that is not a zip fails with the reader's message after a "read zip: " prefix.
  EXPECT_TRUE(not_zip.error().starts_with("read zip: ")) << not_zip.error();

  // An id with a path step is refused. Only the failure is checked, not its wording.
  auto bad_id = test::invoke("export_workspace_backup", {{"workspaceId", "../x"},
                                                         {"outputDir", base_.string()},
                                                         {"includeUserdata", false},
                                                         {"includeMedia", false},
                                                         {"apiPort", silent_.port()}});
  EXPECT_FALSE(bad_id);
}

// The archive and its manifest carry the checked (trimmed) id, not the one the page sent.
TEST_F(WorkspaceBackupTest, ArchiveIsNamedByTheCheckedId) {
  write_file(ws() / ".env", "A=1\n");
  fs::path out = base_ / "out";
  // Space and tab around the id are trimmed before it is used in names.
  auto result = test::invoke("export_workspace_backup", {{"workspaceId", " w1\t"},
                                                         {"outputDir", out.string()},
                                                         {"includeUserdata", false},
                                                         {"includeMedia", false},
                                                         {"apiPort", silent_.port()}});
  ASSERT_TRUE(result) << result.error();
  std::string filename = (*result)["filename"];
  EXPECT_TRUE(filename.starts_with("zelmorvin-backup-w1-")) << filename;
  Json listing = test::list_zip(out / filename);
  auto manifest = parse_json(listing["manifest.json"]["data"].get<std::string>());
  ASSERT_TRUE(manifest);
  EXPECT_EQ((*manifest)["workspace_id"], "w1");
}

// A folder is walked once, under its real name: a link to a folder inside the workspace names
// a folder the walk reaches anyway, and a link that leads out is not followed. A link to a
// file inside the workspace is stored under its own name, one leading out is not.
TEST_F(WorkspaceBackupTest, FoldersAreWalkedOnceUnderTheirRealNames) {
  write_file(ws() / "skills/s1/SKILL.md", "skill");
  // b1 sorts before skills, so a walk that followed links would meet the skill file first under
  // b1. The result shows it under skills alone.
  fs::create_directory_symlink(ws() / "skills", ws() / "b1");        // listed before skills
  fs::create_directory_symlink(ws() / "skills", ws() / "identity");  // a kept name, yet a link
  // up points from s1 to skills, its own ancestor, so following it would loop.
  fs::create_directory_symlink("..", ws() / "skills/s1/up");         // a real loop
  write_file(ws() / "venv/lib/site.py", "py");
  fs::create_directory_symlink("lib", ws() / "venv/lib64");  // as every Python venv has it
  write_file(home_ / ".ssh/id_rsa", "secret");
  // The links to home_ and to / lead out of the workspace and are not followed, so home_'s .ssh
  // key is never reached, nor is the key link at 189.
  fs::create_directory_symlink(home_, ws() / "skills/home");
  fs::create_directory_symlink("/", ws() / "skills/everything");
  fs::create_symlink(home_ / ".ssh/id_rsa", ws() / "skills/key");
  // A relative link to a file inside the workspace: it is kept, under its own name alias.md.
  fs::create_symlink("s1/SKILL.md", ws() / "skills/alias.md");

  std::vector<std::string> walked;
  // The walk applies no backup selection. It returns paths under ws(), made relative here for
  // comparison.
  auto files = collect_regular_files(ws());
  ASSERT_TRUE(files) << files.error();
  for (const fs::path& file : *files) walked.push_back(file.lexically_relative(ws()).string());
  std::sort(walked.begin(), walked.end());
  // venv/lib/site.py is walked once, not again through lib64. The archive below drops it because
  // venv is an excluded tree.
  EXPECT_EQ(walked, (std::vector<std::string>{"skills/alias.md", "skills/s1/SKILL.md",
                                              "venv/lib/site.py"}));

  fs::path out = base_ / "out";
  auto result = export_cmd(out, false, false, silent_.port());
  ASSERT_TRUE(result) << result.error();
  std::vector<std::string> names = test::zip_names(out / (*result)["filename"].get<std::string>());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names,
            (std::vector<std::string>{"manifest.json", "skills/alias.md", "skills/s1/SKILL.md"}));
}

// Levels each holding two links to the next one cost 2^n walks when links are followed.
TEST_F(WorkspaceBackupTest, LinkLadderIsWalkedOncePerFolder) {
  constexpr int kLevels = 20;
  // The ladder is built twice. The copy under data/temp, an excluded tree, must not be walked by
  // the export either.
  for (const char* base : {"skills/ladder", "data/temp/ladder"}) {
    for (int i = 0; i <= kLevels; ++i) {
      fs::path level = ws() / base / std::to_string(i);
      write_file(level / "f.txt", std::to_string(i));
      if (i == kLevels) continue;
      // Both links name the next level relative to the current one. Following them would give 2^20
      // paths to the last level.
      fs::create_directory_symlink("../" + std::to_string(i + 1), level / "a");
      fs::create_directory_symlink("../" + std::to_string(i + 1), level / "b");
    }
  }
  auto walked = walk_tree(ws() / "skills");
  ASSERT_TRUE(walked) << walked.error();
  // skills, ladder, and per level: the folder, its file and its two links.
  EXPECT_EQ(walked->size(), 2u + (kLevels + 1) * 2 + kLevels * 2);

  fs::path out = base_ / "out";
  // max_entries 200 is far below the paths a followed ladder would give, so success shows each
  // folder was walked once.
  auto result = export_workspace_backup_native("w1", ws(), opened(out), {}, {.max_entries = 200});
  ASSERT_TRUE(result) << result.error();
  std::vector<std::string> names = test::zip_names(out / (*result)["filename"].get<std::string>());
  // 21 level files plus the manifest gives 22.
  EXPECT_EQ(names.size(), kLevels + 2u);  // each level's file once, and the manifest
  EXPECT_EQ(std::count(names.begin(), names.end(), "skills/ladder/7/f.txt"), 1);
}

// Excluded trees (and every folder that cannot hold a kept file) are not walked at all, so
// their size counts against no budget; a tree past the budget fails the export cleanly.
TEST_F(WorkspaceBackupTest, ExcludedTreesAreNotWalkedAndTheBudgetIsKept) {
  // 400 files sit in excluded trees, eight times the budget of 50 used below.
  for (const char* tree : {"data/temp", "node_modules", "venv", "logs"}) {
    for (int i = 0; i < 100; ++i) write_file(ws() / tree / ("f" + std::to_string(i)), "x");
  }
  // A link to / inside an excluded tree; it is never reached because that tree is not entered.
  fs::create_directory_symlink("/", ws() / "data/temp/root");
  write_file(ws() / "identity/SOUL.md", "soul");
  fs::path out = base_ / "out";
  // Succeeds with a budget of 50 although the excluded trees hold 400 files, so they count against
  // nothing.
  auto kept = export_workspace_backup_native("w1", ws(), opened(out), {}, {.max_entries = 50});
  ASSERT_TRUE(kept) << kept.error();
  EXPECT_EQ((*kept)["status"], "ok");

  fs::remove_all(out);
  // 100 files in skills, a kept tree, now exceed the budget of 50.
  for (int i = 0; i < 100; ++i) write_file(ws() / "skills" / ("s" + std::to_string(i)), "x");
  auto over = export_workspace_backup_native("w1", ws(), opened(out), {}, {.max_entries = 50});
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(), "too many files below " + ws().string() + " (more than 50)");
  // The failed export leaves no archive: out is either missing or empty.
  EXPECT_TRUE(!fs::exists(out) || fs::is_empty(out));

  // SOUL.md holds 4 B and the 100 skills files 1 B each, so 104 B exceeds the 100 B free. The
  // message gives both numbers.
  auto no_room = export_workspace_backup_native("w1", ws(), opened(out), {}, {.free_bytes = 100});
  ASSERT_FALSE(no_room);
  EXPECT_EQ(no_room.error(),
            "backup too large: the selected files hold 104 B, more than the 100 B free at the "
            "destination");
  // The size check fails before any archive is written.
  EXPECT_TRUE(fs::is_empty(out));
}

// An archive written into the workspace, over a file of its own name, is not stored in itself.
TEST_F(WorkspaceBackupTest, ArchiveIsNeverPartOfItself) {
  write_file(ws() / "identity/SOUL.md", "soul");
  // The destination lies inside skills, a kept tree, so the export walks its own output folder.
  fs::path out = ws() / "skills/backups";
  // The archive's name carries the second it is written in: every name of the next minute is
  // there already, so the export writes over one of them.
  std::time_t now = std::time(nullptr);
  // Sixty names, one for each second from now on, so the export's own name is among them whenever
  // it is chosen within the next minute.
  for (int s = 0; s < 60; ++s) {
    std::time_t t = now + s;
    std::tm tm{};
    // Names are built from UTC time, so the export's chosen name matches one of these files.
    gmtime_r(&t, &tm);
    char name[64];
    std::strftime(name, sizeof name, "zelmorvin-backup-w1-%Y%m%d_%H%M%S.zip", &tm);
    write_file(out / name, "old");
  }
  auto result = export_cmd(out, false, false, silent_.port());
  ASSERT_TRUE(result) << result.error();
  std::string filename = (*result)["filename"].get<std::string>();
  std::vector<std::string> names = test::zip_names(out / filename);
  // The file the export wrote over is not stored in the archive itself.
  EXPECT_EQ(std::count(names.begin(), names.end(), "skills/backups/" + filename), 0);
  // SOUL.md, the 59 old files not overwritten, and the manifest: 61 entries.
  EXPECT_EQ(names.size(), 61u);  // SOUL.md, the 59 other files and the manifest
}

TEST_F(WorkspaceBackupTest, RestoreOfArchivesFromOtherTools) {
  // Archives made by the make_zip helper with each of these compression methods must restore.
  for (std::string method : {"ZIP_DEFLATED", "ZIP_BZIP2", "ZIP_LZMA"}) {
    SCOPED_TRACE(method);
    fs::path zip = base_ / (method + ".zip");
    test::make_zip(zip, Json::array({{"identity/" + method + ".md", method}}), method);
    // The native import bypasses the backend check and restores straight into ws().
    auto r = import_workspace_backup_native(ws(), zip);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ((*r)["restored_count"], 1);
    EXPECT_EQ(read_file(ws() / "identity" / (method + ".md")), method);
  }
  // A zstd entry, written by a fixture script instead of make_zip, restores as well.
  fs::path raw = base_ / "zstd.zip";
  auto made = run_capture({.argv = {"python3", ZV_SOURCE_DIR "/tests/fixtures/make_raw_zip.py",
                                    raw.string(), "zstd:skills/z.md:from zstd"}});
  ASSERT_TRUE(made && made->status.success());
  auto r = import_workspace_backup_native(ws(), raw);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(read_file(ws() / "skills/z.md"), "from zstd");
}

TEST_F(WorkspaceBackupTest, RestoreSkipsEntriesThatWouldLeaveTheWorkspace) {
  fs::path outside = base_ / "outside";
  fs::create_directories(outside);
  fs::create_directories(ws());
  // escape is a link inside the workspace that leads to a folder outside it.
  fs::create_directory_symlink(outside, ws() / "escape");
  // An absolute entry aimed at a path of this test's own, which no earlier run can have left.
  const fs::path absolute = base_ / "absolute-entry";
  // Nothing at this path before the import, so the check at 336 can only fail if the import wrote
  // it.
  ASSERT_FALSE(fs::exists(absolute));
  fs::path zip = base_ / "hostile.zip";
  // Two entries climb out with .., one is absolute, "a/" is a folder entry, and one passes through
  // the escape link. Only a/b.txt is a plain file that stays inside.
  test::make_zip(zip, Json::array({{"manifest.json", "{}"},
                                   {"../x", "up"},
                                   {"a/../../y", "up"},
                                   {absolute.string(), "abs"},
                                   {"a/", ""},
                                   {"a/b.txt", "ok"},
                                   {"escape/z.txt", "through link"}}));
  // A link entry as Unix tools store it: mode 0120777, the target as content.
  test::run_python(R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "a") as z:
    i = zipfile.ZipInfo("link")
    i.external_attr = 0o120777 << 16
    z.writestr(i, "/etc/passwd")
)",
                   {zip.string()});

  // Hostile entries are skipped, not fatal: the import still succeeds.
  auto r = import_workspace_backup_native(ws(), zip);
  ASSERT_TRUE(r) << r.error();
  // Only a/b.txt is counted. The folder entry, the manifest and every skipped entry add nothing.
  EXPECT_EQ((*r)["restored_count"], 1);
  EXPECT_EQ(read_file(ws() / "a/b.txt"), "ok");
  EXPECT_FALSE(fs::exists(base_ / "x"));
  EXPECT_FALSE(fs::exists(root_ / "workspaces/x"));
  EXPECT_FALSE(fs::exists(absolute));
  EXPECT_FALSE(fs::exists(outside / "z.txt"));
  // symlink_status sees even a dangling link, so this proves no link entry was created at all.
  EXPECT_FALSE(fs::exists(fs::symlink_status(ws() / "link")));
  EXPECT_FALSE(fs::exists(ws() / "manifest.json"));
}

// The cap is what the workspace's disk can take: the free space less a margin.
TEST_F(WorkspaceBackupTest, RestoreRefusesArchivesThatExpandPastTheCap) {
  // The cap is the free space minus the margin, floored at zero. For example, margin + 1000 gives
  // 1000.
  EXPECT_EQ(restore_cap(0), 0u);
  EXPECT_EQ(restore_cap(kRestoreFreeSpaceMargin), 0u);
  EXPECT_EQ(restore_cap(kRestoreFreeSpaceMargin + 1000), 1000u);
  // Far more than a fixed 4 GiB where the disk has room for it.
  EXPECT_EQ(restore_cap(kRestoreFreeSpaceMargin + (uint64_t{64} << 30)), uint64_t{64} << 30);

  fs::path zip = base_ / "bomb.zip";
  // Two 600 B entries expand to 1200 B in all.
  test::make_zip(zip, Json::array({{"identity/a", std::string(600, 'a')},
                                   {"identity/b", std::string(600, 'b')}}));
  // The cap of 1000 B is below 1200 B, so the import is refused.
  auto refused = import_workspace_backup_native(ws(), zip, kRestoreFreeSpaceMargin + 1000);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            "zip too large: expands to more than the 1000 B that the workspace's disk can take");
  // Even the first 600 B entry, which alone would fit, is absent.
  EXPECT_FALSE(fs::exists(ws() / "identity/a"));
  // A cap of exactly 1200 B lets the archive through, so the limit allows a total equal to the
  // cap.
  auto fits = import_workspace_backup_native(ws(), zip, kRestoreFreeSpaceMargin + 1200);
  ASSERT_TRUE(fits) << fits.error();
  EXPECT_EQ((*fits)["restored_count"], 2);
  // Measured on the workspace's own file system when not given.
  ASSERT_TRUE(import_workspace_backup_native(ws(), zip));

  // An archive that understates its sizes is stopped by what it really expands to.
  fs::path liar = base_ / "liar.zip";
  // The script sets the 5,000,000-byte entry's declared uncompressed size to 10. It does this in
  // the local header (offset 22) and in the central directory record (offset 24).
  test::run_python(R"(
import struct, sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("identity/big", "z" * 5000000)
data = bytearray(open(sys.argv[1], "rb").read())
for sig, off in ((b"PK\x03\x04", 22), (b"PK\x01\x02", 24)):
    i = data.find(sig)
    data[i + off:i + off + 4] = struct.pack("<I", 10)
open(sys.argv[1], "wb").write(bytes(data))
)",
                   {liar.string()});
  // The cap of 1,000,000 B is above the declared 10 B but below the real 5,000,000 B.
  auto stopped = import_workspace_backup_native(ws(), liar, kRestoreFreeSpaceMargin + 1000000);
  ASSERT_FALSE(stopped);
  // rfind at position 0 checks that the message starts with "zip too large".
  EXPECT_EQ(stopped.error().rfind("zip too large", 0), 0u) << stopped.error();
  // No partial file is left once the expansion passes the cap.
  EXPECT_FALSE(fs::exists(ws() / "identity/big"));
}

TEST_F(WorkspaceBackupTest, FailedWriteLeavesNoArchive) {
  // Random bytes do not compress, so the archive outgrows the file-size limit.
  std::mt19937 rng(7);
  std::string noise;
  // 300,000 bytes against a 64 KiB limit, so the write fails.
  for (int i = 0; i < 300000; ++i) noise += static_cast<char>(rng());
  write_file(ws() / "identity/noise.bin", noise);
  fs::path out = base_ / "out";
  fs::create_directories(out);
  // The lambda confines the limit object's lifetime to the export call.
  auto r = [&] {
    test::FileSizeLimit limit(64 * 1024);
    return export_workspace_backup_native("w1", ws(), opened(out), {});
  }();
  ASSERT_FALSE(r);
  // Depending on where the limit is hit, the failure comes from adding an entry or from finishing
  // the archive.
  EXPECT_TRUE(r.error().starts_with("write zip: ") || r.error().starts_with("finalize zip: "))
      << r.error();
  // No partial archive is left in the destination.
  EXPECT_TRUE(fs::is_empty(out));
}

// The backend's workspace API answering `status` and `body`, recording each request.
class FakeWorkspaceApi : public test::HttpTestServer {
 public:
  // Starts the fixture server with the status, the body and the file where each request is
  // recorded.
  FakeWorkspaceApi(int status, const std::string& body, fs::path record)
      : HttpTestServer("127.0.0.1",
                       {"python3", ZV_SOURCE_DIR "/tests/fixtures/workspace_api_server.py",
                        std::to_string(status), body, record.string()}),
        record_(std::move(record)) {}
  // Narrows the server's port to the uint16_t the commands take as apiPort.
  uint16_t api_port() const { return static_cast<uint16_t>(port()); }
  std::vector<Json> requests() const {
    std::vector<Json> out;
    std::ifstream in(record_);
    // The record file holds one JSON object per request, one per line.
    for (std::string line; std::getline(in, line);) out.push_back(*parse_json(line));
    return out;
  }

 private:
  fs::path record_;
};

// Any local process can listen on the port the page names. A reply nested 100,000 levels deep
// (200 KB) is refused with a clear error, and the program (here zv-invoke, which prints the
// answer as the shell hands it to the page) lives on.
TEST_F(WorkspaceBackupTest, DeeplyNestedBackendReplyIsRefusedAndTheProcessLives) {
  write_file(ws() / ".env", "x");
  // 100,000 opening and 100,000 closing brackets: 200,000 bytes of valid but deeply nested JSON.
  write_file(base_ / "deep.json", std::string(100000, '[') + std::string(100000, ']'));
  // The body argument names deep.json after an @, so the reply is that file's content.
  FakeWorkspaceApi backend(200, "@" + (base_ / "deep.json").string(), base_ / "rec");
  const Json calls[] = {
      {"export_workspace_backup",
       {{"workspaceId", "w1"},
        {"outputDir", (base_ / "out").string()},
        {"includeUserdata", false},
        {"includeMedia", false},
        {"apiPort", 0}}},
      {"import_workspace_backup",
       {{"workspaceId", "w1"}, {"zipPath", (base_ / "in.zip").string()}, {"apiPort", 0}}},
  };
  // Each call is copied so the real backend port can replace the 0 placeholder.
  for (Json call : calls) {
    call[1]["apiPort"] = backend.api_port();
    std::string command = call[0];
    // Runs zv-invoke as a separate process, so a crash would show as some status other than exit
    // 1.
    auto ran = run_capture({.argv = {ZV_INVOKE_PATH, command, call[1].dump()}});
    ASSERT_TRUE(ran) << ran.error();
    EXPECT_EQ(ran->status.describe(), "exit status: 1") << command;
    // The refusal names the 512-level nesting limit for both commands.
    EXPECT_NE(ran->err.find(": JSON nested too deeply (more than 512 levels)"), std::string::npos)
        << command << ": " << ran->err.substr(0, 200);
  }
  // Both commands reached the backend, so what failed was parsing its reply, not connecting.
  EXPECT_EQ(backend.requests().size(), 2u);
}

TEST_F(WorkspaceBackupTest, BackendDoesTheWorkWhenItAnswers) {
  write_file(ws() / ".env", "x");
  fs::path out = base_ / "out";
  {
    // The backend answers ok with its own path, and the export returns that path unchanged.
    FakeWorkspaceApi backend(200, R"({"status":"ok","path":"/backend/made.zip"})", base_ / "rec1");
    auto r = export_cmd(out, true, false, backend.api_port());
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ((*r)["path"], "/backend/made.zip");
    auto reqs = backend.requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0]["path"], "/api/workspace/export");
    EXPECT_EQ(reqs[0]["type"], "application/json");
    // The export body carries the two flags and output_dir, with keys in alphabetical order; the
    // workspace id is not in the body.
    EXPECT_EQ(reqs[0]["body"], R"({"include_media":false,"include_userdata":true,"output_dir":")" +
                                   out.string() + R"("})");
    // Nothing was written locally when the backend did the work.
    EXPECT_FALSE(fs::exists(out));

    auto imported = import_cmd(base_ / "some.zip", backend.api_port());
    ASSERT_TRUE(imported);
    // The import body holds only zip_path.
    EXPECT_EQ(backend.requests().back()["body"],
              R"({"zip_path":")" + (base_ / "some.zip").string() + R"("})");
  }
  {
    FakeWorkspaceApi backend(404, "no such route", base_ / "rec2");
    auto r = export_cmd(out, false, false, backend.api_port());
    ASSERT_FALSE(r);
    // A non-2xx reply becomes an error with the status, its reason phrase and the body, and no
    // local fallback runs.
    EXPECT_EQ(r.error(), "Backend returned 404 Not Found: no such route");
    EXPECT_FALSE(fs::exists(out));
    auto i = import_cmd(base_ / "some.zip", backend.api_port());
    ASSERT_FALSE(i);
    EXPECT_EQ(i.error(), "Backend returned 404 Not Found: no such route");
  }
  {
    // A 200 reply that is not JSON fails both commands, each with its own message prefix.
    FakeWorkspaceApi backend(200, "<html>", base_ / "rec3");
    auto r = export_cmd(out, false, false, backend.api_port());
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().starts_with("parse response: ")) << r.error();
    auto i = import_cmd(base_ / "some.zip", backend.api_port());
    ASSERT_FALSE(i);
    EXPECT_TRUE(i.error().starts_with("parse: ")) << i.error();
  }
}

}  // namespace
}  // namespace zv::data
