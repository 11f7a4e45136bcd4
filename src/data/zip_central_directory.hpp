#pragma once
// The entries of a ZIP archive as its central directory declares them, read one at a time and
// without reading any entry: what an archive holds is counted cheaply, whatever it claims, and
// each entry's content can be checked against what the archive says it is.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace zv::data {

// One entry of the central directory (the ZIP64 values where the archive gives them).
struct CentralEntry {
  std::string_view name;   // valid during the visit only
  std::string_view extra;  // its extra fields, likewise
  uint16_t made_by = 0;    // the "version made by" field: the maker's system in its high byte
  uint32_t crc32 = 0;
  uint64_t size = 0;  // uncompressed
  // Where its local header begins in the file: the offset the archive records, moved by whatever
  // precedes the archive (as readers place it).
  uint64_t local_offset = 0;
  uint64_t record_at = 0;  // where this record begins in the file
};

// Calls `visit` with each entry of the central directory of the open archive `fd`, in order,
// until it answers false. Fails when the central directory cannot be found or is damaged.
Status visit_central_entries(int fd, const std::function<bool(const CentralEntry&)>& visit);

// The name fields of one header, read from the file.
struct HeaderName {
  std::string name;
  std::string extra;
};
// Those of the central directory's record at `record_at` (see CentralEntry).
Result<HeaderName> central_entry_name(int fd, uint64_t record_at);
// Those of the local header at `offset`.
Result<HeaderName> local_entry_name(int fd, uint64_t offset);

}  // namespace zv::data
