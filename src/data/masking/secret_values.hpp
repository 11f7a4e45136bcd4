#pragma once
// Secrets known by their value: what a workspace stores (see workspace_secrets.hpp) and what a
// run was given (an API key, an app secret). Each is hidden wherever it stands in a text, under
// any name or none, and also in the forms a program writes it into another text: escaped in
// JSON (once or twice; "/" as "\/" or as it is; other characters as "\u00e9" or as they are),
// URL-encoded (upper- or lower-case hex, "/" kept or not, a blank as "+") and in base64 (either
// alphabet, at each of the three places it may start inside a longer encoded text, as
// "user:secret" in a Basic header).
//
// The bridge module masks the values it knows by the same rule, with the same minimum
// (python/zelmorvin/velsario/shown_text.py).

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zv::data {

// A value shorter than this many characters is never masked by value: a placeholder ("1",
// "xxx", "sk-test", "123456") would otherwise turn up as "***" in every ordinary text. Real
// secrets (passwords included) are longer.
inline constexpr size_t kMinSecretValueChars = 8;
// A value longer than this is left to the shapes: the stream masker sees a secret whole only
// within its cut margins.
inline constexpr size_t kMaxSecretValueBytes = 1024;

class SecretValues {
 public:
  // Knows none: masks nothing.
  SecretValues() = default;
  // Each value (each line of a value over several lines) that has the minimum length.
  explicit SecretValues(const std::vector<std::string>& values);

  bool empty() const { return !matcher_; }

  // `text` with every known value, in each of its forms, replaced by "***" (values that overlap
  // or touch as one). One scan: time in proportion to the text's length.
  std::string mask(std::string_view text) const;

  class Matcher;

 private:
  std::shared_ptr<const Matcher> matcher_;
};

// Whether `value` is long enough to be masked by value (counted in characters).
bool long_enough_to_mask(std::string_view value);

}  // namespace zv::data
