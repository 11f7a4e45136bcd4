#include "core/utf8.hpp"

#include "core/text.hpp"

namespace zv {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the valid character starting at bytes[i]; 0 when invalid. `truncated` is set when
// the bytes end while the sequence is still valid so far.
size_t valid_char_len(std::string_view s, size_t i, bool& truncated) {
  truncated = false;
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  if (c < 0x80) return 1;
  size_t len;
  unsigned char lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  for (size_t k = 1; k < len; ++k) {
    if (i + k >= s.size()) {
      truncated = true;
      return 0;
    }
    unsigned char x = b(i + k);
    unsigned char l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
    if (x < l || x > h) return 0;
  }
  return len;
}

// Number of bytes of the maximal invalid prefix at i (at least 1).
size_t invalid_len(std::string_view s, size_t i) {
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 1;
  size_t n = 1;
  for (size_t k = 1; k < len && i + k < s.size(); ++k) {
    unsigned char x = b(i + k);
    if (k == 1) {
      unsigned char lo = 0x80, hi = 0xBF;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
      if (x < lo || x > hi) break;
    } else if (x < 0x80 || x > 0xBF) {
      break;
    }
    ++n;
  }
  return n;
}

}  // namespace

std::string utf8_lossy(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  size_t run = 0;  // start of the current run of valid characters, copied in one piece
  while (i < s.size()) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    bool truncated;
    size_t n = valid_char_len(s, i, truncated);
    if (n) {
      i += n;
    } else {
      out.append(s.substr(run, i - run));
      out.append(kReplacement);
      i += truncated ? s.size() - i : invalid_len(s, i);
      run = i;
    }
  }
  out.append(s.substr(run));
  return out;
}

bool is_valid_utf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    bool truncated;
    size_t n = valid_char_len(s, i, truncated);
    if (!n) return false;
    i += n;
  }
  return true;
}

std::string path_text(const std::filesystem::path& p) {
  return utf8_lossy(p.native());
}

std::string quoted_path(const std::filesystem::path& p) {
  return quoted_within(path_text(p));
}

size_t utf8_complete_prefix(std::string_view s) {
  // Only a sequence that starts in the last three bytes can be cut off, and a lead byte is
  // never part of an earlier sequence, so the last lead byte there decides.
  const size_t from = s.size() > 3 ? s.size() - 3 : 0;
  for (size_t i = s.size(); i-- > from;) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) continue;
    bool truncated;
    valid_char_len(s, i, truncated);
    return truncated ? i : s.size();
  }
  return s.size();
}

size_t utf8_floor_boundary(std::string_view s, size_t at) {
  if (at >= s.size()) return s.size();
  while (at > 0 && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80) --at;
  return at;
}

std::string Utf8StreamDecoder::feed(std::string_view chunk) {
  if (pending_.empty()) {
    // The usual case: no carried-over bytes, so the chunk is decoded in place.
    size_t n = utf8_complete_prefix(chunk);
    pending_.assign(chunk.substr(n));
    return utf8_lossy(chunk.substr(0, n));
  }
  pending_.append(chunk);
  size_t n = utf8_complete_prefix(pending_);
  std::string out = utf8_lossy(std::string_view(pending_).substr(0, n));
  pending_.erase(0, n);
  return out;
}

std::string Utf8StreamDecoder::finish() {
  std::string out = utf8_lossy(pending_);
  pending_.clear();
  return out;
}

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace zv
