/*
 * Creates a writer folder under the system temporary folder and pairs it with its full path; the
 * folder object owns the removal.
 */
#include "bridge/private_temp_dir.hpp"

#include <system_error>

#include "core/utf8.hpp"
#include "data/open_below.hpp"

namespace zv::bridge {

namespace fs = std::filesystem;

Result<PrivateTempDir> PrivateTempDir::create(const std::string& prefix) {
  std::error_code ec;
  // The error_code overload turns a missing temporary folder into a failure rather than an
  // exception.
  fs::path parent = fs::temp_directory_path(ec);
  if (ec) return fail("no temporary folder: " + ec.message());
  ZV_TRY(parent_fd, data::open_dir(parent, Links::Follow));
  auto folder = data::WriterFolder::create(parent_fd.get(), prefix);
  if (!folder) {
    return fail("create a temporary folder in " + path_text(parent) + " failed: " + folder.error());
  }
  // The parent joined with the folder's name gives the path callers pass on.
  fs::path path = parent / folder->name();
  return PrivateTempDir(std::move(*folder), std::move(path));
}

}  // namespace zv::bridge
