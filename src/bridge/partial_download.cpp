/*
 * Wraps a TempFile made with mode 0644 in the download folder: chunks are written as they arrive,
 * and publish syncs the file before giving it its final name without replacing.
 */
#include "bridge/partial_download.hpp"

#include "data/file_io.hpp"

namespace zv::bridge {

namespace fs = std::filesystem;

Result<PartialDownload> PartialDownload::create(const data::Destination& dest) {
  ZV_TRY(file, dest.temp_file(0644));
  return PartialDownload(std::move(file));
}

Status PartialDownload::write(std::string_view bytes) {
  return data::write_all(file_.fd(), bytes);
}

Result<bool> PartialDownload::publish(const fs::path& target) {
  ZV_CHECK(file_.sync());  // a late write error shows here
  // Only the target's file name is used, so the rename stays within that folder.
  return file_.rename_no_replace(target.filename().string());
}

}  // namespace zv::bridge
