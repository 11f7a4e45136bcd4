/*
 * Path checks for workspace folders: lexical ones that compare names only, and resolve_below,
 * which walks an untrusted relative path through the real file system and answers where it lands
 * relative to base.
 */
#include "data/contained_path.hpp"

#include "core/subprocess.hpp"
#include "data/walked_path.hpp"

namespace zv::data {

namespace fs = std::filesystem;

bool lies_below(const fs::path& path, const fs::path& base) {
  fs::path rel = path.lexically_relative(base);
  // An empty result means no relative form exists, and a leading ".." means path leaves base.
  // Equal paths give ".", so they count as below.
  return !rel.empty() && *rel.begin() != "..";
}

std::vector<std::string> path_components(const fs::path& p) {
  std::vector<std::string> out;
  for (const auto& part : p) {
    std::string s = part.string();
    // Empty parts come from a trailing "/". A leading "." is kept, so "./a" and "a" differ.
    if (s.empty() || (s == "." && !out.empty())) continue;
    out.push_back(std::move(s));
  }
  return out;
}

bool same_path(const fs::path& a, const fs::path& b) {
  return path_components(a) == path_components(b);
}

Result<std::string> resolve_below(const fs::path& base, std::string_view relative) {
  fs::path rel(relative);
  if (rel.is_absolute() || rel.has_root_directory()) {
    return fail("relative path must not be absolute");
  }
  for (const auto& part : rel) {
    if (part == "..")
      return fail("relative path must not contain parent directory references (..)");
  }
  std::error_code ec;
  const fs::path folder = fs::absolute(base, ec);
  if (ec) return fail(os_error_text(ec.value()));
  const WalkedPath root = walk_path(folder, PathKind::Folder);
  if (root.error) return fail(os_error_text(root.error));
  const WalkedPath target = walk_path(folder / rel, PathKind::Folder);
  if (target.error) return fail(os_error_text(target.error));
  const fs::path below = target.place().lexically_relative(root.place());
  // Comparing the walked places rather than the input text catches a link inside base that points
  // out of it.
  if (root.kernel_tree || target.kernel_tree || below.empty() || *below.begin() == "..") {
    return fail("relative path must stay inside the workspace folder");
  }
  return below == "." ? std::string() : below.generic_string();
}

}  // namespace zv::data
