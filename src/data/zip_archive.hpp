#pragma once
// ZIP archives over libarchive. Written entries are Deflate-compressed, carry one modification
// time (the time at which writing began: as UTC wall-clock time in the DOS fields, as itself in
// the extended timestamp) and have no directory entries. Reading
// understands Stored, Deflate, bzip2, LZMA, XZ and Zstandard entries, and takes an entry's
// content as whole only when its size and CRC-32 are those the central directory declares.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/result.hpp"
#include "data/file_pieces.hpp"
#include "data/temp_file.hpp"

struct archive;

namespace zv::data {

namespace fs = std::filesystem;

// The entry name of a file at `relative` below a walked folder: its bytes, every "\" turned
// into "/". A name that is not UTF-8 is stored as it is, without the mark that says UTF-8, so a
// restore gives the same name back.
std::string entry_name(std::string_view relative);

class ZipWriter {
 public:
  // Writes the archive into the temporary file `file`, which takes the name `name` in its folder
  // once finish() succeeded (replacing what is there then); a writer that goes away unfinished
  // removes it. The error is the archive writer's text.
  static Result<ZipWriter> create(TempFile file, std::string name);
  // The same at `path`, its folder reached by its path (links followed): for archives in a
  // place the program chose.
  static Result<ZipWriter> create(const fs::path& path);

  ZipWriter(ZipWriter&& other) noexcept;
  ZipWriter& operator=(ZipWriter&&) = delete;
  ~ZipWriter();

  // Starts a file entry of `size` bytes, or of a size known only at its end (its sizes then
  // follow its content, in ZIP64 form); the error is the archive writer's text.
  Status start_entry(std::string_view name, std::optional<uint64_t> size);
  // Writes content of the entry started last; the error is the archive writer's text.
  Status write(std::string_view data);
  // Both in one step.
  Status add(std::string_view name, std::string_view content);

  // Where storing a streamed entry failed.
  struct StreamError {
    bool reading = false;  // reading the source failed, not the archive writer
    bool started = false;  // the entry was begun, so the archive holds part of it
    std::string text;
  };
  // Stores what `pieces` yields as the entry `name` of `size` bytes (fewer when the source ends
  // sooner; what it yields when the size is not known). The entry is begun only once the first
  // piece was read, so a source that cannot be read at all leaves no entry behind.
  std::optional<StreamError> add_pieces(std::string_view name, std::optional<uint64_t> size,
                                        Pieces& pieces);
  // Writes the central directory, puts the file on disk and gives it its name.
  Status finish();
  // Whether the archive being written, or the file it is to replace under its name, is the file
  // with this identity: a walk that meets it must not store the archive (or an older one of
  // that name) inside itself.
  bool is_file(dev_t dev, ino_t ino) const;

 private:
  ZipWriter(TempFile file, std::string name, archive* a, int64_t dos_mtime, int64_t mtime);

  std::optional<TempFile> file_;  // none once finished
  std::string name_;
  archive* a_ = nullptr;
  int64_t dos_mtime_ = 0;                // the instant whose local time reads as the UTC start time
  int64_t mtime_ = 0;                    // the start time itself
  std::vector<uint64_t> local_headers_;  // file offsets, for the extended timestamps
};

enum class ZipEntryKind { File, Directory, Symlink, Other };

// Why an entry's name cannot be taken as it reads.
enum class ZipNameFault {
  None,
  NotUtf8,   // the archive marks it as UTF-8 and it is not
  HoldsNul,  // a header spells it with a NUL, where the system would end it
  Unchecked  // its local header is not where the central directory places it
};

struct ZipEntry {
  // As the archive names it (see stored_entry_name); with a fault, as a header spells it, for
  // showing only. Empty when the archive gives none.
  std::string name;
  ZipNameFault name_fault = ZipNameFault::None;
  ZipEntryKind kind = ZipEntryKind::File;
  uint64_t declared_size = 0;  // the uncompressed size the archive claims
};

class ZipReader {
 public:
  // Fails with the system's text when the file cannot be opened, and with `read zip` set when it
  // is not a readable ZIP archive (the reader's text).
  struct OpenError {
    bool not_a_zip = false;
    std::string text;
  };
  static std::variant<ZipReader, OpenError> open(const fs::path& path);

  ZipReader(ZipReader&& other) noexcept;
  ZipReader& operator=(ZipReader&&) = delete;
  ~ZipReader();

  // The next entry, none after the last; the error is the reader's text.
  Result<std::optional<ZipEntry>> next();
  // Streams the current entry's content in chunks; `sink` returning false stops early (the result
  // is then success). The error is the reader's text, or says how the content differs from what
  // the central directory declares for the entry (a damaged archive: content cut short, a wrong
  // size or CRC-32), which shows only once the sink has had all of it.
  Status read(const std::function<bool(std::string_view)>& sink);
  // The names of the central directory's records (in its order) that name the local header of
  // an entry read as another record's, so nothing was read as theirs: of the records of one
  // local header, all but the entry's own (the one spelled as the entry's name, else the one
  // whose content it is). Whole once every entry was read.
  std::vector<std::string> records_without_entry() const;

 private:
  struct Source;
  // What the central directory declares for an entry.
  struct Declared {
    uint64_t offset = 0;
    uint32_t crc32 = 0;
    uint16_t made_by = 0;
    bool name_holds_nul = false;
    uint64_t size = 0;
    uint64_t record_at = 0;
  };
  // A local header that several records name, and the entry read there.
  struct SharedPlace {
    uint64_t offset = 0;
    std::string entry_name;
    std::optional<size_t> matched;  // which of its records (in their order) the content is
  };
  ZipReader(std::unique_ptr<Source> source, archive* a, std::vector<Declared> declared);
  Status check_content(uint64_t size, uint32_t crc32);
  // Checks the name fields of the current entry's local header and records; `not_utf8`: the
  // archive library found a name marked as UTF-8 that is not.
  void check_name(ZipEntry& entry, bool not_utf8) const;

  std::unique_ptr<Source> source_;
  archive* a_ = nullptr;
  // By their local header's offset, the order entries are read in. The n-th entry read is the
  // n-th offset's, whatever name the archive library reports for it.
  std::vector<Declared> declared_;
  std::vector<SharedPlace> shared_places_;  // by offset
  size_t next_declared_ = 0;
  // The records of the current entry's offset, [begin, end) in declared_.
  size_t current_begin_ = 0;
  size_t current_end_ = 0;
};

}  // namespace zv::data
