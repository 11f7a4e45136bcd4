#include "data/log_export.hpp"

#include "core/home.hpp"
#include "core/utf8.hpp"
#include "data/file_io.hpp"
#include "data/output_path.hpp"
#include "data/real_dirs.hpp"

namespace zv::data {

Result<std::string> save_log_export(const std::string& filename, const std::string& content) {
  fs::path name = fs::path(filename).filename();
  if (name.empty() || name == "." || name == "..") {
    return fail("invalid log export file name: \"" + filename + "\"");
  }
  fs::path folder;
  std::optional<RootDir> logs;  // holds the root in place until the file is written
  if (auto downloads = downloads_dir()) {
    folder = *downloads;
    (void)create_dirs(folder);
  } else if (auto desktop = desktop_dir()) {
    folder = *desktop;
    (void)create_dirs(folder);
  } else {
    auto made = real_dir_under_root("logs");
    if (!made) return fail("save log export failed: " + made.error());
    folder = made->path();
    logs.emplace(std::move(made).value());
  }
  fs::path path = folder / name;
  // Without a Downloads or Desktop folder this is <root>/logs, where the program's own logs live.
  ZV_CHECK(checked_output_path(path.string(), "filename"));
  // Replaces a file of that name, but never writes through a link planted in its place.
  if (auto st = write_file(path, content, 0666, Links::Refuse); !st)
    return fail("save log export failed: " + st.error());
  return path_text(path);
}

}  // namespace zv::data
