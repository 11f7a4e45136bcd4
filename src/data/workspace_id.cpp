/*
 * Checks a workspace id and answers it trimmed. It refuses an empty id, one over 64 bytes, any
 * character but ASCII letters, digits, '_' and '-', an id of only '_' and '-', and, in any letter
 * case, the names con, prn, aux, nul and com1 to com9 or lpt1 to lpt9.
 */
#include "data/workspace_id.hpp"

#include <array>

#include "core/text.hpp"

namespace zv::data {

Result<std::string> validate_workspace_id(const std::string& raw) {
  std::string id(trim_unicode(raw));
  if (id.empty()) return fail("workspace id is empty");
  if (id.size() > 64) return fail("workspace id too long (max 64 chars)");
  bool has_alnum = false;
  for (unsigned char c : id) {
    bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!alnum && c != '_' && c != '-') {
      return fail("workspace id can only contain a-z, A-Z, 0-9, _ and -");
    }
    has_alnum |= alnum;
  }
  if (!has_alnum) return fail("workspace id must contain at least one letter or digit");
  std::string lower = to_lower_ascii(id);
  static const std::array<std::string_view, 4> kDevices = {"con", "prn", "aux", "nul"};
  bool reserved = false;
  for (auto d : kDevices) reserved |= lower == d;
  // Only four-character names are caught: "Lpt3" lowers to "lpt3" and is refused, while "com10" or
  // "com0" passes.
  if (lower.size() == 4 && (starts_with(lower, "com") || starts_with(lower, "lpt")) &&
      lower[3] >= '1' && lower[3] <= '9') {
    reserved = true;
  }
  if (reserved) return fail("workspace id conflicts with a reserved system name");
  return id;
}

}  // namespace zv::data
