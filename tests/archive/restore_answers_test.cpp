// A restore reads every archive that the common tools read (an archive comment of any length
// the format allows, names as older tools spell them), says which entries it passed over instead
// of a plain "ok", and counts each file it wrote once.
#include <gtest/gtest.h>

#include <map>

#include "data/workspace_backup.hpp"
#include "support/temp_env.hpp"
#include "support/tree_listing.hpp"
#include "zip_tools.hpp"

namespace zv::data {
namespace {

namespace fs = std::filesystem;

class RestoreAnswersTest : public test::TempEnvTest {
 protected:
  fs::path ws() { return root_ / "workspaces" / "w1"; }
};

TEST_F(RestoreAnswersTest, ArchiveCommentsOfEveryLengthAreRead) {
  // Lengths around the few kilobytes a reader looks back by default, up to the format's most.
  const std::pair<int, std::string> cases[] = {
      {0, "x"}, {100, "x"}, {16000, "x"}, {16500, "ab"}, {30000, "x"}, {65535, "note "},
  };
  std::string lengths;
  for (const auto& [length, filler] : cases) {
    lengths += std::to_string(length) + ":" + filler + "\n";
  }
  test::run_python(R"(
import sys, zipfile
for n, line in enumerate(sys.argv[2].splitlines()):
    length, filler = line.split(":", 1)
    path = "%s/commented-%d.zip" % (sys.argv[1], n)
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("identity/SOUL.md", "soul")
        z.writestr("skills/a/SKILL.md", "skill")
        z.comment = (filler.encode() * int(length))[:int(length)]
    assert len(zipfile.ZipFile(path).comment) == int(length)
)",
                   {base_.string(), lengths});
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].first);
    fs::remove_all(ws());
    auto r =
        import_workspace_backup_native(ws(), base_ / ("commented-" + std::to_string(i) + ".zip"));
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, (Json{{"restored_count", 2}, {"status", "ok"}}));
    EXPECT_EQ(read_file(ws() / "skills/a/SKILL.md"), "skill");
  }
}

// Each entry is checked against the central directory's record in its place, whatever name the
// entry spells (a legacy name with a Unicode path field beside it or alone, read as code page
// 437 from a maker on MS-DOS; backslashes between folders) and wherever the central directory
// lists its record.
// Entries that name one file leave one file, the last whole one's content, and count once.
// Every case in each way an archive records sizes.
TEST_F(RestoreAnswersTest, EntriesAreCheckedByTheirPlaceAndFilesCountedOnce) {
  struct Case {
    std::string name;
    Json entries;
    std::map<std::string, std::string> tree;  // the workspace afterwards
    Json answer;
  };
  auto entry = [](std::string name, std::string data, Json more = Json::object()) {
    Json e{{"name", std::move(name)}, {"data", std::move(data)}};
    e.update(more);
    return e;
  };
  auto ok = [](int restored) { return Json{{"restored_count", restored}, {"status", "ok"}}; };
  const Case cases[] = {
      {"a legacy name with its Unicode path",
       {entry("notes/Grüße.md", "grüße", {{"legacy_name", "notes/Grüße.md"}}),
        entry("beside.md", "beside")},
       {{"beside.md", "file beside"}, {"notes", "folder"}, {"notes/Grüße.md", "file grüße"}},
       ok(2)},
      {"a legacy name alone",
       {entry("notes/Grüße.md", "grüße",
              {{"legacy_name", "notes/Grüße.md"}, {"unicode_path", false}, {"host", 0}})},
       {{"notes", "folder"}, {"notes/Grüße.md", "file grüße"}},
       ok(1)},
      {"a legacy name marked as UTF-8",
       {entry("Grüße.md", "grüße",
              {{"legacy_name", "Grüße.md"}, {"unicode_path", false}, {"utf8_flag", true}}),
        entry("beside.md", "beside")},
       {{"beside.md", "file beside"}},
       {{"restored_count", 1},
        {"skipped", Json::array({{{"name", "Gr\uFFFD\uFFFDe.md"},
                                  {"reason", "the name is marked as UTF-8 but is not"}}})},
        {"skipped_count", 1},
        {"status", "partial"}}},
      {"backslashes between folders",
       {entry("notes\\kept.md", "kept")},
       {{"notes", "folder"}, {"notes/kept.md", "file kept"}},
       ok(1)},
      {"the central directory in another order than the local headers",
       {entry("a.md", "a", {{"central_at", 2}}), entry("sub/b.md", "bb", {{"central_at", 0}}),
        entry("c.md", "ccc", {{"central_at", 1}})},
       {{"a.md", "file a"}, {"c.md", "file ccc"}, {"sub", "folder"}, {"sub/b.md", "file bb"}},
       ok(3)},
      {"one name twice",
       {entry("notes/a.md", "first"), entry("notes/a.md", "second")},
       {{"notes", "folder"}, {"notes/a.md", "file second"}},
       ok(1)},
      {"one file by two spellings",
       {entry("notes/a.md", "first"), entry("./notes//a.md", "second"), entry("b.md", "b")},
       {{"b.md", "file b"}, {"notes", "folder"}, {"notes/a.md", "file second"}},
       ok(2)},
      {"one name twice, the later one damaged",
       {entry("notes/a.md", "first"), entry("notes/a.md", "second", {{"central_crc", 1}})},
       {{"notes", "folder"}, {"notes/a.md", "file first"}},
       {{"restored_count", 1},
        {"skipped", Json::array({{{"name", "notes/a.md"}, {"reason", "read failed: "}}})},
        {"skipped_count", 1},
        {"status", "partial"}}},
      // Records that name one local header: the entry is checked against the one it matches,
      // and the others are named, as nothing was written under their names.
      {"a record naming the next entry's local header",
       {entry("a.md", "a"), entry("sub/b.md", "c", {{"place", "next"}}), entry("c.md", "c")},
       {{"a.md", "file a"}, {"c.md", "file c"}},
       {{"restored_count", 2},
        {"skipped",
         Json::array({{{"name", "sub/b.md"}, {"reason", "its data is another entry's"}}})},
        {"skipped_count", 1},
        {"status", "partial"}}},
      {"a record naming the previous entry's local header",
       {entry("a.md", "a"), entry("dup.md", "a", {{"place", "previous"}}), entry("c.md", "c")},
       {{"a.md", "file a"}, {"c.md", "file c"}},
       {{"restored_count", 2},
        {"skipped", Json::array({{{"name", "dup.md"}, {"reason", "its data is another entry's"}}})},
        {"skipped_count", 1},
        {"status", "partial"}}},
  };
  std::vector<Json> entries;
  for (const Case& c : cases) entries.push_back(c.entries);
  test::make_layout_zips(base_, entries);

  const auto layouts = test::zip_layouts();
  for (size_t c = 0; c < std::size(cases); ++c) {
    for (size_t l = 0; l < layouts.size(); ++l) {
      SCOPED_TRACE(cases[c].name + ", " + layouts[l].first);
      fs::remove_all(ws());
      auto r = import_workspace_backup_native(ws(), test::layout_zip(base_, c, l));
      ASSERT_TRUE(r) << r.error();
      EXPECT_EQ(test::tree_of(ws()), cases[c].tree);
      // A damaged entry's reason goes on with what the reader found, which differs by layout.
      Json answer = *r;
      if (answer.contains("skipped")) {
        for (Json& skipped : answer["skipped"]) {
          std::string reason = skipped["reason"];
          if (reason.starts_with("read failed: ")) skipped["reason"] = "read failed: ";
        }
      }
      EXPECT_EQ(answer, cases[c].answer);
    }
  }
}

// Records that name one local header may declare different contents: the entry read there is
// whole when it is what one of them declares, and that one is its own record when none is spelled
// as the entry. (Where the archive library reads it by the first, after its data with a data
// descriptor, the library refuses it: sizes in the local header only.)
TEST_F(RestoreAnswersTest, AnEntryIsWholeByTheRecordItMatches) {
  struct Case {
    std::string name;
    Json entries;
    std::map<std::string, std::string> tree;
    int restored;
    std::string unmatched;  // the record named as having no entry of its own
  };
  const Case cases[] = {
      {"the matching record spelled as the entry",
       {{{"name", "a.md"}, {"data", "a"}},
        {{"name", "sub/b.md"}, {"data", "b"}, {"place", "next"}},
        {{"name", "c.md"}, {"data", "c"}}},
       {{"a.md", "file a"}, {"c.md", "file c"}},
       2,
       "sub/b.md"},
      {"no record spelled as the entry, the second one matching",
       {{{"name", "read.md"}, {"central_name", "first.md"}, {"data", "c"}, {"central_crc", 1}},
        {{"name", "second.md"}, {"data", "c"}, {"place", "previous"}}},
       {{"read.md", "file c"}},
       1,
       "first.md"},
  };
  Json archives = Json::object();
  for (size_t i = 0; i < std::size(cases); ++i) {
    archives[(base_ / ("shared-" + std::to_string(i) + ".zip")).string()] = cases[i].entries;
  }
  test::make_raw_zips(archives);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    fs::remove_all(ws());
    auto r = import_workspace_backup_native(ws(), base_ / ("shared-" + std::to_string(i) + ".zip"));
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(test::tree_of(ws()), cases[i].tree);
    EXPECT_EQ(*r, (Json{{"restored_count", cases[i].restored},
                        {"skipped", Json::array({{{"name", cases[i].unmatched},
                                                  {"reason", "its data is another entry's"}}})},
                        {"skipped_count", 1},
                        {"status", "partial"}}));
  }
}

// Each archive holds one entry the workspace cannot take and one it can: the answer restores
// the one, names the other with its reason, and is "partial".
TEST_F(RestoreAnswersTest, SkippedEntriesAreNamedWithTheirReason) {
  struct Case {
    std::string entry;       // the entry passed over
    std::string content;     // its content ("/" at the end of the name: a folder entry)
    std::string in_the_way;  // what the workspace holds: "dir:NAME" or "file:NAME"
    std::string reason;
  };
  const Case cases[] = {
      {"identity", "file over a folder", "dir:identity/x", "a folder is in its place"},
      {"notes/", "", "file:notes", "a file is in its place"},
      {"notes/a.md", "below a file", "file:notes", "create folder failed: "},
      {"../x", "up", "", "relative path must not contain parent directory references (..)"},
      {"/abs-entry", "abs", "", "relative path must not be absolute"},
  };
  Json archives = Json::object();
  for (size_t i = 0; i < std::size(cases); ++i) {
    archives[(base_ / ("mixed-" + std::to_string(i) + ".zip")).string()] =
        Json::array({{cases[i].entry, cases[i].content}, {"skills/ok.md", "ok"}});
  }
  test::make_zips(archives);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.entry);
    fs::remove_all(ws());
    if (c.in_the_way.starts_with("dir:")) fs::create_directories(ws() / c.in_the_way.substr(4));
    if (c.in_the_way.starts_with("file:")) write_file(ws() / c.in_the_way.substr(5), "mine");
    fs::path zip = base_ / ("mixed-" + std::to_string(i) + ".zip");
    auto r = import_workspace_backup_native(ws(), zip);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ((*r)["restored_count"], 1);
    EXPECT_EQ((*r)["status"], "partial");
    EXPECT_EQ((*r)["skipped_count"], 1);
    ASSERT_EQ((*r)["skipped"].size(), 1u);
    EXPECT_EQ((*r)["skipped"][0]["name"], c.entry);
    EXPECT_TRUE((*r)["skipped"][0]["reason"].get<std::string>().starts_with(c.reason))
        << (*r)["skipped"][0]["reason"];
    EXPECT_EQ(read_file(ws() / "skills/ok.md"), "ok");
    if (c.in_the_way.starts_with("file:")) {
      EXPECT_EQ(read_file(ws() / c.in_the_way.substr(5)), "mine");
    }
  }

  // A link entry, as Unix tools store one, is named too.
  fs::remove_all(ws());
  fs::path zip = base_ / "link.zip";
  test::make_zip(zip, Json::array({{"link", "/etc/passwd", "link"}}));
  auto r = import_workspace_backup_native(ws(), zip);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(
      *r,
      (Json{{"restored_count", 0},
            {"skipped", Json::array({{{"name", "link"}, {"reason", "links are not restored"}}})},
            {"skipped_count", 1},
            {"status", "partial"}}));
}

// However many entries are passed over, the answer lists the first hundred and counts all.
TEST_F(RestoreAnswersTest, TheSkippedListIsBounded) {
  fs::path zip = base_ / "many.zip";
  test::run_python(R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z:
    for n in range(250):
        z.writestr("../up-%d" % n, "x")
)",
                   {zip.string()});
  auto r = import_workspace_backup_native(ws(), zip);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ((*r)["skipped_count"], 250);
  EXPECT_EQ((*r)["skipped"].size(), 100u);
  EXPECT_EQ((*r)["skipped"][99]["name"], "../up-99");
}

}  // namespace
}  // namespace zv::data
