#pragma once
// Secrets known by their value: what a workspace stores (see workspace_secrets.hpp) and what a
// run was given (an API key, an app secret). Each is hidden wherever it stands in a text, under
// any name or none, and also in the forms a program writes it into another text: escaped in
// JSON (once or twice; "/" as "\/" or as it is; other characters as "\u00e9" or as they are),
// URL-encoded (upper- or lower-case hex, "/" kept or not, a blank as "+") and in base64 (either
// alphabet, at each of the three places it may start inside a longer encoded text, as
// "user:secret" in a Basic header). A value over several lines is looked for line by line, and
// whole in the forms that write it on one line (escaped, encoded). A value has no upper length:
// a long one is hidden wherever a text holds it whole.
//
// The bridge module masks the values it knows by the same rule, with the same minimum
// (python/zelmorvin/velsario/shown_text.py); both run the cases of
// tests/fixtures/masking_by_value_cases.json.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/masking/masked_spans.hpp"

namespace zv::data {

// A value shorter than this many characters is never masked by value: a placeholder ("1",
// "xxx", "sk-test", "123456") would otherwise turn up as "***" in every ordinary text. Real
// secrets (passwords included) are longer.
inline constexpr size_t kMinSecretValueChars = 8;

class SecretValues {
 public:
  // Knows none: masks nothing.
  SecretValues() = default;
  // Each value (and each line of a value over several lines) that has the minimum length.
  explicit SecretValues(const std::vector<std::string>& values);

  bool empty() const { return !matcher_; }

  // Where the known values stand in `text`, in each of their forms: [start, end) in order,
  // matches that overlap or touch joined into one. One scan: time in proportion to the text's
  // length, whatever the number of values. `steps` (when given) receives the scan's steps (each
  // state of the automaton looked at), at most a few per byte.
  Spans spans(std::string_view text, uint64_t* steps = nullptr) const;
  // `text` with each of its spans replaced by "***": the text as it was, some ranges hidden.
  std::string mask(std::string_view text, uint64_t* steps = nullptr) const;
  // The start of the longest end of `text` that begins a form of a known value (one that what
  // follows may complete), or `text.size()` when none does: a cut after it would split it.
  size_t open_match_start(std::string_view text) const;
  // The steps that building the matcher took: in proportion to the forms' total length.
  uint64_t build_steps() const;

  class Matcher;

 private:
  std::shared_ptr<const Matcher> matcher_;
};

// Whether `value` is long enough to be masked by value (counted in characters).
bool long_enough_to_mask(std::string_view value);

}  // namespace zv::data
