#pragma once
// How much a file system can still take.

#include <cstdint>
#include <filesystem>

#include "core/result.hpp"

namespace zv::data {

// Bytes available to this user on the file system holding `path`; the error is the system's.
Result<uint64_t> free_space_bytes(const std::filesystem::path& path);
// The same for the file system holding the open folder or file `fd`.
Result<uint64_t> free_space_bytes(int fd);

}  // namespace zv::data
