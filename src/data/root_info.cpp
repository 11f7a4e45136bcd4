/*
 * Builds two JSON answers: one on the platform (architecture, home folder, root in use), one on
 * the default, current and custom data roots.
 */
#include "data/root_info.hpp"

#include <sys/utsname.h>

#include "core/home.hpp"
#include "core/utf8.hpp"
#include "data/paths.hpp"

namespace zv::data {

Json get_platform_info() {
  utsname u{};
  // When uname fails, the architecture is reported as "unknown".
  std::string arch = ::uname(&u) == 0 ? u.machine : "unknown";
  auto home = home_dir();
  Json j;
  j["os"] = "linux";
  j["arch"] = arch;
  // Without a home folder, "." is reported.
  j["homeDir"] = home ? path_text(*home) : ".";
  j["zelmorvinRootDir"] = path_text(zelmorvin_root_dir());
  return j;
}

Json get_root_dir_info() {
  Json j;
  j["defaultRoot"] = path_text(default_root_dir());
  j["currentRoot"] = path_text(zelmorvin_root_dir());
  auto config = read_root_config();
  // JSON null when no custom root is recorded.
  j["customRoot"] = config.custom_root ? Json(*config.custom_root) : Json(nullptr);
  return j;
}

}  // namespace zv::data
