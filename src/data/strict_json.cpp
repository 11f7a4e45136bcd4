/*
 * Parses JSON with a callback that keeps one key set per open object. A key repeated within the
 * same object, at any depth, fails the parse naming that key, and only the first one is reported;
 * other parse errors return the library's message.
 */
#include "data/strict_json.hpp"

#include <set>
#include <string>
#include <vector>

namespace zv::data {

Result<Json> parse_json_strict(std::string_view text) {
  std::vector<std::set<std::string>> open_objects;
  std::string duplicate;
  auto check = [&](int, Json::parse_event_t ev, Json& parsed) {
    switch (ev) {
      case Json::parse_event_t::object_start:
        // Each object gets its own fresh set, so the same key in sibling or nested objects is
        // allowed.
        open_objects.emplace_back();
        break;
      case Json::parse_event_t::object_end:
        open_objects.pop_back();
        break;
      case Json::parse_event_t::key:
        if (duplicate.empty() && !open_objects.back().insert(parsed.get<std::string>()).second) {
          duplicate = parsed.get<std::string>();
        }
        break;
      default:
        break;
    }
    return true;
  };
  try {
    Json j = Json::parse(text.begin(), text.end(), check);
    if (!duplicate.empty()) return fail("duplicate field `" + duplicate + "`");
    return j;
  } catch (const Json::exception& e) {
    return fail(e.what());
  }
}

}  // namespace zv::data
