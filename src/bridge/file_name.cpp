/*
 * Splits file names the page hands over: last_component walks the slash-separated parts, and
 * split_name cuts one component at its last dot.
 */
#include "bridge/file_name.hpp"

namespace zv::bridge {

std::optional<std::string> last_component(std::string_view path) {
  std::optional<std::string> last;
  size_t start = 0;
  // Runs while start <= size, so a trailing empty part is also visited: "a/b/" visits "a", "b" and
  // "" and keeps "b".
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(start, end - start);
    // "." steps are no components; a trailing ".." leaves no name.
    if (part == "..") {
      last.reset();
    } else if (!part.empty() && part != ".") {
      last = std::string(part);
    }
    start = end + 1;
  }
  return last;
}

NameParts split_name(const std::string& component) {
  size_t dot = component.rfind('.');
  // A dot at 0 is a leading dot, so ".env" stays a whole stem.
  if (dot == std::string::npos || dot == 0) return {component, std::nullopt};
  return {component.substr(0, dot), component.substr(dot + 1)};
}

}  // namespace zv::bridge
