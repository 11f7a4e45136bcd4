// A restore writes each file under the name it was written with, or not at all: a name that the
// system would read otherwise (cut at a NUL, marked as UTF-8 and not) is passed over and named,
// and the user's file under the name it would be cut to keeps its bytes. A name the program's own
// backup stored comes back byte for byte, UTF-8 or not; a name from another tool is read as that
// tool wrote it.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "core/utf8.hpp"
#include "data/destination.hpp"
#include "data/workspace_backup.hpp"
#include "support/temp_env.hpp"
#include "support/tree_listing.hpp"
#include "zip_tools.hpp"

namespace zv::data {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

class RestoreNamesTest : public test::TempEnvTest {
 protected:
  fs::path source() { return root_ / "workspaces/src"; }
  fs::path target() { return root_ / "workspaces/w1"; }

  // The archive of our backup, into `out`, of a workspace that holds only `file` (with
  // `content`).
  fs::path backed_up(const std::string& file, const std::string& content, const fs::path& out) {
    fs::remove_all(source());
    write_file(source() / file, content);
    auto dest = Destination::folder(out.string(), "outputDir");
    EXPECT_TRUE(dest) << dest.error();
    auto made = export_workspace_backup_native("src", source(), std::move(dest).value(), {});
    EXPECT_TRUE(made) << made.error();
    return made ? fs::path((*made)["path"].get<std::string>()) : fs::path();
  }
};

// The names the archive's central directory holds: their bytes, and whether each is marked as
// UTF-8 (general-purpose bit 11).
std::map<std::string, bool> stored_names(const std::string& zip) {
  const std::string signature = "PK\x01\x02";
  auto le16 = [&zip](size_t at) {
    return static_cast<unsigned char>(zip[at]) | (static_cast<unsigned char>(zip[at + 1]) << 8);
  };
  std::map<std::string, bool> names;
  for (size_t at = zip.find(signature); at != std::string::npos && at + 46 <= zip.size();
       at = zip.find(signature, at + 46)) {
    names[zip.substr(at + 46, le16(at + 28))] = (le16(at + 8) & 0x800) != 0;
  }
  return names;
}

TEST_F(RestoreNamesTest, NamesComeBackAsTheyWereWrittenOrNotAtAll) {
  struct Case {
    std::string label;
    std::string file;      // written by our backup: a file of this name in the workspace
    Json entry;            // or an entry of an archive another tool made (make_raw_zips)
    std::string restored;  // the file the restore writes
    std::string listed;    // or, none written: the name the entry is listed under
    std::string reason;    // and the reason (its beginning)
  };
  const std::string long_utf8 = [] {
    std::string name;
    while (name.size() < 255) name += "长";
    return name;
  }();
  auto entry = [](std::string name, Json more = Json::object()) {
    Json e{{"name", std::move(name)}, {"data", "theirs"}};
    e.update(more);
    return e;
  };
  const std::string nul_name = "identity/x\0y.md"s;
  const Case cases[] = {
      {"not UTF-8, written by us", "identity/caf\xe9 \xff.md", {}, "identity/caf\xe9 \xff.md"},
      {"UTF-8, written by us", "identity/中文 ünï.md", {}, "identity/中文 ünï.md"},
      {"the longest name the system takes, written by us",
       "identity/" + long_utf8,
       {},
       "identity/" + long_utf8},
      {"not UTF-8 and long, written by us",
       "identity/" + std::string(255, '\xe9'),
       {},
       "identity/" + std::string(255, '\xe9')},
      {"a NUL in the name of both headers", "", entry(nul_name), "", nul_name,
       "the name holds a NUL character"},
      {"a NUL in the central directory's name only", "",
       entry("identity/x", {{"central_name", nul_name}}), "", nul_name,
       "the name holds a NUL character"},
      {"a NUL in the local header's name only", "",
       entry(nul_name, {{"central_name", "identity/x"}}), "", nul_name,
       "the name holds a NUL character"},
      {"a NUL in a Unicode path field", "", entry(nul_name, {{"legacy_name", "identity/x"}}), "",
       nul_name, "the name holds a NUL character"},
      {"a NUL in a name, in an archive preceded by other data", "",
       entry(nul_name, {{"preceded_by", "#!/bin/sh\nexit 0\n"}}), "", nul_name,
       "the name holds a NUL character"},
      {"a name in an archive preceded by other data", "",
       entry("identity/after.md", {{"preceded_by", "#!/bin/sh\nexit 0\n"}}), "identity/after.md"},
      {"code page 437 from MS-DOS", "",
       entry("identity/Grüße.md",
             {{"legacy_name", "identity/Grüße.md"}, {"unicode_path", false}, {"host", 0}}),
       "identity/Grüße.md"},
      {"code page 437 from NTFS", "",
       entry("identity/Ça va.md",
             {{"legacy_name", "identity/Ça va.md"}, {"unicode_path", false}, {"host", 10}}),
       "identity/Ça va.md"},
      {"code page 437 from OS/2 HPFS", "",
       entry("identity/Ça va.md",
             {{"legacy_name", "identity/Ça va.md"}, {"unicode_path", false}, {"host", 6}}),
       "identity/Ça va.md"},
      {"code page 437 from VFAT", "",
       entry("identity/Ça va.md",
             {{"legacy_name", "identity/Ça va.md"}, {"unicode_path", false}, {"host", 14}}),
       "identity/Ça va.md"},
      {"the same bytes from MVS, which is no code page 437 maker", "",
       entry("identity/Ça va.md",
             {{"legacy_name", "identity/Ça va.md"}, {"unicode_path", false}, {"host", 11}}),
       "identity/\x80"
       "a va.md"},
      {"UTF-8 without the mark, from MS-DOS", "", entry("identity/中文.md", {{"host", 0}}),
       "identity/中文.md"},
      {"bytes that are not UTF-8, from Unix", "",
       entry("identity/café.md", {{"name_encoding", "latin-1"}}), "identity/caf\xe9.md"},
      {"marked as UTF-8 and not", "",
       entry("identity/café.md", {{"name_encoding", "latin-1"}, {"utf8_flag", true}}), "",
       "identity/caf\uFFFD.md", "the name is marked as UTF-8 but is not"},
      {"a name longer than the system takes", "", entry("identity/" + std::string(256, 'n')), "",
       "identity/" + std::string(256, 'n'), "File name too long"},
  };
  // Each case's archive: another tool's, or our backup of a workspace holding the file.
  std::vector<fs::path> zips;
  Json archives = Json::object();
  for (size_t i = 0; i < std::size(cases); ++i) {
    zips.push_back(base_ / ("names-" + std::to_string(i) + ".zip"));
    if (cases[i].file.empty()) {
      archives[zips.back().string()] = Json::array({cases[i].entry});
    } else {
      zips.back() = backed_up(cases[i].file, "ours", base_ / ("out-" + std::to_string(i)));
    }
  }
  test::make_raw_zips(archives);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.label);
    const std::string content = c.file.empty() ? "theirs" : "ours";
    if (!c.file.empty()) {
      // Stored as its bytes, marked as UTF-8 only when it is.
      const auto names = stored_names(read_file(zips[i]));
      ASSERT_TRUE(names.count(c.file)) << "stored under another name";
      EXPECT_EQ(names.at(c.file), is_valid_utf8(c.file));
    }
    // The user's file under the name a NUL would cut the entry's to.
    fs::remove_all(target());
    write_file(target() / "identity/x", "mine");
    auto r = import_workspace_backup_native(target(), zips[i]);
    ASSERT_TRUE(r) << r.error();
    std::map<std::string, std::string> tree = {{"identity", "folder"}, {"identity/x", "file mine"}};
    if (!c.restored.empty()) {
      tree[c.restored] = "file " + content;
      EXPECT_EQ(*r, (Json{{"restored_count", 1}, {"status", "ok"}}));
    } else {
      EXPECT_EQ((*r)["restored_count"], 0);
      EXPECT_EQ((*r)["status"], "partial");
      ASSERT_EQ((*r)["skipped"].size(), 1u) << *r;
      EXPECT_EQ((*r)["skipped"][0]["name"], c.listed);
      EXPECT_TRUE((*r)["skipped"][0]["reason"].get<std::string>().starts_with(c.reason))
          << (*r)["skipped"][0]["reason"];
    }
    EXPECT_EQ(test::tree_of(target()), tree);
  }
}

}  // namespace
}  // namespace zv::data
