// A restore replaces a workspace's file only with an entry's whole content: an entry whose
// content is not what its archive declares (cut short, a wrong CRC-32, a wrong size, in its
// headers or in the central directory alone) is passed over and named, the file under its name
// keeps its bytes, and the entries beside it are restored. The same holds whichever way the archive
// records the sizes: in the local header, in a data descriptor after the data, or in ZIP64 fields.
#include <gtest/gtest.h>

#include <set>

#include "data/workspace_backup.hpp"
#include "support/temp_env.hpp"
#include "zip_tools.hpp"

namespace zv::data {
namespace {

namespace fs = std::filesystem;

class RestoreDamagedEntriesTest : public test::TempEnvTest {
 protected:
  fs::path ws() const { return root_ / "workspaces/w1"; }
};

// Text of `n` bytes that Deflate shrinks only somewhat, so a cut falls inside its data.
std::string varied_text(size_t n, unsigned seed) {
  std::string text;
  for (unsigned x = seed; text.size() < n;) {
    x = x * 1103515245u + 12345u;
    text += static_cast<char>('a' + (x >> 16) % 26);
  }
  return text;
}

TEST_F(RestoreDamagedEntriesTest, ADamagedEntryLeavesTheFileItWouldReplaceAsItWas) {
  const std::string mine = varied_text(1800, 1);
  const std::string archived = varied_text(1800, 2);
  struct Shape {
    std::string name;
    Json declared;  // how the entry differs from a whole one
  };
  const Shape shapes[] = {
      {"whole", Json::object()},
      {"compressed data cut short", {{"cut", 300}}},
      {"compressed data cut to nothing", {{"cut", 0}}},
      {"wrong CRC-32", {{"crc", 0x12345678}}},
      {"declared size larger", {{"size", archived.size() + 1}}},
      {"declared size smaller", {{"size", archived.size() - 1}}},
      {"stored data cut short", {{"method", 0}, {"cut", 300}}},
      {"stored data cut to nothing", {{"method", 0}, {"cut", 0}}},
      // The headers and the data agree; only the central directory, which the restore goes by,
      // declares otherwise: each check alone must see it.
      {"another CRC-32 in the central directory", {{"central_crc", 0x12345678}}},
      {"another size in the central directory", {{"central_size", archived.size() + 1}}},
  };
  std::vector<Json> cases;
  for (const Shape& shape : shapes) {
    Json entry{{"name", "notes/kept.md"}, {"data", archived}};
    entry.update(shape.declared);
    cases.push_back(Json::array({entry, {{"name", "notes/beside.md"}, {"data", "beside"}}}));
  }
  test::make_layout_zips(base_, cases);
  const auto layouts = test::zip_layouts();

  for (size_t s = 0; s < std::size(shapes); ++s) {
    for (size_t l = 0; l < layouts.size(); ++l) {
      SCOPED_TRACE(shapes[s].name + ", " + layouts[l].first);
      fs::remove_all(ws());
      fs::create_directories(ws() / "notes");
      write_file(ws() / "notes/kept.md", mine);
      auto r = import_workspace_backup_native(ws(), test::layout_zip(base_, s, l));
      ASSERT_TRUE(r) << r.error();
      EXPECT_EQ(read_file(ws() / "notes/beside.md"), "beside");
      std::set<std::string> names;
      for (const auto& e : fs::directory_iterator(ws() / "notes")) {
        names.insert(e.path().filename().string());
      }
      EXPECT_EQ(names, (std::set<std::string>{"beside.md", "kept.md"})) << "no temporary file";
      if (shapes[s].declared.empty()) {
        EXPECT_EQ(*r, (Json{{"restored_count", 2}, {"status", "ok"}}));
        EXPECT_TRUE(read_file(ws() / "notes/kept.md") == archived);
        continue;
      }
      EXPECT_TRUE(read_file(ws() / "notes/kept.md") == mine) << "the file keeps its bytes";
      EXPECT_EQ((*r)["restored_count"], 1);
      EXPECT_EQ((*r)["status"], "partial");
      EXPECT_EQ((*r)["skipped_count"], 1);
      ASSERT_EQ((*r)["skipped"].size(), 1u);
      EXPECT_EQ((*r)["skipped"][0]["name"], "notes/kept.md");
      EXPECT_TRUE((*r)["skipped"][0]["reason"].get<std::string>().starts_with("read failed: "))
          << (*r)["skipped"][0]["reason"];
    }
  }
}

}  // namespace
}  // namespace zv::data
