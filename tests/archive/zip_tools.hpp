#pragma once
// Other tools' view of our archives, and archives made by other tools: Python's zipfile; and our
// own reader's view.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/json.hpp"
#include "core/subprocess.hpp"
#include "data/zip_archive.hpp"

namespace zv::test {

namespace fs = std::filesystem;

inline std::string run_python(const std::string& code, std::vector<std::string> args = {}) {
  std::vector<std::string> argv = {"python3", "-c", code};
  argv.insert(argv.end(), args.begin(), args.end());
  auto out = run_capture({.argv = argv});
  EXPECT_TRUE(out && out->status.success()) << (out ? out->err : out.error());
  return out ? out->out : std::string();
}

// {name: {"method": compression number, "time": [y, m, d, h, min, s], "data": text}} in order.
inline Json list_zip(const fs::path& zip) {
  std::string out = run_python(R"(
import json, sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
print(json.dumps({i.filename: {"method": i.compress_type, "time": list(i.date_time),
                               "data": z.read(i).decode("utf-8", "replace")}
                  for i in z.infolist()}))
)",
                               {zip.string()});
  auto parsed = parse_json(out);
  EXPECT_TRUE(parsed) << out;
  return parsed ? *parsed : Json();
}

inline std::vector<std::string> zip_names(const fs::path& zip) {
  std::vector<std::string> names;
  Json listing = list_zip(zip);
  for (auto& [name, _] : listing.items()) names.push_back(name);
  return names;
}

// Writes archives with Python, in one run: `archives` maps each archive's path to its entries,
// a list of [name, text], or [name, target, "link"] for a link entry as Unix tools store one;
// `method` one of "ZIP_DEFLATED", "ZIP_BZIP2", "ZIP_LZMA", "ZIP_STORED".
inline void make_zips(const Json& archives, const std::string& method = "ZIP_DEFLATED") {
  run_python(R"(
import json, sys, zipfile
for path, entries in json.loads(sys.argv[2]).items():
    with zipfile.ZipFile(path, "w", getattr(zipfile, sys.argv[1])) as z:
        for name, text, *kind in entries:
            if kind == ["link"]:
                name = zipfile.ZipInfo(name)
                name.external_attr = 0o120777 << 16
            z.writestr(name, text)
)",
             {method, archives.dump()});
}

inline void make_zip(const fs::path& zip, const Json& entries,
                     const std::string& method = "ZIP_DEFLATED") {
  make_zips(Json{{zip.string(), entries}}, method);
}

// name -> content in order, as our reader sees the archive: no other process, so nothing of it
// counts towards the peak memory of the children a test measures.
inline std::vector<std::pair<std::string, std::string>> read_zip(const fs::path& zip) {
  auto opened = data::ZipReader::open(zip);
  EXPECT_TRUE(std::holds_alternative<data::ZipReader>(opened));
  std::vector<std::pair<std::string, std::string>> out;
  if (!std::holds_alternative<data::ZipReader>(opened)) return out;
  auto& reader = std::get<data::ZipReader>(opened);
  for (;;) {
    auto next = reader.next();
    EXPECT_TRUE(next) << next.error();
    if (!next || !*next) break;
    std::string content;
    EXPECT_TRUE(reader.read([&](std::string_view chunk) {
      content.append(chunk);
      return true;
    }));
    out.emplace_back((*next)->name, content);
  }
  return out;
}

}  // namespace zv::test
