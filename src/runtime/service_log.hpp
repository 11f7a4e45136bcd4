#pragma once
// The end of a workspace's service log.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "core/json.hpp"
#include "core/result.hpp"
#include "data/masking/secret_values.hpp"

namespace zv::runtime {

struct ServiceLog {
  std::string path;
  std::string content;
  bool truncated = false;  // the file holds more than was read
};
void to_json(Json& j, const ServiceLog& log);

// At most the last `max_bytes` bytes of the regular file `path` with its secrets masked (see
// masked_log_end.hpp), `known` ones by value too, read without holding the rest; `size` is the
// file's whole size when it was opened.
struct FileTail {
  std::string bytes;
  uint64_t size = 0;
};
Result<FileTail> read_file_tail(const std::filesystem::path& path, uint64_t max_bytes,
                                const data::SecretValues& known);

// The last `tail_bytes` bytes (default 40000, at most 400000) with its secrets masked (what the
// workspace stores by value too), invalid UTF-8 replaced.
Result<ServiceLog> zelmorvin_service_log(const std::string& workspace_id,
                                         std::optional<uint64_t> tail_bytes);

}  // namespace zv::runtime
