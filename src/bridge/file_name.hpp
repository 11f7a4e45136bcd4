#pragma once
// File names the page hands over, split the way paths are.

#include <optional>
#include <string>
#include <string_view>

namespace zv::bridge {

// The last component of a path text ("../x.plist" -> "x.plist", "a/b/" -> "b"); none for
// "", "/", "." and "..".
std::optional<std::string> last_component(std::string_view path);

// "archive.tar.gz" -> stem "archive.tar", extension "gz"; ".env" has no extension (a leading
// dot does not count).
struct NameParts {
  std::string stem;
  std::optional<std::string> extension;
};
NameParts split_name(const std::string& component);

}  // namespace zv::bridge
