#pragma once
// A mark that long work holds on a file while it runs, seen by others without taking anything.
// A look that took a lock, however briefly, could leave that lock held by a child that another
// thread forked meanwhile and that has not reached its exec yet: the next look would then see
// work that does not run. The mark is a read lock of an open file description (fcntl), so the
// marks of two threads of one process see each other as those of two processes do.

#include <filesystem>

#include "core/result.hpp"
#include "core/unique_fd.hpp"

namespace zv::data {

class BusyMark {
 public:
  // Marks `<file>.lock` (made when missing) while it lives. Marks never wait for each other.
  static Result<BusyMark> hold(const std::filesystem::path& file);
  // Whether a mark on `<file>.lock` is held now, by this process or another.
  static Result<bool> held(const std::filesystem::path& file);

 private:
  explicit BusyMark(UniqueFd fd) : fd_(std::move(fd)) {}
  UniqueFd fd_;  // closing it lets the mark go
};

}  // namespace zv::data
