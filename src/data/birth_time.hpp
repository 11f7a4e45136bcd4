#pragma once
// When a file was made, as the file system records it (its birth time). An inode number is given
// to a new file once the old one is gone, so a folder made by hand where the program's was
// removed may bear its device and inode: the birth time tells the two apart.

#include <cstdint>
#include <optional>

namespace zv::data {

// In nanoseconds; none where the file system does not tell. The entry `name` of `dir_fd` is
// looked at as it is (a link as the link); an empty name looks at `dir_fd` itself.
std::optional<int64_t> birth_time_ns(int dir_fd, const char* name = "");

}  // namespace zv::data
