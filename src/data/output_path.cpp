#include "data/output_path.hpp"

#include "core/regular_file.hpp"

namespace zv::data {

Result<std::filesystem::path> checked_output_path(const std::string& text,
                                                  std::string_view argument) {
  std::filesystem::path path(text);
  ZV_CHECK(check_path_text(path));
  if (!path.is_absolute()) {
    return fail(std::string(argument) + " must be an absolute path: \"" + text + "\"");
  }
  return path;
}

}  // namespace zv::data
