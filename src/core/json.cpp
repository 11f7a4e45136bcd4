#include "core/json.hpp"

#include <memory>
#include <set>
#include <vector>

namespace zv {

namespace {

// Thrown from inside the library's parser and serializer to stop them at a limit.
struct LimitReached {};

std::string mib(uint64_t bytes) {
  return std::to_string(bytes >> 20) + " MiB";
}

// Collects the serializer's output and stops it once the output passes the limit.
class BoundedOutput : public nlohmann::detail::output_adapter_protocol<char> {
 public:
  BoundedOutput(std::string& out, uint64_t max_bytes) : out_(out), max_bytes_(max_bytes) {}
  void write_character(char c) override { write_characters(&c, 1); }
  void write_characters(const char* s, std::size_t length) override {
    if (out_.size() + length > max_bytes_) throw LimitReached{};
    out_.append(s, length);
  }

 private:
  std::string& out_;
  uint64_t max_bytes_;
};

}  // namespace

template <class J>
Result<J> parse_json_as(std::string_view text, const JsonLimits& limits) {
  if (text.size() > limits.max_bytes) {
    return fail("JSON text too large (more than " + mib(limits.max_bytes) + ")");
  }
  std::vector<std::set<std::string>> open_objects;
  std::string duplicate;
  // `depth` counts the containers around the event's value; one more is about to open.
  auto check = [&](int depth, typename J::parse_event_t event, J& parsed) {
    using Event = typename J::parse_event_t;
    switch (event) {
      case Event::object_start:
      case Event::array_start:
        if (static_cast<size_t>(depth) >= limits.max_depth) throw LimitReached{};
        if (limits.unique_keys && event == Event::object_start) open_objects.emplace_back();
        break;
      case Event::object_end:
        if (limits.unique_keys) open_objects.pop_back();
        break;
      case Event::key:
        if (limits.unique_keys && duplicate.empty() &&
            !open_objects.back().insert(parsed.template get<std::string>()).second) {
          duplicate = parsed.template get<std::string>();
        }
        break;
      default:
        break;
    }
    return true;
  };
  try {
    J value = J::parse(text.begin(), text.end(), check);
    if (!duplicate.empty()) return fail("duplicate field `" + duplicate + "`");
    return value;
  } catch (const LimitReached&) {
    return fail("JSON nested too deeply (more than " + std::to_string(limits.max_depth) +
                " levels)");
  } catch (const typename J::exception& e) {
    return fail(e.what());
  }
}

template <class J>
Result<std::string> to_pretty(const J& value, uint64_t max_bytes) {
  std::string out;
  try {
    nlohmann::detail::serializer<J> serializer(std::make_shared<BoundedOutput>(out, max_bytes),
                                               ' ');
    serializer.dump(value, true, false, 2);
  } catch (const LimitReached&) {
    return fail("the file would be larger than " + mib(max_bytes));
  } catch (const typename J::exception& e) {
    return fail(e.what());
  }
  return out;
}

template Result<Json> parse_json_as<Json>(std::string_view, const JsonLimits&);
template Result<nlohmann::json> parse_json_as<nlohmann::json>(std::string_view, const JsonLimits&);
template Result<std::string> to_pretty<Json>(const Json&, uint64_t);
template Result<std::string> to_pretty<nlohmann::json>(const nlohmann::json&, uint64_t);

}  // namespace zv
