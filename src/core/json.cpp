#include "core/json.hpp"

#include <memory>
#include <set>
#include <vector>

namespace zv {

namespace {

// Thrown from inside the library's serializer to stop it at a limit.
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

// Checks nesting and keys as the parser reads, without building anything. The library's own
// parse with a callback compacts the enclosing container at the end of every object, which
// made a list of n objects cost n^2; so the limits are checked first and the value is built by
// the plain parse, which is linear.
template <class J>
class LimitsCheck : public nlohmann::json_sax<J> {
 public:
  using string_t = typename J::string_t;
  explicit LimitsCheck(const JsonLimits& limits) : limits_(limits) {}

  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(typename J::number_integer_t) override { return true; }
  bool number_unsigned(typename J::number_unsigned_t) override { return true; }
  bool number_float(typename J::number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(typename J::binary_t&) override { return true; }
  bool start_object(std::size_t) override { return open(true); }
  bool key(string_t& key) override {
    if (limits_.unique_keys && duplicate.empty() && !keys_.back().insert(key).second) {
      duplicate = key;
    }
    return true;
  }
  bool end_object() override {
    if (limits_.unique_keys) keys_.pop_back();
    --depth_;
    return true;
  }
  bool start_array(std::size_t) override { return open(false); }
  bool end_array() override {
    --depth_;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    error = e.what();
    return false;
  }

  bool too_deep = false;
  std::string error;
  std::string duplicate;

 private:
  // `depth_` counts the containers around the one about to open.
  bool open(bool object) {
    if (depth_ >= limits_.max_depth) {
      too_deep = true;
      return false;
    }
    ++depth_;
    if (limits_.unique_keys && object) keys_.emplace_back();
    return true;
  }

  const JsonLimits& limits_;
  size_t depth_ = 0;
  std::vector<std::set<std::string>> keys_;
};

template <class J>
Result<J> parse_json_as(std::string_view text, const JsonLimits& limits) {
  if (text.size() > limits.max_bytes) {
    return fail("JSON text too large (more than " + mib(limits.max_bytes) + ")");
  }
  LimitsCheck<J> check(limits);
  bool valid = J::sax_parse(text.begin(), text.end(), &check);
  if (check.too_deep) {
    return fail("JSON nested too deeply (more than " + std::to_string(limits.max_depth) +
                " levels)");
  }
  if (!valid) return fail(check.error);
  if (!check.duplicate.empty()) return fail("duplicate field `" + check.duplicate + "`");
  try {
    return J::parse(text.begin(), text.end());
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
