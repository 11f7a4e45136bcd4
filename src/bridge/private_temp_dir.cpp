#include "bridge/private_temp_dir.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <system_error>

#include "core/subprocess.hpp"
#include "core/utf8.hpp"
#include "data/open_below.hpp"
#include "data/remover.hpp"
#include "data/writer_mark.hpp"

namespace zv::bridge {

namespace fs = std::filesystem;

namespace {

// Whether `name` is a folder of `prefix` whose writer is gone ("<prefix><writer mark>-…", see
// data/writer_mark.hpp): a zombie has ended, and one killed with the program may wait long for
// whoever reaps it. A process in another pid namespace need not answer to its pid: the folder's
// lock tells then.
bool dead_process_folder(std::string_view name, const std::string& prefix) {
  if (!name.starts_with(prefix)) return false;
  auto mark = data::read_writer_mark(name.substr(prefix.size()));
  return mark && !data::writer_runs(mark->first);
}

void remove_dead_folders(int parent_fd, const std::string& prefix) {
  const uid_t uid = ::geteuid();
  // Clearing what dead runs left is a courtesy: a folder that cannot be listed only stays.
  (void)data::for_each_name(parent_fd, [&](const char* name) {
    if (!dead_process_folder(name, prefix)) return;
    UniqueFd dir(::openat(parent_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st;
    if (!dir || ::fstat(dir.get(), &st) != 0 || st.st_uid != uid) return;
    if (::flock(dir.get(), LOCK_EX | LOCK_NB) != 0) return;
    (void)data::remove_below(parent_fd, name,
                             {.judge = data::only_entry(st.st_dev, st.st_ino, "")});
  });
}

}  // namespace

Result<PrivateTempDir> PrivateTempDir::create(const std::string& prefix) {
  std::error_code ec;
  fs::path parent = fs::temp_directory_path(ec);
  if (ec) return fail("no temporary folder: " + ec.message());
  ZV_TRY(parent_fd, data::open_dir(parent, Links::Follow));
  remove_dead_folders(parent_fd.get(), prefix);
  std::string pattern = (parent / (prefix + data::own_writer_mark() + "XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    return fail("create a temporary folder in " + path_text(parent) +
                " failed: " + os_error_text(errno));
  }
  UniqueFd self(::open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!self || ::flock(self.get(), LOCK_EX) != 0) {
    const std::string why = os_error_text(errno);
    ::rmdir(pattern.c_str());
    return fail("lock the temporary folder " + pattern + " failed: " + why);
  }
  return PrivateTempDir(std::move(parent_fd), std::move(self), fs::path(pattern));
}

PrivateTempDir::~PrivateTempDir() {
  // What stays (nothing else could have written here) goes with the next folder of its kind.
  if (parent_) (void)data::remove_below(parent_.get(), path_.filename().string());
}

}  // namespace zv::bridge
