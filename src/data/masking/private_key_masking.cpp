#include "data/masking/private_key_masking.hpp"

#include "data/masking/secret_names.hpp"

namespace zv::data {

namespace {

constexpr std::string_view kBegin = "-----begin";
constexpr std::string_view kEnd = "-----end";
constexpr std::string_view kDashes = "-----";
// A label longer than this ("RSA PRIVATE KEY", "OPENSSH PRIVATE KEY", "PGP PRIVATE KEY BLOCK")
// is no PEM label: the scan for its closing dashes looks no further.
constexpr size_t kMaxLabelBytes = 64;

bool is_line_break(char c) {
  return c == '\n' || c == '\r';
}

// Whether a marker starts at a position. `Cut`: the text ends before that can be told, and
// more text follows.
enum class Seen { No, Yes, Cut };

// Whether the text from `at` to its end is the start of `lower_word`, cut short.
bool cut_short_icase(std::string_view text, size_t at, std::string_view lower_word) {
  const size_t left = text.size() - at;
  return left < lower_word.size() && starts_with_icase(text, at, lower_word.substr(0, left));
}

Seen end_marker_at(std::string_view text, size_t at, bool more) {
  if (starts_with_icase(text, at, kEnd)) return Seen::Yes;
  return more && cut_short_icase(text, at, kEnd) ? Seen::Cut : Seen::No;
}

// A begin marker at `at` whose label names a private key; with `Yes`, `end` is the position
// after it.
Seen private_key_header_at(std::string_view text, size_t at, bool more, size_t& end) {
  if (!starts_with_icase(text, at, kBegin)) {
    return more && cut_short_icase(text, at, kBegin) ? Seen::Cut : Seen::No;
  }
  const size_t label = at + kBegin.size();
  const size_t limit = label + kMaxLabelBytes + kDashes.size();
  for (size_t p = label; p < limit; ++p) {
    if (p == text.size()) return more ? Seen::Cut : Seen::No;
    if (is_line_break(text[p])) return Seen::No;
    if (text.compare(p, kDashes.size(), kDashes) != 0) {
      if (more && cut_short_icase(text, p, kDashes)) return Seen::Cut;
      continue;
    }
    for (size_t q = label; q < p; ++q) {
      if (starts_with_icase(text.substr(0, p), q, "private key")) {
        end = p + kDashes.size();
        return Seen::Yes;
      }
    }
    return Seen::No;
  }
  return Seen::No;
}

// One walk for masking and for following the state alone: `keep(from, to)` receives the text
// that stays, `mask()` stands for each run of a body. Answers where the walk stopped: the text's
// end, or (with `more`) the start of a marker that the text's end cuts.
template <typename Keep, typename Mask>
size_t walk_private_keys(std::string_view text, bool& inside, bool more, Keep keep, Mask mask) {
  size_t i = 0;
  while (i < text.size()) {
    if (inside) {
      size_t end = i;
      Seen seen = Seen::No;
      for (; end < text.size() && !is_line_break(text[end]); ++end) {
        if (text[end] == '-' && (seen = end_marker_at(text, end, more)) != Seen::No) break;
      }
      if (end > i) mask();
      i = end;
      if (seen == Seen::Cut) return i;
      if (i == text.size()) break;
      if (is_line_break(text[i])) {
        keep(i, i + 1);
        ++i;
      } else {
        inside = false;  // the end marker is kept as it is
      }
      continue;
    }
    // Every begin marker starts with five dashes: single ones (dates, options) are passed over.
    const size_t at = text.find(kDashes, i);
    if (at == std::string_view::npos) {
      // Fewer than five dashes at the end may begin one.
      size_t end = text.size();
      while (more && end > i && text.size() - end < kDashes.size() - 1 && text[end - 1] == '-') {
        --end;
      }
      keep(i, end);
      return end;
    }
    keep(i, at);
    size_t header_end = 0;
    switch (private_key_header_at(text, at, more, header_end)) {
      case Seen::Cut:
        return at;
      case Seen::Yes:
        keep(at, header_end);
        i = header_end;
        inside = true;
        break;
      case Seen::No:
        keep(at, at + 1);
        i = at + 1;
        break;
    }
  }
  return text.size();
}

}  // namespace

std::string mask_private_keys(std::string_view text, bool& inside) {
  std::string out;
  out.reserve(text.size());
  walk_private_keys(
      text, inside, false,
      [&](size_t from, size_t to) { out.append(text.substr(from, to - from)); },
      [&] { out += "***"; });
  return out;
}

size_t follow_private_keys(std::string_view text, bool& inside, bool more) {
  return walk_private_keys(
      text, inside, more, [](size_t, size_t) {}, [] {});
}

}  // namespace zv::data
