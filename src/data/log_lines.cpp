#include "data/log_lines.hpp"

#include <array>

namespace zv::data {

namespace {

// Every masking pass is one left-to-right scan that never looks back more than a word and never
// recurses, so any line (the page sends them uncapped) costs time in proportion to its length.

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Characters of a field name: "api_key", "X-Auth-Token".
bool is_name_char(char c) {
  return is_alnum(c) || c == '_' || c == '-';
}

bool is_word_char(char c) {
  return is_alnum(c) || c == '_';
}

bool is_bearer_char(char c) {
  return is_alnum(c) || c == '.' || c == '_' || c == '~' || c == '+' || c == '/' || c == '=' ||
         c == '-';
}

// A field value ends at a quote, white space or the separators of JSON, query strings and
// cookie lists.
bool is_value_char(char c) {
  return c != '"' && c != '\'' && c != ',' && c != ';' && c != '&' && c != '}' && !is_space(c);
}

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool starts_with_icase(std::string_view text, size_t at, std::string_view word) {
  if (text.size() - at < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    if (lower(text[at + i]) != word[i]) return false;
  }
  return true;
}

size_t skip(std::string_view text, size_t at, bool (*pred)(char)) {
  while (at < text.size() && pred(text[at])) ++at;
  return at;
}

// "Bearer <token>": the token becomes "***".
std::string mask_bearer_tokens(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  size_t i = 0;
  while (i < in.size()) {
    if (starts_with_icase(in, i, "bearer")) {
      size_t token = skip(in, i + 6, is_space);
      // Only a blank after the word makes a token: "bearerbearer..." must not scan ahead.
      size_t end = token > i + 6 ? skip(in, token, is_bearer_char) : token;
      if (end > token) {
        out.append(in.substr(i, token - i)).append("***");
        i = end;
        continue;
      }
    }
    out += in[i++];
  }
  return out;
}

// A field name that holds one of the secret words ("tokens", as in max_tokens, is a count).
bool is_secret_name(std::string_view name) {
  static constexpr std::array<std::string_view, 7> kWords = {
      "apikey", "api_key", "api-key", "secret", "password", "passwd", "authorization"};
  for (size_t at = 0; at < name.size(); ++at) {
    // Only these letters begin a secret word: most positions are passed over at once.
    char first = lower(name[at]);
    if (first != 'a' && first != 's' && first != 'p' && first != 't') continue;
    for (std::string_view word : kWords) {
      if (starts_with_icase(name, at, word)) return true;
    }
    if (starts_with_icase(name, at, "token") &&
        (at + 5 == name.size() || lower(name[at + 5]) != 's')) {
      return true;
    }
  }
  return false;
}

// `name = value`, `"name": "value"` and the like: the value becomes "***".
std::string mask_secret_fields(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  size_t i = 0;
  while (i < in.size()) {
    if (!is_name_char(in[i])) {
      out += in[i++];
      continue;
    }
    size_t name_end = skip(in, i, is_name_char);
    if (is_secret_name(in.substr(i, name_end - i))) {
      size_t at = name_end;
      if (at < in.size() && (in[at] == '"' || in[at] == '\'')) ++at;
      at = skip(in, at, is_space);
      if (at < in.size() && (in[at] == ':' || in[at] == '=')) {
        at = skip(in, at + 1, is_space);
        if (at < in.size() && (in[at] == '"' || in[at] == '\'')) ++at;
        size_t value_end = skip(in, at, is_value_char);
        if (value_end > at) {
          out.append(in.substr(i, at - i)).append("***");
          i = value_end;
          continue;
        }
      }
    }
    out.append(in.substr(i, name_end - i));
    i = name_end;
  }
  return out;
}

// "sk-" and at least 16 key characters, starting a word: "sk-***".
std::string mask_api_keys(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  size_t i = 0;
  while (i < in.size()) {
    if (in.substr(i, 3) == "sk-" && (i == 0 || !is_word_char(in[i - 1]))) {
      size_t end = skip(in, i + 3, is_name_char);
      if (end - (i + 3) >= 16) {
        out += "sk-***";
        i = end;
        continue;
      }
    }
    out += in[i++];
  }
  return out;
}

void append_hex(std::string& out, unsigned value, int digits) {
  static constexpr char kHex[] = "0123456789abcdef";
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kHex[(value >> shift) & 15];
}

}  // namespace

std::string redact_secrets(std::string_view line) {
  return mask_api_keys(mask_secret_fields(mask_bearer_tokens(line)));
}

std::string escape_controls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    auto next = [&](size_t k) {
      return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0u;
    };
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if ((c < 0x20 && c != '\t') || c == 0x7f) {
      out += "\\x";
      append_hex(out, c, 2);
    } else if (c == 0xc2 && next(1) >= 0x80 && next(1) <= 0x9f) {
      out += "\\u";  // C1 controls, among them NEL (U+0085)
      append_hex(out, next(1), 4);
      ++i;
    } else if (c == 0xe2 && next(1) == 0x80 && (next(2) == 0xa8 || next(2) == 0xa9)) {
      out += "\\u";  // line and paragraph separators
      append_hex(out, 0x2000 + (next(2) - 0x80), 4);
      i += 2;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string log_line(std::string_view text) {
  return escape_controls(redact_secrets(text));
}

Status append_log_lines(AppendFile& file, const std::vector<std::string>& lines) {
  for (const auto& line : lines) {
    if (auto st = file.write(log_line(line) + "\n"); !st) {
      return fail("write line failed: " + st.error());
    }
  }
  return {};
}

}  // namespace zv::data
