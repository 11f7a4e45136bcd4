#include "data/contained_path.hpp"

#include "core/subprocess.hpp"

namespace zv::data {

namespace fs = std::filesystem;

bool lies_below(const fs::path& path, const fs::path& base) {
  fs::path rel = path.lexically_relative(base);
  return !rel.empty() && *rel.begin() != "..";
}

std::vector<std::string> path_components(const fs::path& p) {
  std::vector<std::string> out;
  for (const auto& part : p) {
    std::string s = part.string();
    if (s.empty() || (s == "." && !out.empty())) continue;
    out.push_back(std::move(s));
  }
  return out;
}

bool same_path(const fs::path& a, const fs::path& b) {
  return path_components(a) == path_components(b);
}

Result<fs::path> path_inside(const fs::path& base, std::string_view relative) {
  fs::path rel(relative);
  if (rel.is_absolute() || rel.has_root_directory()) {
    return fail("relative path must not be absolute");
  }
  for (const auto& part : rel) {
    if (part == "..")
      return fail("relative path must not contain parent directory references (..)");
  }
  const Error outside = fail("relative path must stay inside the workspace folder");
  std::error_code ec;
  fs::path root = fs::weakly_canonical(base, ec);
  if (ec) return fail(os_error_text(ec.value()));
  fs::path cur = root;
  for (const auto& part : rel) {
    if (part.empty() || part == ".") continue;
    cur /= part;
    // Follow links one hop at a time so that a dangling link is judged by where it points.
    for (int hops = 0; fs::is_symlink(fs::symlink_status(cur, ec)); ++hops) {
      if (hops == 40) return fail("too many levels of symbolic links");
      fs::path target = fs::read_symlink(cur, ec);
      if (ec) return fail(os_error_text(ec.value()));
      cur = fs::weakly_canonical(cur.parent_path() / target, ec);
      if (ec) return fail(os_error_text(ec.value()));
    }
    if (!lies_below(cur, root)) return outside;
  }
  return cur;
}

}  // namespace zv::data
