#include "shell/error_quotes.hpp"

#include <algorithm>
#include <string_view>
#include <vector>

#include "core/text.hpp"
#include "core/utf8.hpp"

namespace zv::shell {
namespace {

// The texts of the call long enough to be cut where quoted.
void collect_long_texts(const Json& value, std::vector<std::string>& out) {
  auto take = [&out](const std::string& text) {
    if (text.size() > kQuotedBytes) out.push_back(text);
  };
  if (value.is_string()) {
    const auto& text = value.get_ref<const std::string&>();
    take(text);
    // As the JSON reader quotes a value: escaped, without its quotation marks.
    std::string spelled = value.dump(-1, ' ', false, Json::error_handler_t::replace);
    spelled = spelled.substr(1, spelled.size() - 2);
    if (spelled != text) take(spelled);
  } else if (value.is_object()) {
    for (auto it = value.begin(); it != value.end(); ++it) {
      take(it.key());
      collect_long_texts(it.value(), out);
    }
  } else if (value.is_array()) {
    for (const auto& element : value) collect_long_texts(element, out);
  }
}

// Every quote of `quote` in `error`, in any case of its ASCII letters (an operation may have
// changed them, as a method name is upper-cased), cut to its beginning.
void cut_every_quote(std::string& error, std::string_view quote) {
  const std::string wanted = to_lower_ascii(quote);
  const std::string lowered = to_lower_ascii(error);
  std::string out;
  size_t from = 0;
  for (size_t at = lowered.find(wanted); at != std::string::npos;
       at = lowered.find(wanted, at + wanted.size())) {
    out.append(error, from, at - from);
    out += quoted_within(std::string_view(error).substr(at, quote.size()));
    from = at + quote.size();
  }
  if (from == 0) return;
  out.append(error, from);
  error = std::move(out);
}

std::string bounded(std::string error) {
  if (error.size() <= kErrorBytes) return error;
  const size_t head = utf8_floor_boundary(error, kErrorBytes / 2);
  const size_t tail = utf8_floor_boundary(error, error.size() - kErrorBytes / 2);
  return error.substr(0, head) + cut_marker(tail - head) + error.substr(tail);
}

}  // namespace

std::string cut_quotes(std::string error, const std::string& name, const Payload& payload) {
  std::vector<std::string> quotes;
  if (name.size() > kQuotedBytes) quotes.push_back(name);
  collect_long_texts(payload.json, quotes);
  // A longer text that holds a shorter one is cut first, as a whole.
  std::sort(quotes.begin(), quotes.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  for (const std::string& quote : quotes) cut_every_quote(error, quote);
  return bounded(std::move(error));
}

}  // namespace zv::shell
