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

// Writes archives byte by byte, so an entry can declare what its content is not: `archives` maps
// each archive's path to its entries, each {"name", "data"} with optionally "method" (0 stored,
// 8 Deflate, the default), "cut" (how many bytes of the compressed data are kept), "crc" and
// "size" (declared in place of the true ones), "central_crc" and "central_size" (declared so by
// the central directory alone), "descriptor" (CRC and sizes in a data descriptor after the data,
// zeros in the local header), "zip64" (sizes and offset in ZIP64 fields) and "legacy_name" (the
// name the headers hold, in code page 437, with "name" in UTF-8 in a Unicode path field beside
// it, as older tools write names; with "unicode_path" false, without that field) and "utf8_flag"
// (the name marked as UTF-8), "name_encoding" (how the name's text becomes its bytes: "latin-1"
// for a name that is not UTF-8), "host" (the maker's system in "version made by": 0 MS-DOS, 11
// NTFS, 3 Unix, the default), "central_name" (the central directory spells the name so, the
// local header as "name"), "central_at" (where the record stands in the central directory, by
// sort order; the local headers' order by default), "place" ("previous" or "next": the entry has
// no local header and data of its own; its record names the local header written before it or
// after it), "preceded_by" (text written before the archive, as a self-extracting archive's
// program; its recorded offsets are left as they are, so readers place them by the end record).
inline void make_raw_zips(const Json& archives) {
  run_python(R"(
import json, struct, sys, zlib
for path, entries in json.loads(sys.argv[1]).items():
    out = b""
    central = []
    last = 0
    for index, e in enumerate(entries):
        data, method = e["data"].encode(), e.get("method", 8)
        encoding = e.get("name_encoding", "utf-8")
        name, unicode_path = e["name"].encode(encoding), b""
        if "legacy_name" in e:
            utf8, name = name, e["legacy_name"].encode("cp437")
            if e.get("unicode_path", True):
                unicode_path = struct.pack("<HHBI", 0x7075, 5 + len(utf8), 1, zlib.crc32(name))
                unicode_path += utf8
        if method == 8:
            c = zlib.compressobj(6, zlib.DEFLATED, -15)
            comp = c.compress(data) + c.flush()
        else:
            comp = data
        comp = comp[:e.get("cut", len(comp))]
        crc, size = e.get("crc", zlib.crc32(data)), e.get("size", len(data))
        flags, zip64, offset = 8 if e.get("descriptor") else 0, e.get("zip64", False), len(out)
        flags |= 0x800 if e.get("utf8_flag") else 0
        version = 45 if zip64 else 20
        local = (0, 0, 0) if flags & 8 else (crc, len(comp), size)
        local_extra = b""
        if zip64:
            local_extra = struct.pack("<HHQQ", 1, 16, local[2], local[1])
            local = (local[0], 0xFFFFFFFF, 0xFFFFFFFF)
        local_extra += unicode_path
        if e.get("place") == "previous":
            offset = last
        elif not e.get("place"):
            last = offset
            out += struct.pack("<4sHHHHHIIIHH", b"PK\x03\x04", version, flags, method, 0, 0x21,
                               *local, len(name), len(local_extra)) + name + local_extra + comp
            if flags & 8:
                out += struct.pack("<IIQQ" if zip64 else "<IIII", 0x08074B50, crc, len(comp),
                                   size)
        crc, size = e.get("central_crc", crc), e.get("central_size", size)
        fields, extra = (crc, len(comp), size, offset), b""
        if zip64:
            extra = struct.pack("<HHQQQ", 1, 24, size, len(comp), offset)
            fields = (crc, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF)
        extra += unicode_path
        if "central_name" in e:
            name = e["central_name"].encode(encoding)
        made_by = e.get("host", 3) << 8 | 0x1E
        record = struct.pack("<4sHHHHHHIIIHHHHHII", b"PK\x01\x02", made_by, version, flags,
                             method, 0, 0x21, *fields[:3], len(name), len(extra), 0, 0, 0,
                             0o100644 << 16, fields[3]) + name + extra
        central.append((e.get("central_at", index), record))
    central = b"".join(record for _, record in sorted(central, key=lambda r: r[0]))
    end = struct.pack("<4sHHHHIIH", b"PK\x05\x06", 0, 0, len(entries), len(entries),
                      len(central), len(out), 0)
    with open(path, "wb") as f:
        f.write("".join(e.get("preceded_by", "") for e in entries).encode() + out + central + end)
)",
             {archives.dump()});
}

// The ways an archive records an entry's sizes, as make_raw_zips options: in the local header,
// in a data descriptor after the data, in ZIP64 fields, and both.
inline std::vector<std::pair<std::string, Json>> zip_layouts() {
  return {
      {"sizes in the local header", Json::object()},
      {"data descriptor", {{"descriptor", true}}},
      {"ZIP64", {{"zip64", true}}},
      {"ZIP64 data descriptor", {{"descriptor", true}, {"zip64", true}}},
  };
}

// The archive that make_layout_zips writes for case `c` in layout `l`.
inline fs::path layout_zip(const fs::path& dir, size_t c, size_t l) {
  return dir / ("case" + std::to_string(c) + "-layout" + std::to_string(l) + ".zip");
}

// Writes each case (a list of make_raw_zips entries) into `dir` once in each of zip_layouts().
inline void make_layout_zips(const fs::path& dir, const std::vector<Json>& cases) {
  const auto layouts = zip_layouts();
  Json archives = Json::object();
  for (size_t c = 0; c < cases.size(); ++c) {
    for (size_t l = 0; l < layouts.size(); ++l) {
      Json entries = cases[c];
      for (Json& e : entries) e.update(layouts[l].second);
      archives[layout_zip(dir, c, l).string()] = entries;
    }
  }
  make_raw_zips(archives);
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
