// What a backup, the diagnostic bundle and a data-root move read is opened without following
// links: a link planted in the place of any file or folder they take, pointing at a file of the
// user's outside the data root, carries nothing of it into the archive or the new root. And a
// link swapped in after the walk looked is refused when the file is opened.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "data/open_below.hpp"
#include "data/remover.hpp"
#include "data/tree_walk.hpp"
#include "support/free_port.hpp"
#include "support/invoke.hpp"
#include "support/temp_env.hpp"
#include "zip_tools.hpp"

namespace zv::data {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSecret = "TOP-SECRET-KEY-MATERIAL";

class PlantedLinksTest : public test::TempEnvTest {
 protected:
  void SetUp() override {
    TempEnvTest::SetUp();
    write_file(secret_dir() / "id_rsa", kSecret);
    // A folder of the user's holding the secret under every name the readers take.
    for (const char* name : {"frontend.log",
                             "crash.log",
                             "onboarding-2025-01-01.log",
                             "runtime_state.json",
                             "sub_agent_states.json",
                             "backend.heartbeat",
                             "sessions.json",
                             "channel_registry.json",
                             "tasks.json",
                             "executions.json",
                             "skills.json",
                             "llm_endpoints.json",
                             "SOUL.md",
                             "agent.db",
                             "serve.log",
                             "pyvenv.cfg",
                             "sessions/sessions.json",
                             "scheduler/tasks.json",
                             "llm_debug/t.json",
                             "memory/m.json",
                             "media/p.png",
                             "s1/SKILL.md",
                             "w1/.env"}) {
      write_file(secret_tree() / name, kSecret);
    }
  }
  fs::path ws() { return root_ / "workspaces" / "w1"; }
  fs::path secret_dir() { return home_ / ".ssh"; }
  fs::path secret_tree() { return home_ / "private"; }

  // Puts a link at `place` (below `base`): to the secret file, or to the secret folder when
  // `folder`.
  void plant(const fs::path& base, const std::string& place, bool folder) {
    fs::path at = base / place;
    fs::create_directories(at.parent_path());
    fs::remove_all(at);
    if (folder) {
      fs::create_directory_symlink(secret_tree(), at);
    } else {
      fs::create_symlink(secret_dir() / "id_rsa", at);
    }
  }

  // Every stored byte of each archive, names included, read by another tool in one run.
  static std::vector<std::string> archive_texts(const std::vector<fs::path>& zips) {
    std::vector<std::string> args;
    for (const auto& zip : zips) args.push_back(zip.string());
    auto parsed = parse_json(test::run_python(R"(
import json, sys, zipfile
texts = []
for path in sys.argv[1:]:
    z = zipfile.ZipFile(path)
    texts.append("".join(i.filename + z.read(i).decode("latin-1") for i in z.infolist()))
print(json.dumps(texts))
)",
                                              args));
    EXPECT_TRUE(parsed);
    return parsed ? parsed->get<std::vector<std::string>>() : std::vector<std::string>();
  }

  static void expect_no_secret(const std::vector<fs::path>& zips,
                               const std::vector<std::string>& places) {
    auto texts = archive_texts(zips);
    ASSERT_EQ(texts.size(), places.size());
    for (size_t i = 0; i < texts.size(); ++i) {
      EXPECT_EQ(texts[i].find(kSecret), std::string::npos) << places[i];
    }
  }

  // Every regular file's content below `dir`, links not followed.
  static std::string tree_text(const fs::path& dir) {
    std::string all;
    for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator();
         ++it) {
      if (it->is_regular_file() && !it->is_symlink()) all += read_file(it->path());
    }
    return all;
  }
};

struct Planted {
  const char* place;  // below the workspace, or the data root for "root:" places
  bool folder;
};

TEST_F(PlantedLinksTest, BundleStoresNothingALinkPointsAt) {
  const Planted cases[] = {
      {"data/runtime_state.json", false},
      {"data/sub_agent_states.json", false},
      {"data/backend.heartbeat", false},
      {"data/sessions/sessions.json", false},
      {"data/sessions/channel_registry.json", false},
      {"data/scheduler/tasks.json", false},
      {"data/scheduler/executions.json", false},
      {"logs/serve.log", false},
      {"data/llm_debug/trace.json", false},
      {"data/retrospects/r.md", false},
      {"root:logs/frontend.log", false},
      {"root:logs/crash.log", false},
      {"root:logs/onboarding-2025-01-01.log", false},
      {"logs", true},
      {"data", true},
      {"data/sessions", true},
      {"data/scheduler", true},
      {"data/llm_debug", true},
      {"root:logs", true},
  };
  std::vector<fs::path> zips;
  std::vector<std::string> places;
  int n = 0;
  for (const auto& c : cases) {
    std::string place = c.place;
    SCOPED_TRACE(place);
    fs::remove_all(root_);
    write_file(ws() / ".env", "A=1\n");
    write_file(root_ / "logs/autostart.log", "");
    if (place.starts_with("root:")) {
      plant(root_, place.substr(5), c.folder);
    } else {
      plant(ws(), place, c.folder);
    }
    fs::path dest = base_ / ("bundle-" + std::to_string(n++) + ".zip");
    auto r = test::invoke("export_diagnostic_bundle",
                          {{"workspaceId", "w1"}, {"destPath", dest.string()}});
    ASSERT_TRUE(r) << r.error();
    zips.push_back(dest);
    places.push_back(place);
  }
  expect_no_secret(zips, places);
}

TEST_F(PlantedLinksTest, BackupStoresNothingALinkPointsAt) {
  const Planted cases[] = {
      {".env", false},
      {"data/skills.json", false},
      {"data/llm_endpoints.json", false},
      {"data/runtime_state.json", false},
      {"identity/SOUL.md", false},
      {"skills/s1/SKILL.md", false},
      {"data/agent.db", false},
      {"data/memory/m.json", false},
      {"data/media/p.png", false},
      {"identity", true},
      {"skills", true},
      {"data", true},
      {"data/memory", true},
  };
  test::HeldPort silent;  // nothing answers: the export is the program's own
  std::vector<fs::path> zips;
  std::vector<std::string> places;
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.place);
    fs::remove_all(root_);
    write_file(ws() / "identity/AGENT.md", "agent");
    plant(ws(), c.place, c.folder);
    fs::path out = base_ / ("out-" + std::to_string(n++));
    auto r = test::invoke("export_workspace_backup", {{"workspaceId", "w1"},
                                                      {"outputDir", out.string()},
                                                      {"includeUserdata", true},
                                                      {"includeMedia", true},
                                                      {"apiPort", silent.port()}});
    ASSERT_TRUE(r) << r.error();
    zips.push_back(out / (*r)["filename"].get<std::string>());
    places.push_back(c.place);
  }
  expect_no_secret(zips, places);
}

// A link inside a moved folder is reproduced as a link, never followed: nothing it points at is
// carried into the new root. A link in the place of a whole item is not an item of this root:
// it is neither copied nor removed.
TEST_F(PlantedLinksTest, MoveCarriesNothingALinkPointsAt) {
  const Planted cases[] = {
      {"state.json", false},
      {"cli.json", false},
      {"workspaces/w1/.env", false},
      {"logs/autostart.log", false},
      {"venv/pyvenv.cfg", false},
      {"venv", true},
      {"logs", true},
      {"bin", true},
      {"workspaces/w1/data", true},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.place);
    // A move starts from the home's own root: one named by ZELMORVIN_ROOT is not moved.
    test::EnvVar home("HOME", (base_ / ("home-" + std::to_string(n))).string());
    test::EnvVar root("ZELMORVIN_ROOT", std::nullopt);
    fs::path old_root = base_ / ("home-" + std::to_string(n)) / ".zelmorvin";
    write_file(old_root / "workspaces/w1/identity/SOUL.md", "soul");
    plant(old_root, c.place, c.folder);
    const fs::path points_at = fs::read_symlink(old_root / c.place);
    fs::path target = base_ / ("new-" + std::to_string(n++));
    auto r = test::invoke("set_custom_root_dir", {{"path", target.string()}, {"migrate", true}});
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(read_file(target / "workspaces/w1/identity/SOUL.md"), "soul");
    EXPECT_EQ(tree_text(target).find(kSecret), std::string::npos);
    const bool whole_item = fs::path(c.place).has_parent_path() == false;
    if (whole_item) {
      EXPECT_FALSE(fs::exists(fs::symlink_status(target / c.place)));
      EXPECT_EQ(fs::read_symlink(old_root / c.place), points_at);
    } else {
      EXPECT_EQ(fs::read_symlink(target / c.place), points_at);
    }
  }
}

// The walk looked at files and folders; then each is replaced by a link, or by another file.
// Opening what the walk found refuses the swap instead of following it: also where the link
// leads to the very file the walk examined, moved out of the workspace, so that only the refusal
// to follow the link, not the identity check, keeps it out.
TEST_F(PlantedLinksTest, ALinkSwappedInAfterTheWalkIsRefused) {
  const fs::path moved = base_ / "moved";
  fs::create_directories(moved);
  struct Swap {
    const char* file;  // below the workspace
    std::function<void(const fs::path& ws)> swap;
  };
  const Swap swaps[] = {
      {"data/a.json",
       [&](const fs::path& ws) {
         fs::remove(ws / "data/a.json");
         fs::create_symlink(secret_dir() / "id_rsa", ws / "data/a.json");
       }},
      {"skills/s/b.md",
       [&](const fs::path& ws) {
         write_file(secret_dir() / "b.md", kSecret);
         fs::remove_all(ws / "skills/s");
         fs::create_directory_symlink(secret_dir(), ws / "skills/s");
       }},
      // A new file under the old name (the old one kept, so its inode cannot come back).
      {"identity/c.md",
       [&](const fs::path& ws) {
         fs::rename(ws / "identity/c.md", base_ / "c.md");
         write_file(ws / "identity/c.md", kSecret);
       }},
      // The same file, moved out and linked to under its old name.
      {"data/d.json",
       [&](const fs::path& ws) {
         fs::rename(ws / "data/d.json", moved / "d.json");
         fs::create_symlink(moved / "d.json", ws / "data/d.json");
       }},
      // The same file in the same folder, the folder moved out and linked to.
      {"memory/e/e.md",
       [&](const fs::path& ws) {
         fs::rename(ws / "memory/e", moved / "e");
         fs::create_directory_symlink(moved / "e", ws / "memory/e");
       }},
  };
  for (const auto& s : swaps) write_file(ws() / s.file, "walked");
  auto walked = walk_tree(ws());
  ASSERT_TRUE(walked) << walked.error();
  auto root_fd = open_dir(ws(), Links::Refuse);
  ASSERT_TRUE(root_fd) << root_fd.error();
  for (const auto& s : swaps) s.swap(ws());

  int checked = 0;
  for (const auto& e : *walked) {
    if (e.kind != WalkEntry::Kind::File) continue;
    SCOPED_TRACE(e.relative);
    auto opened = open_walked_file(e, root_fd->get());
    EXPECT_FALSE(opened);
    ++checked;
  }
  EXPECT_EQ(checked, static_cast<int>(std::size(swaps)));
}

// The last name of a path opened below a folder is never followed when it is a link, wherever
// the link points: at a file beside it, elsewhere below the folder, outside it, at a device, or
// at nothing.
TEST_F(PlantedLinksTest, TheLastNameIsNeverFollowed) {
  write_file(ws() / "data/real.json", "inside");
  write_file(ws() / "other/real.md", "inside");
  const std::pair<const char*, fs::path> links[] = {
      {"beside", "real.json"},
      {"below the folder", ws() / "other/real.md"},
      {"outside", secret_dir() / "id_rsa"},
      {"a device", "/dev/null"},
      {"nothing", "missing.json"},
  };
  auto ws_fd = open_dir(ws(), Links::Refuse);
  ASSERT_TRUE(ws_fd) << ws_fd.error();
  for (const auto& [name, target] : links) {
    SCOPED_TRACE(name);
    fs::create_symlink(target, ws() / "data/link.json");
    auto opened = open_file_below(ws_fd->get(), "data/link.json");
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error(), "refusing to follow a symbolic link");
    fs::remove(ws() / "data/link.json");
  }
  // The real file is opened as it is.
  EXPECT_TRUE(open_file_below(ws_fd->get(), "data/real.json"));
}

// A tree is removed with its links as links: what they point at, a file or a folder, stays.
TEST_F(PlantedLinksTest, ATreeGoesWithItsLinksNotWhatTheyPointAt) {
  const fs::path outside = base_ / "outside";
  write_file(outside / "kept.txt", "kept");
  const fs::path tree = base_ / "tree";
  write_file(tree / "a/b/file.txt", "x");
  fs::create_symlink(outside, tree / "a/folder-link");
  fs::create_symlink(outside / "kept.txt", tree / "a/b/file-link");
  fs::create_symlink(outside, tree / "top-link");
  auto base_fd = open_dir(base_, Links::Refuse);
  ASSERT_TRUE(base_fd) << base_fd.error();
  ASSERT_TRUE(remove_below(base_fd->get(), "tree").removed());
  EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
  EXPECT_EQ(read_file(outside / "kept.txt"), "kept");
  // A link in the tree's own place goes as a link too; a missing name is nothing to remove.
  fs::create_symlink(outside, base_ / "tree");
  ASSERT_TRUE(remove_below(base_fd->get(), "tree").removed());
  EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
  EXPECT_EQ(read_file(outside / "kept.txt"), "kept");
  const Removal missing = remove_below(base_fd->get(), "tree");
  EXPECT_FALSE(missing.present);
  EXPECT_TRUE(missing.kept.empty());
}

// An entry looked at by a clean-up goes only while it is the one it looked at: a file or a
// folder put in its place since stays, with the reason; the one looked at goes.
TEST_F(PlantedLinksTest, AnEntrySwappedSinceItWasLookedAtStays) {
  auto base_fd = open_dir(base_, Links::Refuse);
  ASSERT_TRUE(base_fd) << base_fd.error();
  for (const bool folder : {false, true}) {
    SCOPED_TRACE(folder ? "a folder" : "a file");
    const std::string name = folder ? "entry" : "file";
    write_file(base_ / (folder ? "entry/inner" : "file"), "looked at");
    struct stat looked {};
    ASSERT_EQ(::lstat((base_ / name).c_str(), &looked), 0);
    fs::rename(base_ / name, base_ / "aside");
    write_file(base_ / (folder ? "entry/theirs" : "file"), "theirs");

    const Removal swapped = remove_below(
        base_fd->get(), name, {.judge = only_entry(looked.st_dev, looked.st_ino, "swapped")});
    ASSERT_EQ(swapped.kept.size(), 1u);
    EXPECT_EQ(swapped.kept[0].why, "swapped");
    EXPECT_EQ(read_file(base_ / (folder ? "entry/theirs" : "file")), "theirs");

    fs::remove_all(base_ / name);
    fs::rename(base_ / "aside", base_ / name);
    EXPECT_TRUE(remove_below(base_fd->get(), name,
                             {.judge = only_entry(looked.st_dev, looked.st_ino, "swapped")})
                    .removed());
    EXPECT_FALSE(fs::exists(fs::symlink_status(base_ / name)));
  }
}

}  // namespace
}  // namespace zv::data
