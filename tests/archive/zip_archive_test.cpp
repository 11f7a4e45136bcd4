/*
 * Tests ZipWriter and ZipReader against other tools. The writer's output is read back with
 * test::list_zip and a Python script, and the reader is given archives made by make_zip and a
 * fixture script. A ZipWriter is used as create, then add for each entry, then finish; destroying
 * it before finish leaves no file. ZipReader::open returns either a reader or an OpenError that
 * says whether the file was missing or was not an archive.
 */
#include "data/zip_archive.hpp"

#include <gtest/gtest.h>

#include <ctime>
#include <sstream>

#include "support/temp_env.hpp"
#include "zip_tools.hpp"

namespace zv::data {
namespace {

namespace fs = std::filesystem;

class ZipArchiveTest : public test::TempEnvTest {};

TEST_F(ZipArchiveTest, WrittenArchiveReadsElsewhereWithDeflateAndUtcTime) {
  // A +8 zone, so a stamp taken in local time would differ from UTC by eight hours.
  test::EnvVar tz("TZ", "Asia/Shanghai");
  // Makes the C library pick up the changed TZ before any time conversion.
  tzset();
  fs::path zip = base_ / "out.zip";
  std::time_t before = std::time(nullptr);
  {
    auto writer = ZipWriter::create(zip);
    ASSERT_TRUE(writer) << writer.error();
    ASSERT_TRUE(writer->add("a/b.txt", std::string(5000, 'x')));
    ASSERT_TRUE(writer->add("中文/名.md", "内容"));
    ASSERT_TRUE(writer->add("empty", ""));
    ASSERT_TRUE(writer->finish());
  }
  // The finished archive is readable and writable by its owner only.
  EXPECT_EQ(fs::status(zip).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  Json listing = test::list_zip(zip);
  ASSERT_EQ(listing.size(), 3u);
  EXPECT_EQ(listing["a/b.txt"]["data"], std::string(5000, 'x'));
  EXPECT_EQ(listing["中文/名.md"]["data"], "内容");
  EXPECT_EQ(listing["empty"]["data"], "");
  std::tm utc{};
  gmtime_r(&before, &utc);
  for (auto& [name, info] : listing.items()) {
    SCOPED_TRACE(name);
    EXPECT_EQ(info["method"], 8);  // Deflate
    // Index 0 of the listed time is the year and index 2 the day of the month.
    EXPECT_EQ(info["time"][0], utc.tm_year + 1900);
    EXPECT_EQ(info["time"][2], utc.tm_mday);
    // The hour is UTC's, not the +8 local one (allowing for an hour that turned meanwhile).
    int hour = info["time"][3];
    EXPECT_TRUE(hour == utc.tm_hour || hour == (utc.tm_hour + 1) % 24) << hour;
  }
  std::time_t after = std::time(nullptr);
  // The extended timestamp, which unzip prefers, holds the true time in the local header and
  // in the central directory alike.
  std::string stamps = test::run_python(R"(
import struct, sys, zipfile
def stamp(extra):
    at = 0
    while at + 4 <= len(extra):
        kind, size = struct.unpack_from("<HH", extra, at)
        if kind == 0x5455:
            return struct.unpack_from("<I", extra, at + 5)[0]
        at += 4 + size
raw = open(sys.argv[1], "rb").read()
for info in zipfile.ZipFile(sys.argv[1]).infolist():
    name_len, extra_len = struct.unpack_from("<HH", raw, info.header_offset + 26)
    local = raw[info.header_offset + 30 + name_len:][:extra_len]
    print(stamp(info.extra), stamp(local))
)",
                                        {zip.string()});
  // Each line holds one entry's extended timestamps, from the central directory and from the local
  // header, in Unix seconds. They must match each other and fall between before and after.
  std::istringstream lines(stamps);
  int count = 0;
  for (std::string central, local; lines >> central >> local; ++count) {
    EXPECT_EQ(central, local);
    EXPECT_GE(std::stoll(central), before);
    EXPECT_LE(std::stoll(central), after);
  }
  // One line per written entry, so all 3 entries carry the timestamp in both headers.
  EXPECT_EQ(count, 3) << stamps;
  // Restores the zone so later tests run with the default time settings.
  unsetenv("TZ");
  tzset();
}

TEST_F(ZipArchiveTest, UnfinishedWriterLeavesNoFile) {
  fs::path zip = base_ / "partial.zip";
  {
    auto writer = ZipWriter::create(zip);
    ASSERT_TRUE(writer);
    // The writer goes out of scope after add without finish.
    ASSERT_TRUE(writer->add("a", "b"));
  }
  EXPECT_FALSE(fs::exists(zip));
  auto missing_dir = ZipWriter::create(base_ / "no/such/dir/x.zip");
  ASSERT_FALSE(missing_dir);
  // The error carries the system's message and errno.
  EXPECT_EQ(missing_dir.error(), "No such file or directory (os error 2)");
}

TEST_F(ZipArchiveTest, ReadsEntriesOfEveryCompressionOtherToolsWrite) {
  // Includes stored entries, which are not compressed at all.
  for (std::string method : {"ZIP_DEFLATED", "ZIP_BZIP2", "ZIP_LZMA", "ZIP_STORED"}) {
    SCOPED_TRACE(method);
    fs::path zip = base_ / (method + ".zip");
    test::make_zip(zip, Json::array({{"dir/é.txt", std::string(3000, 'q')}, {"b", "bee"}}), method);
    auto entries = test::read_zip(zip);
    ASSERT_EQ(entries.size(), 2u);
    // Entries come back in the order they were written, and the non-ASCII name survives intact.
    EXPECT_EQ(entries[0].first, "dir/é.txt");
    EXPECT_EQ(entries[0].second, std::string(3000, 'q'));
    EXPECT_EQ(entries[1].second, "bee");
  }
  fs::path raw = base_ / "raw.zip";
  // The fixture script writes zstd and xz entries, which make_zip does not produce.
  auto made = run_capture(
      {.argv = {"python3", ZV_SOURCE_DIR "/tests/fixtures/make_raw_zip.py", raw.string(),
                "zstd:z/zstd.txt:zstandard text", "xz:x/xz.txt:xz text"}});
  ASSERT_TRUE(made && made->status.success()) << (made ? made->err : made.error());
  auto entries = test::read_zip(raw);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0], (std::pair<std::string, std::string>{"z/zstd.txt", "zstandard text"}));
  EXPECT_EQ(entries[1], (std::pair<std::string, std::string>{"x/xz.txt", "xz text"}));
}

TEST_F(ZipArchiveTest, OpenErrorsTellMissingFileFromNonArchive) {
  auto missing = ZipReader::open(base_ / "none.zip");
  ASSERT_TRUE(std::holds_alternative<ZipReader::OpenError>(missing));
  // A missing file is reported as not_a_zip false, which tells it apart from a file that is not an
  // archive.
  EXPECT_FALSE(std::get<ZipReader::OpenError>(missing).not_a_zip);
  write_file(base_ / "text.zip", "just some text\n");
  auto text = ZipReader::open(base_ / "text.zip");
  ASSERT_TRUE(std::holds_alternative<ZipReader::OpenError>(text));
  EXPECT_TRUE(std::get<ZipReader::OpenError>(text).not_a_zip);
  // A non-archive also carries a non-empty message text.
  EXPECT_FALSE(std::get<ZipReader::OpenError>(text).text.empty());
}

}  // namespace
}  // namespace zv::data
