#include "data/private_key_masking.hpp"

#include <cstring>

#include "data/secret_names.hpp"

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

// Position after a begin marker at `at` whose label names a private key, or 0.
size_t private_key_header_end(std::string_view text, size_t at) {
  if (!starts_with_icase(text, at, kBegin)) return 0;
  const size_t label = at + kBegin.size();
  const size_t limit = std::min(text.size(), label + kMaxLabelBytes + kDashes.size());
  for (size_t p = label; p < limit && !is_line_break(text[p]); ++p) {
    if (text.compare(p, kDashes.size(), kDashes) != 0) continue;
    for (size_t q = label; q < p; ++q) {
      if (starts_with_icase(text.substr(0, p), q, "private key")) return p + kDashes.size();
    }
    return 0;
  }
  return 0;
}

// Position of the next line break or end marker from `at` on, or the text's end.
size_t body_end(std::string_view text, size_t at) {
  for (; at < text.size(); ++at) {
    if (is_line_break(text[at])) break;
    if (text[at] == '-' && starts_with_icase(text, at, kEnd)) break;
  }
  return at;
}

}  // namespace

std::string mask_private_keys(std::string_view text, bool& inside) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    if (inside) {
      const size_t end = body_end(text, i);
      if (end > i) out += "***";
      i = end;
      if (i == text.size()) break;
      if (is_line_break(text[i])) {
        out += text[i++];
      } else {
        inside = false;  // the end marker is copied as it is
      }
      continue;
    }
    const void* dash = std::memchr(text.data() + i, '-', text.size() - i);
    if (!dash) {
      out.append(text.substr(i));
      break;
    }
    const size_t at = static_cast<size_t>(static_cast<const char*>(dash) - text.data());
    out.append(text.substr(i, at - i));
    if (size_t header_end = private_key_header_end(text, at)) {
      out.append(text.substr(at, header_end - at));
      i = header_end;
      inside = true;
    } else {
      out += '-';
      i = at + 1;
    }
  }
  return out;
}

}  // namespace zv::data
