#pragma once
// What a move of the data root writes, measured by the walk its copy takes (links as links, each
// folder once): the bytes of the items it copies, the longest path it writes and the deepest
// folder. The move's check and the move judge a target by the same measure, in the same words.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "core/result.hpp"

namespace zv::data {

namespace fs = std::filesystem;

// The deepest folder below an item the move copies: its copy holds a folder open for each level.
inline constexpr size_t kMaxMoveDepth = 256;

struct MoveMeasure {
  uint64_t bytes = 0;
  std::string longest;   // the longest path below the root, the item's name first
  std::string too_deep;  // the first folder deeper than kMaxMoveDepth below its item ("" for none)
  void add(const MoveMeasure& other);
};

// The item `name` of the open root `root_fd` (found at `root`): a folder walked as the copy walks
// it, a file by its size. Fails as that walk fails (past its budget of entries).
Result<MoveMeasure> measure_move_item(int root_fd, const fs::path& root, const std::string& name,
                                      bool is_dir);

// Refuses, in the words the check and the move both say, a move into `target` of what `measure`
// found: a path longer than the system takes, a folder deeper than the move handles, or more than
// `free_mb` (the target volume's free MiB) holds with room to spare.
Status refuse_move_measure(const fs::path& target, const MoveMeasure& measure, double free_mb);

// What a move of `bytes` needs free, in MiB: its data with a tenth to spare, and room left over.
double needed_free_mb(uint64_t bytes);

// Free MiB on the volume of `target` (of the nearest folder above it that is there, when it is
// not there yet); 0 when unknown.
double free_space_mb(const fs::path& target);

// Why the move stops at its item `name` (a folder or a file) that it cannot copy.
std::string move_item_failed(const std::string& name, bool is_dir, const std::string& error);

}  // namespace zv::data
