#include "data/writer_folder.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <string_view>

#include "core/subprocess.hpp"
#include "data/open_below.hpp"
#include "data/remover.hpp"
#include "data/writer_mark.hpp"

namespace zv::data {

namespace {

// Whether `name` is a folder of `prefix` whose writer is gone: a zombie has ended, and one killed
// with the program may wait long for whoever reaps it. A writer in another pid namespace need not
// answer to its pid: the folder's lock tells then.
bool dead_writers_folder(std::string_view name, const std::string& prefix) {
  if (!name.starts_with(prefix)) return false;
  auto mark = read_writer_mark(name.substr(prefix.size()));
  return mark && !writer_runs(mark->first);
}

}  // namespace

void remove_dead_writer_folders(int parent_fd, const std::string& prefix) {
  const uid_t uid = ::geteuid();
  // Clearing what dead writers left is a courtesy: a folder that cannot be listed only stays.
  (void)for_each_name(parent_fd, [&](const char* name) {
    if (!dead_writers_folder(name, prefix)) return;
    UniqueFd dir(::openat(parent_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st;
    if (!dir || ::fstat(dir.get(), &st) != 0 || st.st_uid != uid) return;
    if (::flock(dir.get(), LOCK_EX | LOCK_NB) != 0) return;
    // Only one a writer marked as its own goes with what it holds; a folder that is only named
    // like one may be the user's, and goes only where it holds nothing (a writer killed before
    // it marked its folder left it so).
    (void)remove_below(parent_fd, name,
                       {.judge = only_entry(st.st_dev, st.st_ino, ""),
                        .only_when_empty = !carries_own_mark(dir.get(), name)});
  });
}

Result<WriterFolder> WriterFolder::create(int parent_fd, const std::string& prefix) {
  UniqueFd parent(::fcntl(parent_fd, F_DUPFD_CLOEXEC, 0));
  if (!parent) return fail(os_error_text(errno));
  remove_dead_writer_folders(parent.get(), prefix);
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  for (int attempt = 0;; ++attempt) {
    std::string name = prefix + own_writer_mark() + std::to_string(rng() % 1000000000);
    if (::mkdirat(parent.get(), name.c_str(), 0700) != 0) {
      if (errno != EEXIST || attempt == 100) return fail(os_error_text(errno));
      continue;
    }
    UniqueFd self(
        ::openat(parent.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!self || ::flock(self.get(), LOCK_EX) != 0) {
      const std::string why = os_error_text(errno);
      ::unlinkat(parent.get(), name.c_str(), AT_REMOVEDIR);
      return fail(why);
    }
    put_own_mark(self.get(), name);
    return WriterFolder(std::move(parent), std::move(self), std::move(name));
  }
}

WriterFolder::~WriterFolder() {
  // What stays (nothing else could have written here) goes with the next folder of its kind.
  if (parent_) (void)remove_below(parent_.get(), name_);
}

}  // namespace zv::data
