#include "data/log_export.hpp"

#include "core/home.hpp"
#include "core/utf8.hpp"
#include "data/file_io.hpp"
#include "data/output_path.hpp"
#include "data/owned_places.hpp"
#include "data/real_dirs.hpp"

namespace zv::data {

Result<std::string> save_log_export(const std::string& filename, const std::string& content) {
  fs::path name = fs::path(filename).filename();
  if (name.empty() || name == "." || name == "..") {
    return fail("invalid log export file name: \"" + filename + "\"");
  }
  std::optional<fs::path> folder = downloads_dir();
  if (!folder) folder = desktop_dir();
  std::optional<RootDir> logs;  // holds the root in place until the file is written
  fs::path path;
  if (folder) {
    path = *folder / name;
    // Checked before its folder is made: nothing is made in a place the program keeps.
    ZV_CHECK(checked_output_path(path.string(), "filename"));
    (void)create_dirs(*folder);
  } else {
    auto made = real_dir_under_root(kLogsDirName);
    if (!made) return fail("save log export failed: " + made.error());
    path = made->path() / name;
    logs.emplace(std::move(made).value());
    // The program's own logs folder takes exports beside its logs, never over them.
    if (is_program_log(name.string())) {
      return fail("filename must not replace a file the program manages: " + path_text(path));
    }
  }
  // Replaces a file of that name, but never writes through a link planted in its place.
  if (auto st = write_file(path, content, 0666, Links::Refuse); !st)
    return fail("save log export failed: " + st.error());
  return path_text(path);
}

}  // namespace zv::data
