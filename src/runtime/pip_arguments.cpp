#include "runtime/pip_arguments.hpp"

#include <regex>

#include "core/text.hpp"

namespace zv::runtime {

namespace {

#define ZV_NAME "[A-Za-z0-9](?:[A-Za-z0-9._-]*[A-Za-z0-9])?"
#define ZV_SPECIFIER "(?:~=|===|==|!=|<=|>=|<|>)\\s*[A-Za-z0-9._+*!]+"

const std::regex& requirement_pattern() {
  static const std::regex re("\\s*" ZV_NAME
                             "\\s*"  // name
                             "(?:\\[\\s*" ZV_NAME "\\s*(?:,\\s*" ZV_NAME
                             "\\s*)*\\])?"  // extras
                             "\\s*(?:" ZV_SPECIFIER "\\s*(?:,\\s*" ZV_SPECIFIER "\\s*)*)?");
  return re;
}

const std::regex& name_pattern() {
  static const std::regex re(ZV_NAME);
  return re;
}

#undef ZV_NAME
#undef ZV_SPECIFIER

}  // namespace

Status check_plain_requirement(std::string_view spec) {
  if (!std::regex_match(spec.begin(), spec.end(), requirement_pattern())) {
    return fail("包说明无效（只接受包名、extras 与版本约束）: " + std::string(spec));
  }
  return {};
}

Status check_package_name(std::string_view name) {
  if (!std::regex_match(name.begin(), name.end(), name_pattern())) {
    return fail("包名无效: " + std::string(name));
  }
  return {};
}

std::optional<std::string> trusted_host_for_index(std::string_view index_url) {
  auto sep = index_url.find("//");
  if (sep == std::string_view::npos) return std::nullopt;
  if (to_lower_ascii(index_url.substr(0, sep)) != "http:") return std::nullopt;
  std::string_view rest = index_url.substr(sep + 2);
  std::string host(rest.substr(0, rest.find('/')));
  if (host.empty()) return std::nullopt;
  return host;
}

}  // namespace zv::runtime
