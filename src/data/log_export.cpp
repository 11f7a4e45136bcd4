#include "data/log_export.hpp"

#include "core/home.hpp"
#include "core/utf8.hpp"
#include "data/destination.hpp"
#include "data/file_helpers.hpp"
#include "data/masking/masking.hpp"
#include "data/open_below.hpp"
#include "data/owned_places.hpp"
#include "data/real_dirs.hpp"

namespace zv::data {

namespace {

// The export beside the program's own logs in <root>/logs, which it never replaces; the root
// lease is held in `lease` until the file is written.
Result<Destination> in_logs_folder(const fs::path& name, std::optional<RootDir>& lease) {
  auto made = real_dir_under_root(kLogsDirName);
  if (!made) return fail("save log export failed: " + made.error());
  const fs::path path = made->path() / name;
  lease.emplace(std::move(made).value());
  if (is_program_log(name.string())) {
    return fail("filename must not replace a file the program manages: " + path_text(path));
  }
  auto folder = open_dir(lease->path(), Links::Refuse);
  if (!folder) return fail("save log export failed: " + folder.error());
  return Destination::in_folder(std::move(folder).value(), path, name.string());
}

}  // namespace

Result<std::string> save_log_export(const std::string& filename, const std::string& content) {
  fs::path name = fs::path(filename).filename();
  if (name.empty() || name == "." || name == "..") {
    return fail("invalid log export file name: \"" + filename + "\"");
  }
  std::optional<fs::path> folder = downloads_dir();
  if (!folder) folder = desktop_dir();
  std::optional<RootDir> lease;
  std::optional<Destination> dest;
  if (folder) {
    // Replaces a file of that name, but never writes through a link planted in its place.
    ZV_TRY(opened, Destination::file((*folder / name).string(), "filename", Links::Refuse));
    dest.emplace(std::move(opened));
    if (auto made = dest->make_folder(); !made) {
      return fail("save log export failed: " + made.error());
    }
  } else {
    ZV_TRY(opened, in_logs_folder(name, lease));
    dest.emplace(std::move(opened));
  }
  // An export is handed to others: it passes the masker, whatever the page put into it, and
  // hides what any workspace stores (the export does not say which one it comes from).
  if (auto st = dest->write(redact_secrets(content, all_workspace_secrets()), new_file_mode(),
                            ExistingMode::Keep);
      !st) {
    return fail("save log export failed: " + st.error());
  }
  return path_text(dest->shown());
}

}  // namespace zv::data
