#include "data/root_move/tree_copy.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/size_text.hpp"
#include "core/subprocess.hpp"
#include "core/utf8.hpp"
#include "data/birth_time.hpp"
#include "data/file_helpers.hpp"
#include "data/file_io.hpp"
#include "data/file_pieces.hpp"
#include "data/free_space.hpp"
#include "data/open_below.hpp"
#include "data/path_checks.hpp"
#include "data/tree_walk.hpp"

namespace zv::data {

namespace {

// Adds what is at `made` now to `entries`, as the copy of `copied`.
Status record_made(MoveEntries* entries, const struct stat& copied, const fs::path& made) {
  if (!entries) return {};
  struct stat st;
  if (::lstat(made.c_str(), &st) != 0)
    return fail("copy " + quoted_path(made) + ": " + os_error_text(errno));
  entries->add_copied(copied, std::nullopt);
  entries->add_made(st, birth_time_ns(AT_FDCWD, made.c_str()));
  return {};
}

// Reproduces what is not a file or folder: a link as a link with the same text (never followed,
// so nothing it points at is carried), a FIFO or socket as a new one of its kind. A device, or
// an entry that cannot be examined, cannot be copied whole: the copy fails.
Status copy_special_entry(int dir_fd, const WalkEntry& e, const fs::path& target,
                          MoveEntries* entries) {
  const std::string name(split_last_name(e.relative).name);
  struct stat st;
  if (::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return {};  // gone since the listing: nothing left to copy
    return fail("read " + quoted_path(e.path) + ": " + os_error_text(errno));
  }
  int made = -1;
  if (S_ISLNK(st.st_mode)) {
    std::string text(static_cast<size_t>(st.st_size) + 1, '\0');
    ssize_t n = ::readlinkat(dir_fd, name.c_str(), text.data(), text.size());
    if (n < 0 || static_cast<size_t>(n) >= text.size()) {
      return fail("read link " + quoted_path(e.path) + ": " + os_error_text(n < 0 ? errno : EIO));
    }
    text.resize(static_cast<size_t>(n));
    made = ::symlink(text.c_str(), target.c_str());
  } else if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) {
    made = ::mknod(target.c_str(), (st.st_mode & S_IFMT) | (st.st_mode & 07777), 0);
  } else {
    return fail("cannot copy " + quoted_path(e.path) + ": a device or unknown kind of file");
  }
  if (made != 0) return fail("copy " + quoted_path(e.path) + ": " + os_error_text(errno));
  return record_made(entries, st, target);
}

}  // namespace

Status copy_open_file(int in_fd, const fs::path& target, int exclusive, MoveEntries* entries,
                      WrittenFile* written) {
  struct stat st;
  if (::fstat(in_fd, &st) != 0) return fail(os_error_text(errno));
  const unsigned mode = st.st_mode & 07777;
  ZV_TRY(out, open_regular_file(target, O_WRONLY | O_CREAT | O_TRUNC | exclusive, Links::Refuse,
                                mode & 0700));
  FilePieces pieces(in_fd, static_cast<uint64_t>(st.st_size));
  uint32_t crc = 0;
  for (;;) {
    ZV_TRY(piece, pieces.next());
    if (piece.empty()) break;
    ZV_CHECK(write_all(out.get(), piece));
    if (written) crc = checksum_piece(crc, piece);
  }
  struct stat made;
  if (::fchmod(out.get(), mode) != 0 || ::fstat(out.get(), &made) != 0) {
    return fail(os_error_text(errno));
  }
  const std::optional<int64_t> made_born = birth_time_ns(out.get());
  if (!out.close()) return fail(os_error_text(errno));
  if (entries) {
    entries->add_copied(st, birth_time_ns(in_fd));
    entries->add_made(made, made_born);
  }
  if (written) *written = written_file(made, crc);
  return {};
}

Status copy_dir_from(int source_fd, const fs::path& source, const fs::path& destination,
                     MoveEntries* entries, bool measured) {
  // Links are reproduced, never followed: each folder is copied once, under its name.
  const WalkRules rules{.files_through_links = false};
  // A first walk only counts and measures: a tree past the budget or the free space is refused
  // before anything is created, without holding a list of its entries.
  if (!measured) {
    uint64_t bytes = 0;
    ZV_CHECK(
        visit_tree(source_fd, source, rules, [&](const WalkEntry& e, const WalkPlace&) -> Status {
          bytes += e.size;
          return {};
        }));
    const fs::path volume = path_exists(destination) ? destination : destination.parent_path();
    if (auto free = free_space_bytes(volume); free && bytes > *free) {
      return fail("not enough space at " + quoted_path(destination) + ": " + size_text(bytes) +
                  " to copy, " + size_text(*free) + " free");
    }
  }
  std::error_code ec;
  fs::create_directories(destination, ec);
  if (ec) return fail("create dir " + quoted_path(destination) + ": " + os_error_text(ec.value()));

  return visit_tree(
      source_fd, source, rules, [&](const WalkEntry& e, const WalkPlace& place) -> Status {
        fs::path target = e.relative.empty() ? destination : destination / e.relative;
        if (e.list_error) {
          return fail("read dir " + quoted_path(e.path) + ": " + os_error_text(e.list_error));
        }
        switch (e.kind) {
          case WalkEntry::Kind::Dir: {
            fs::create_directories(target, ec);
            if (ec) {
              return fail("create dir " + quoted_path(target) + ": " + os_error_text(ec.value()));
            }
            struct stat copied {};
            copied.st_dev = e.dev;
            copied.st_ino = e.ino;
            copied.st_mode = S_IFDIR;
            return record_made(entries, copied, target);
          }
          case WalkEntry::Kind::File: {
            ZV_TRY(in, open_walked_file(e, place));
            if (auto copied = copy_open_file(in.get(), target, 0, entries); !copied) {
              return fail("copy file " + quoted_path(e.path) + " -> " + quoted_path(target) + ": " +
                          copied.error());
            }
            return {};
          }
          case WalkEntry::Kind::Skipped:
            return copy_special_entry(place.dir_fd, e, target, entries);
        }
        return {};
      });
}

Status copy_dir_recursive(const fs::path& source, const fs::path& destination) {
  // The folder itself and everything below it are opened without following links, so nothing
  // from outside the folder can be carried into the copy.
  auto source_fd = open_dir(source, Links::Refuse);
  if (!source_fd) return fail("read dir " + quoted_path(source) + ": " + source_fd.error());
  return copy_dir_from(source_fd->get(), source, destination);
}

}  // namespace zv::data
