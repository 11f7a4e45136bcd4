#include "bridge/private_temp_dir.hpp"

#include <stdlib.h>

#include <cerrno>
#include <system_error>

#include "core/subprocess.hpp"
#include "core/utf8.hpp"
#include "data/open_below.hpp"
#include "data/remover.hpp"

namespace zv::bridge {

namespace fs = std::filesystem;

Result<PrivateTempDir> PrivateTempDir::create(const std::string& prefix) {
  std::error_code ec;
  fs::path parent = fs::temp_directory_path(ec);
  if (ec) return fail("no temporary folder: " + ec.message());
  ZV_TRY(parent_fd, data::open_dir(parent, Links::Follow));
  std::string pattern = (parent / (prefix + "XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    return fail("create a temporary folder in " + path_text(parent) +
                " failed: " + os_error_text(errno));
  }
  return PrivateTempDir(std::move(parent_fd), fs::path(pattern));
}

PrivateTempDir::~PrivateTempDir() {
  // What stays (nothing else could have written here) is left to the system's clean-up.
  if (parent_) (void)data::remove_below(parent_.get(), path_.filename().string());
}

}  // namespace zv::bridge
