// A restore may not make what the workspace's other users then refuse or lose: an archive whose
// restore would pass the walk's entry budget is refused before anything is extracted, and
// cheaply; and the application does not restore under a backend that works in the workspace,
// whether or not that backend answers on the port it was asked on.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include "core/subprocess.hpp"
#include "data/tree_walk.hpp"
#include "data/workspace_backup.hpp"
#include "support/fake_backend.hpp"
#include "support/free_port.hpp"
#include "support/invoke.hpp"
#include "support/pid_file.hpp"
#include "support/temp_env.hpp"
#include "zip_tools.hpp"

namespace zv::data {
namespace {

namespace fs = std::filesystem;

class RestoreLimitsTest : public test::TempEnvTest {
 protected:
  fs::path ws() const { return root_ / "workspaces/w1"; }
};

// What a walk of the workspace counts after the restore: the workspace folder, each entry and
// each folder the names imply, each once. The budget here is 10.
TEST_F(RestoreLimitsTest, TheEntryBudgetCountsWhatTheRestoreWouldMake) {
  constexpr uint64_t kBudget = 10;
  auto names = [](const std::string& pattern, int n) {
    Json entries = Json::array();
    for (int i = 0; i < n; ++i) {
      std::string name = pattern;
      name.replace(name.find('#'), 1, std::to_string(i));
      entries.push_back({name, "x"});
    }
    return entries;
  };
  struct Case {
    std::string name;
    Json entries;
    bool fits;
    bool raw = false;  // written byte by byte (see make_raw_zips)
  };
  Json with_folder_entry = names("d/f#", 8);
  with_folder_entry.push_back({"d/", ""});
  with_folder_entry.push_back({"./d//f0", "x"});
  Json one_name = Json::array();
  for (int n = 0; n < 20; ++n) one_name.push_back({"a.txt", "x"});
  // The central directory holds one name five times; the entries name five files in five
  // folders, and the restore goes by theirs.
  Json spelled_otherwise = Json::array();
  for (int n = 0; n < 5; ++n) {
    spelled_otherwise.push_back(
        {{"name", "d" + std::to_string(n) + "/f"}, {"data", "x"}, {"legacy_name", "f"}});
  }
  const Case cases[] = {
      {"nine files", names("f#", 9), true},
      {"ten files", names("f#", 10), false},
      {"eight files in one folder", names("d/f#", 8), true},
      {"five files in five folders", names("d#/f", 5), false},
      {"a deep file", Json::array({{"a/b/c/d/e/f/g/h/i", "x"}}), true},
      {"a deeper file", Json::array({{"a/b/c/d/e/f/g/h/i/j", "x"}}), false},
      {"one name twenty times", one_name, true},
      {"a folder named as well as implied", with_folder_entry, true},
      {"names only the entries spell", spelled_otherwise, false, true},
  };
  Json archives = Json::object();
  Json raw_archives = Json::object();
  for (size_t i = 0; i < std::size(cases); ++i) {
    (cases[i].raw ? raw_archives
                  : archives)[(base_ / ("a" + std::to_string(i) + ".zip")).string()] =
        cases[i].entries;
  }
  test::make_zips(archives);
  test::make_raw_zips(raw_archives);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    fs::remove_all(ws());
    auto r = import_workspace_backup_native(ws(), base_ / ("a" + std::to_string(i) + ".zip"),
                                            std::nullopt, kBudget);
    if (c.fits) {
      EXPECT_TRUE(r) << r.error();
      continue;
    }
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(),
              "zip holds too many entries: a restore would make more than 10 files and folders");
    EXPECT_TRUE(fs::is_empty(ws())) << "nothing is extracted";
  }
}

// An archive of one entry more than the real budget is refused by the command at once: in a
// process of its own whose memory stays far below what reading its entries would take, under
// limits of memory and time that end it if it reads them all or begins to extract.
TEST_F(RestoreLimitsTest, AnArchivePastTheBudgetIsRefusedEarlyAndCheaply) {
  const fs::path zip = base_ / "many.zip";
  // Written byte by byte: one empty stored file, named by every header of a central directory
  // of kWalkEntryBudget + 1 entries, and the ZIP64 records that count them.
  test::run_python(R"(
import struct, sys
count = int(sys.argv[2])
with open(sys.argv[1], "wb") as f:
    f.write(struct.pack("<4sHHHHHIIIHH", b"PK\x03\x04", 20, 0, 0, 0, 0x21, 0, 0, 0, 1, 0) + b"f")
    start = f.tell()
    parts = []
    for n in range(count):
        name = b"f%d" % n
        parts.append(struct.pack("<4sHHHHHHIIIHHHHHII", b"PK\x01\x02", 20, 20, 0, 0, 0, 0x21,
                                 0, 0, 0, len(name), 0, 0, 0, 0, 0, 0) + name)
        if len(parts) == 10000:
            f.write(b"".join(parts))
            parts = []
    f.write(b"".join(parts))
    end = f.tell()
    f.write(struct.pack("<4sQHHIIQQQQ", b"PK\x06\x06", 44, 45, 45, 0, 0, count, count,
                        end - start, start))
    f.write(struct.pack("<4sIQI", b"PK\x06\x07", 0, end, 1))
    f.write(struct.pack("<4sHHHHIIH", b"PK\x05\x06", 0, 0, 0xFFFF, 0xFFFF, end - start, start, 0))
)",
                   {zip.string(), std::to_string(kWalkEntryBudget + 1)});
  test::HeldPort silent;
  Json payload{{"workspaceId", "w1"}, {"zipPath", zip.string()}, {"apiPort", silent.port()}};
  auto ran = run_capture({.argv = {"prlimit", "--as=1073741824", "--cpu=60", ZV_INVOKE_PATH,
                                   "import_workspace_backup", payload.dump()}});
  ASSERT_TRUE(ran) << ran.error();
  rusage usage{};
  ::getrusage(RUSAGE_CHILDREN, &usage);
  EXPECT_FALSE(ran->status.success());
  EXPECT_EQ(ran->err,
            "zip holds too many entries: a restore would make more than 1000000 files and "
            "folders\n")
      << ran->status.describe();
  EXPECT_LT(static_cast<uint64_t>(usage.ru_maxrss) * 1024, uint64_t{64} << 20);
  EXPECT_FALSE(fs::exists(ws() / "f0"));
}

// A backend that works in the workspace writes into it on its own: the restore is refused,
// naming it, and nothing is written. The port asked on is one where nothing answers, so the
// application would restore by itself; a backend of another workspace or another root does not
// hold it back.
TEST_F(RestoreLimitsTest, ARestoreIsRefusedWhileABackendWorksInTheWorkspace) {
  fs::path python = base_ / "python/bin/python";
  test::install_fake_python(python);
  for (const char* id : {"w1", "w2"}) {
    ASSERT_TRUE(
        test::invoke("create_workspace", {{"id", id}, {"name", "W"}, {"setCurrent", true}}));
  }
  const fs::path zip = base_ / "backup.zip";
  test::make_zip(zip, Json::array({{"identity/SOUL.md", "restored"}}));
  const std::string refused =
      "后台服务仍在使用该工作区，恢复会覆盖它正在写入的文件，并丢失它之后写入的数据。\n\n"
      "请先在“状态面板”点击“停止服务”，确认状态变为“未运行”后再恢复。\n\n仍在运行的进程：";
  auto restore = [&] {
    test::HeldPort silent;
    return test::invoke(
        "import_workspace_backup",
        {{"workspaceId", "w1"}, {"zipPath", zip.string()}, {"apiPort", silent.port()}});
  };
  const std::string soul = read_file(ws() / "identity/SOUL.md");
  ASSERT_NE(soul, "restored");

  struct Case {
    std::string name;
    fs::path cwd;
    std::vector<std::pair<std::string, std::string>> env;
    bool recorded;
  };
  const Case refusing[] = {
      {"recorded", ws(), {}, true},
      {"recorded, working elsewhere", base_, {}, true},
      {"unrecorded, in the workspace folder", ws(), {}, false},
      {"unrecorded, below the workspace folder",
       ws() / "identity",
       {{"ZELMORVIN_ROOT", ""}},
       false},
  };
  for (const auto& c : refusing) {
    SCOPED_TRACE(c.name);
    test::HeldPort port;
    test::FakeBackend backend(python, c.cwd, port, c.env);
    const std::string item = test::running_backend_item("w1", backend.pid(), c.recorded);
    auto r = restore();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), refused + item);
    EXPECT_EQ(read_file(ws() / "identity/SOUL.md"), soul);
    std::error_code ec;
    fs::remove(root_ / "run/zelmorvin-w1.pid", ec);
  }

  const Case others[] = {
      {"another workspace's", root_ / "workspaces/w2", {}, false},
      {"another root's", ws(), {{"ZELMORVIN_ROOT", (base_ / "other-root").string()}}, false},
  };
  for (const auto& c : others) {
    SCOPED_TRACE(c.name);
    test::HeldPort port;
    test::FakeBackend backend(python, c.cwd, port, c.env);
    auto r = restore();
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(read_file(ws() / "identity/SOUL.md"), "restored");
    write_file(ws() / "identity/SOUL.md", soul);
  }
}

}  // namespace
}  // namespace zv::data
