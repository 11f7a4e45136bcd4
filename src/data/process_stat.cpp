#include "data/process_stat.hpp"

#include <string>
#include <string_view>
#include <vector>

#include "core/decimal.hpp"
#include "core/text.hpp"
#include "data/file_helpers.hpp"

namespace zv::data {

std::optional<ProcessStat> read_process_stat(uint32_t pid) {
  std::string text;
  if (!read_bytes("/proc/" + std::to_string(pid) + "/stat", text)) return std::nullopt;
  // The fields after the command name, which may itself hold spaces and ")".
  size_t close = text.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::vector<std::string_view> fields;
  std::string_view rest = std::string_view(text).substr(close + 1);
  while (!rest.empty()) {
    rest = trim_ascii(rest);
    size_t end = rest.find(' ');
    fields.push_back(rest.substr(0, end));
    if (end == std::string_view::npos) break;
    rest = rest.substr(end);
  }
  // The state is the 3rd field of the line, the start the 22nd.
  if (fields.size() < 20 || fields[0].size() != 1) return std::nullopt;
  auto ticks = parse_unsigned_decimal<uint64_t>(fields[19]);
  if (!ticks) return std::nullopt;
  return ProcessStat{fields[0][0], *ticks};
}

}  // namespace zv::data
