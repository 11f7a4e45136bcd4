#include "data/zip_archive.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <locale.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "core/subprocess.hpp"
#include "core/utf8.hpp"
#include "data/file_io.hpp"
#include "data/open_below.hpp"
#include "data/zip_central_directory.hpp"
#include "data/zip_end_record.hpp"
#include "data/zip_entry_name.hpp"
#include "data/zip_extended_time.hpp"

namespace zv::data {

namespace {

// libarchive converts entry names through the thread's character set; under the plain "C"
// locale every non-ASCII name would be lost. Names are UTF-8 here, so each call runs under a
// UTF-8 locale for its thread only; a name that is not UTF-8 is written under the plain one, which
// stores its bytes as they are, without the mark that says UTF-8.
class ThreadLocale {
 public:
  explicit ThreadLocale(bool utf8 = true) {
    static locale_t utf8_locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    static locale_t plain_locale = newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(0));
    if (locale_t wanted = utf8 ? utf8_locale : plain_locale) previous_ = uselocale(wanted);
  }
  ~ThreadLocale() {
    if (previous_) uselocale(previous_);
  }
  ThreadLocale(const ThreadLocale&) = delete;
  ThreadLocale& operator=(const ThreadLocale&) = delete;

 private:
  locale_t previous_ = static_cast<locale_t>(0);
};

std::string archive_error(archive* a) {
  const char* text = archive_error_string(a);
  return text ? text : "unknown archive error";
}

// The maker's system for an entry that no record places: its name is taken as stored.
constexpr uint16_t kMadeOnUnix = 3 << 8;

// ZIP stores DOS date and time fields that libarchive fills from local time; this is the
// instant whose local time reads as the UTC wall clock at `now`.
int64_t utc_wall_clock_as_local(std::time_t now) {
  std::tm utc{};
  gmtime_r(&now, &utc);
  utc.tm_isdst = -1;
  std::time_t shifted = std::mktime(&utc);
  return shifted == static_cast<std::time_t>(-1) ? now : shifted;
}

// libarchive makes and frees a Deflate state of some 270 KB for every entry it writes. With
// glibc's default trim threshold each free hands the top of the heap back to the system and the
// next entry maps it again: a TLB shootdown on every CPU the process's threads ran on, per entry,
// which made an archive of many small files twenty times slower. Freed memory up to this much
// stays in the heap instead.
void keep_heap_top() {
  static std::once_flag once;
  std::call_once(once, [] { ::mallopt(M_TRIM_THRESHOLD, 32 << 20); });
}

}  // namespace

std::string entry_name(std::string_view relative) {
  std::string name(relative);
  std::replace(name.begin(), name.end(), '\\', '/');
  return name;
}

Result<ZipWriter> ZipWriter::create(TempFile file, std::string name) {
  keep_heap_top();
  // Backups carry the workspace's .env and bundles carry logs: owner-only, like the .env itself.
  if (::fchmod(file.fd(), 0600) != 0) return fail(os_error_text(errno));
  archive* a = archive_write_new();
  if (!a || archive_write_set_format_zip(a) != ARCHIVE_OK ||
      archive_write_zip_set_compression_deflate(a) != ARCHIVE_OK ||
      archive_write_open_fd(a, file.fd()) != ARCHIVE_OK) {
    std::string text = a ? archive_error(a) : "out of memory";
    if (a) archive_write_free(a);
    return fail(text);
  }
  std::time_t now = std::time(nullptr);
  return ZipWriter(std::move(file), std::move(name), a, utc_wall_clock_as_local(now), now);
}

Result<ZipWriter> ZipWriter::create(const fs::path& path) {
  ZV_TRY(dir, open_dir(path.parent_path(), Links::Follow));
  ZV_TRY(file, TempFile::create(dir.get(), 0600));
  return create(std::move(file), path.filename().string());
}

ZipWriter::ZipWriter(TempFile file, std::string name, archive* a, int64_t dos_mtime, int64_t mtime)
    : file_(std::move(file)), name_(std::move(name)), a_(a), dos_mtime_(dos_mtime), mtime_(mtime) {}

ZipWriter::ZipWriter(ZipWriter&& o) noexcept
    : file_(std::move(o.file_)),
      name_(std::move(o.name_)),
      a_(std::exchange(o.a_, nullptr)),
      dos_mtime_(o.dos_mtime_),
      mtime_(o.mtime_),
      local_headers_(std::move(o.local_headers_)) {}

ZipWriter::~ZipWriter() {
  // Unfinished, the temporary file goes with the writer.
  if (a_) archive_write_free(a_);
}

bool ZipWriter::is_file(dev_t dev, ino_t ino) const {
  if (!file_) return false;
  struct stat st;
  auto same = [&] { return st.st_dev == dev && st.st_ino == ino; };
  return (::fstat(file_->fd(), &st) == 0 && same()) ||
         (::fstatat(file_->dir_fd(), name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && same());
}

Status ZipWriter::start_entry(std::string_view name, std::optional<uint64_t> size) {
  const std::string stored(name);
  const bool utf8 = is_valid_utf8(stored);
  ThreadLocale locale(utf8);
  // The previous entry's end goes out first, so the count of bytes written is where this
  // entry's local header begins.
  if (archive_write_finish_entry(a_) < ARCHIVE_WARN) return fail(archive_error(a_));
  local_headers_.push_back(static_cast<uint64_t>(archive_filter_bytes(a_, -1)));
  archive_entry* e = archive_entry_new();
  if (utf8) {
    archive_entry_update_pathname_utf8(e, stored.c_str());
  } else {
    archive_entry_copy_pathname(e, stored.c_str());
  }
  archive_entry_set_filetype(e, AE_IFREG);
  archive_entry_set_perm(e, 0644);
  if (size) archive_entry_set_size(e, static_cast<la_int64_t>(*size));
  archive_entry_set_mtime(e, static_cast<time_t>(dos_mtime_), 0);
  int rc = archive_write_header(a_, e);
  archive_entry_free(e);
  if (rc < ARCHIVE_WARN) return fail(archive_error(a_));
  return {};
}

Status ZipWriter::write(std::string_view data) {
  while (!data.empty()) {
    la_ssize_t n = archive_write_data(a_, data.data(), data.size());
    if (n < 0) return fail(archive_error(a_));
    if (n == 0) return fail("archive writer accepted no data");
    data.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

Status ZipWriter::add(std::string_view name, std::string_view content) {
  ZV_CHECK(start_entry(name, content.size()));
  return write(content);
}

std::optional<ZipWriter::StreamError> ZipWriter::add_pieces(std::string_view name,
                                                            std::optional<uint64_t> size,
                                                            Pieces& pieces) {
  auto piece = pieces.next();
  if (!piece) return StreamError{true, false, piece.error()};
  if (auto started = start_entry(name, size); !started) {
    return StreamError{false, false, started.error()};
  }
  while (!piece->empty()) {
    if (auto written = write(*piece); !written) return StreamError{false, true, written.error()};
    piece = pieces.next();
    if (!piece) return StreamError{true, true, piece.error()};
  }
  return std::nullopt;
}

Status ZipWriter::finish() {
  if (archive_write_close(a_) != ARCHIVE_OK) return fail(archive_error(a_));
  archive_write_free(std::exchange(a_, nullptr));
  // libarchive writes the DOS time's value into the extended timestamp too; that field is
  // UTC by definition, and unzip prefers it.
  ZV_CHECK(set_extended_mtime(file_->fd(), local_headers_, static_cast<uint32_t>(mtime_)));
  ZV_CHECK(file_->sync());
  ZV_CHECK(file_->rename_to(name_));
  file_.reset();
  return {};
}

// The archive file as the reader sees it: it ends where `zip_reading_end` says, so a long
// archive comment cannot hide the record that locates the central directory.
struct ZipReader::Source {
  UniqueFd fd;
  int64_t end = 0;
  int64_t pos = 0;
  std::vector<char> buffer = std::vector<char>(64 * 1024);

  static la_ssize_t read(archive*, void* self, const void** out) {
    auto* s = static_cast<Source*>(self);
    size_t want = static_cast<size_t>(
        std::min<int64_t>(static_cast<int64_t>(s->buffer.size()), s->end - s->pos));
    *out = s->buffer.data();
    if (want == 0) return 0;
    for (;;) {
      ssize_t n = ::pread(s->fd.get(), s->buffer.data(), want, s->pos);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return -1;
      s->pos += n;
      return n;
    }
  }
  static la_int64_t seek(archive*, void* self, la_int64_t offset, int whence) {
    auto* s = static_cast<Source*>(self);
    int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? s->pos : s->end;
    int64_t to = base + offset;
    if (to < 0) return ARCHIVE_FATAL;
    s->pos = std::min(to, s->end);
    return s->pos;
  }
  static la_int64_t skip(archive*, void* self, la_int64_t request) {
    auto* s = static_cast<Source*>(self);
    int64_t step = std::min<int64_t>(request, s->end - s->pos);
    s->pos += step;
    return step;
  }
};

std::variant<ZipReader, ZipReader::OpenError> ZipReader::open(const fs::path& path) {
  auto opened = open_regular_file(path, O_RDONLY, Links::Follow);
  if (!opened) return OpenError{false, opened.error()};
  auto source = std::make_unique<Source>();
  source->fd = std::move(*opened);
  struct stat st;
  if (::fstat(source->fd.get(), &st) != 0) return OpenError{false, os_error_text(errno)};
  source->end = zip_reading_end(source->fd.get(), st.st_size);
  ThreadLocale locale;
  archive* a = archive_read_new();
  if (!a) return OpenError{false, "out of memory"};
  // The seekable reader works from the central directory, as every ZIP tool does.
  archive_read_support_format_zip_seekable(a);
  archive_read_set_callback_data(a, source.get());
  archive_read_set_read_callback(a, &Source::read);
  archive_read_set_seek_callback(a, &Source::seek);
  archive_read_set_skip_callback(a, &Source::skip);
  if (archive_read_open1(a) != ARCHIVE_OK) {
    std::string text = archive_error(a);
    archive_read_free(a);
    return OpenError{true, text};
  }
  // The archive library reads the entries in the order of their local headers, and a local
  // header that several records name once.
  std::vector<Declared> declared;
  auto listed = visit_central_entries(source->fd.get(), [&declared](const CentralEntry& e) {
    declared.push_back({e.local_offset, e.crc32, e.made_by,
                        name_with_nul(e.name, e.extra).has_value(), e.size, e.record_at});
    return true;
  });
  if (!listed) {
    archive_read_free(a);
    return OpenError{true, listed.error()};
  }
  auto by_offset = [](const Declared& x, const Declared& y) { return x.offset < y.offset; };
  std::stable_sort(declared.begin(), declared.end(), by_offset);
  return ZipReader(std::move(source), a, std::move(declared));
}

ZipReader::ZipReader(std::unique_ptr<Source> source, archive* a, std::vector<Declared> declared)
    : source_(std::move(source)), a_(a), declared_(std::move(declared)) {}

ZipReader::ZipReader(ZipReader&& o) noexcept
    : source_(std::move(o.source_)),
      a_(o.a_),
      declared_(std::move(o.declared_)),
      shared_places_(std::move(o.shared_places_)),
      next_declared_(o.next_declared_),
      current_begin_(o.current_begin_),
      current_end_(o.current_end_) {
  o.a_ = nullptr;
}

ZipReader::~ZipReader() {
  if (a_) archive_read_free(a_);
}

Result<std::optional<ZipEntry>> ZipReader::next() {
  ThreadLocale locale;
  archive_entry* e = nullptr;
  int rc = archive_read_next_header(a_, &e);
  if (rc == ARCHIVE_EOF) return std::optional<ZipEntry>();
  if (rc < ARCHIVE_WARN) return fail(archive_error(a_));
  // Paired by place, not by name: the name reported may be another spelling of the one the
  // directory holds (a Unicode path field beside a legacy name, backslashes read as "/").
  current_begin_ = current_end_ = next_declared_;
  while (current_end_ < declared_.size() &&
         declared_[current_end_].offset == declared_[current_begin_].offset) {
    ++current_end_;
  }
  next_declared_ = current_end_;
  ZipEntry entry;
  const char* name = archive_entry_pathname(e);
  if (!name) name = archive_entry_pathname_utf8(e);
  // The archive library converts only names marked as UTF-8, and warns when it cannot; a name
  // not so marked comes as stored.
  if (name) {
    entry.name = stored_entry_name(
        name, current_begin_ < current_end_ ? declared_[current_begin_].made_by : kMadeOnUnix);
  }
  switch (archive_entry_filetype(e)) {
    case AE_IFREG:
      entry.kind = ZipEntryKind::File;
      break;
    case AE_IFDIR:
      entry.kind = ZipEntryKind::Directory;
      break;
    case AE_IFLNK:
      entry.kind = ZipEntryKind::Symlink;
      break;
    default:
      entry.kind = ZipEntryKind::Other;
  }
  if (!entry.name.empty() && entry.name.back() == '/' && entry.kind == ZipEntryKind::File) {
    entry.kind = ZipEntryKind::Directory;
  }
  check_name(entry, !name && rc == ARCHIVE_WARN);
  la_int64_t size = archive_entry_size_is_set(e) ? archive_entry_size(e) : 0;
  entry.declared_size = size > 0 ? static_cast<uint64_t>(size) : 0;
  if (current_end_ - current_begin_ > 1) {
    shared_places_.push_back({declared_[current_begin_].offset, entry.name, std::nullopt});
  }
  return std::optional<ZipEntry>(std::move(entry));
}

// The archive library hands names over as C strings, cut at a NUL that the headers may hold: a
// name is checked in the headers themselves, the local header the library read and the records
// that name it. A name holding a NUL is shown as the header spells it.
void ZipReader::check_name(ZipEntry& entry, bool not_utf8) const {
  if (current_begin_ == current_end_) return;  // the content check refuses it
  const Declared& first = declared_[current_begin_];
  auto local = local_entry_name(source_->fd.get(), first.offset);
  if (!local) {
    entry.name_fault = ZipNameFault::Unchecked;
    return;
  }
  if (auto spelled = name_with_nul(local->name, local->extra)) {
    entry.name = stored_entry_name(*spelled, first.made_by);
    entry.name_fault = ZipNameFault::HoldsNul;
    return;
  }
  for (size_t i = current_begin_; i < current_end_; ++i) {
    if (!declared_[i].name_holds_nul) continue;
    auto record = central_entry_name(source_->fd.get(), declared_[i].record_at);
    auto spelled = record ? name_with_nul(record->name, record->extra) : std::nullopt;
    if (spelled) entry.name = stored_entry_name(*spelled, declared_[i].made_by);
    entry.name_fault = ZipNameFault::HoldsNul;
    return;
  }
  if (not_utf8) {
    entry.name = local->name;
    entry.name_fault = ZipNameFault::NotUtf8;
  }
}

Status ZipReader::read(const std::function<bool(std::string_view)>& sink) {
  char buf[64 * 1024];
  uint64_t size = 0;
  uLong crc = ::crc32(0, nullptr, 0);
  for (;;) {
    la_ssize_t n = archive_read_data(a_, buf, sizeof buf);
    if (n < 0) return fail(archive_error(a_));
    if (n == 0) return check_content(size, static_cast<uint32_t>(crc));
    size += static_cast<uint64_t>(n);
    crc = ::crc32(crc, reinterpret_cast<const Bytef*>(buf), static_cast<uInt>(n));
    if (!sink(std::string_view(buf, static_cast<size_t>(n)))) return {};
  }
}

// The archive library misses some damage (content cut to nothing reads as an empty entry).
// Records that share a local header may declare different contents: the entry is whole when it
// is what one of them declares.
Status ZipReader::check_content(uint64_t size, uint32_t crc32) {
  if (current_begin_ == current_end_) {
    return fail("the archive's central directory lists no entry in its place");
  }
  for (size_t i = current_begin_; i < current_end_; ++i) {
    if (declared_[i].size == size && declared_[i].crc32 == crc32) {
      if (current_end_ - current_begin_ > 1) shared_places_.back().matched = i - current_begin_;
      return {};
    }
  }
  const Declared& first = declared_[current_begin_];
  if (size != first.size) {
    return fail("damaged entry: " + std::to_string(size) + " bytes where the archive declares " +
                std::to_string(first.size));
  }
  char text[96];
  std::snprintf(text, sizeof text, "damaged entry: CRC-32 %08x where the archive declares %08x",
                crc32, first.crc32);
  return fail(text);
}

std::vector<std::string> ZipReader::records_without_entry() const {
  if (shared_places_.empty()) return {};
  // The records of the shared places, in the directory's order: which place, which of its
  // records, and the name.
  struct Record {
    size_t place;
    size_t ordinal;
    std::string name;
  };
  std::vector<Record> records;
  std::vector<size_t> seen(shared_places_.size());
  (void)visit_central_entries(source_->fd.get(), [&](const CentralEntry& e) {
    auto at = std::lower_bound(
        shared_places_.begin(), shared_places_.end(), e.local_offset,
        [](const SharedPlace& place, uint64_t offset) { return place.offset < offset; });
    if (at != shared_places_.end() && at->offset == e.local_offset) {
      const size_t place = static_cast<size_t>(at - shared_places_.begin());
      records.push_back({place, seen[place]++, stored_entry_name(e.name, e.made_by)});
    }
    return true;
  });
  // A place's own record is the one spelled as the entry read there, else the one it matched.
  std::vector<std::optional<size_t>> own(shared_places_.size());
  for (const Record& r : records) {
    if (!own[r.place] && r.name == shared_places_[r.place].entry_name) own[r.place] = r.ordinal;
  }
  for (size_t place = 0; place < own.size(); ++place) {
    if (!own[place]) own[place] = shared_places_[place].matched;
  }
  std::vector<std::string> without;
  for (Record& r : records) {
    if (own[r.place] != r.ordinal) without.push_back(std::move(r.name));
  }
  return without;
}

}  // namespace zv::data
