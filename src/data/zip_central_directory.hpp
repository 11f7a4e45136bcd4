#pragma once
// The entries of a ZIP archive as its central directory declares them, read one at a time and
// without reading any entry: what an archive holds is counted cheaply, whatever it claims, and
// each entry's content can be checked against what the archive says it is.

#include <cstdint>
#include <functional>
#include <string_view>

#include "core/result.hpp"

namespace zv::data {

// One entry of the central directory (the ZIP64 values where the archive gives them).
struct CentralEntry {
  std::string_view name;  // valid during the visit only
  uint32_t crc32 = 0;
  uint64_t size = 0;          // uncompressed
  uint64_t local_offset = 0;  // where its local header begins, as the archive records it
};

// Calls `visit` with each entry of the central directory of the open archive `fd`, in order,
// until it answers false. Fails when the central directory cannot be found or is damaged.
Status visit_central_entries(int fd, const std::function<bool(const CentralEntry&)>& visit);

}  // namespace zv::data
