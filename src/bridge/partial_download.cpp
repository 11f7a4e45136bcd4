#include "bridge/partial_download.hpp"

#include "data/file_io.hpp"
#include "data/open_below.hpp"

namespace zv::bridge {

namespace fs = std::filesystem;

Result<PartialDownload> PartialDownload::create(const fs::path& dir) {
  // The download folder is the user's: it may be reached through a link.
  ZV_TRY(dir_fd, data::open_dir(dir, data::Links::Follow));
  data::remove_dead_temp_files(dir_fd.get());
  ZV_TRY(file, data::TempFile::create(dir_fd.get(), 0644));
  return PartialDownload(std::move(file));
}

Status PartialDownload::write(std::string_view bytes) {
  return data::write_all(file_.fd(), bytes);
}

Result<bool> PartialDownload::publish(const fs::path& target) {
  ZV_CHECK(file_.sync());  // a late write error shows here
  return file_.rename_no_replace(target.filename().string());
}

}  // namespace zv::bridge
