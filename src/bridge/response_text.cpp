#include "bridge/response_text.hpp"

#include <errno.h>
#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <optional>

#include "core/utf8.hpp"

namespace zv::bridge {

namespace {

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// The charset parameter of a content type ("text/html; charset=\"ISO-8859-1\"").
std::optional<std::string> charset_of(const std::string& content_type) {
  const std::string lowered = lower(content_type);
  size_t at = lowered.find("charset=");
  if (at == std::string::npos) return std::nullopt;
  std::string value = content_type.substr(at + 8);
  value = value.substr(0, value.find(';'));
  value.erase(std::remove_if(value.begin(), value.end(),
                             [](char c) { return c == '"' || c == '\'' || c == ' '; }),
              value.end());
  if (value.empty()) return std::nullopt;
  return value;
}

// Converts with iconv; a byte it cannot decode becomes U+FFFD. None when the charset is unknown.
std::optional<std::string> convert_to_utf8(const std::string& bytes, const std::string& charset) {
  iconv_t cd = iconv_open("UTF-8", charset.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string out;
  char buffer[4096];
  char* in = const_cast<char*>(bytes.data());
  size_t in_left = bytes.size();
  while (in_left > 0) {
    char* dst = buffer;
    size_t dst_left = sizeof buffer;
    size_t r = iconv(cd, &in, &in_left, &dst, &dst_left);
    out.append(buffer, dst - buffer);
    if (r == static_cast<size_t>(-1) && errno != E2BIG) {
      out += "\xEF\xBF\xBD";  // EILSEQ or a truncated sequence at the end
      ++in;
      --in_left;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  iconv_close(cd);
  return out;
}

}  // namespace

std::string response_text(HttpResponse response) {
  std::optional<std::string> charset;
  for (const auto& [name, value] : response.headers) {
    if (name == "content-type") charset = charset_of(value);
  }
  if (charset) {
    const std::string c = lower(*charset);
    if (c != "utf-8" && c != "utf8") {
      if (auto converted = convert_to_utf8(response.body, *charset)) return *converted;
    }
  }
  // Valid text is handed on as it is: a large answer is never held twice.
  if (is_valid_utf8(response.body)) return std::move(response.body);
  return utf8_lossy(response.body);
}

}  // namespace zv::bridge
