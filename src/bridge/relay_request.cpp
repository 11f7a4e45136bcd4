/*
 * Small helpers that relay commands combine. They upper-case the page's method and check it
 * against the methods a command sends as they are, copy its headers onto the outgoing request,
 * turn its seconds into a capped time-out, and build a failure text that names the method and URL.
 */
#include "bridge/relay_request.hpp"

#include <algorithm>
#include <cctype>

namespace zv::bridge {

std::string upper_method(const std::optional<std::string>& method) {
  std::string out = method.value_or("GET");
  // Each byte is upper-cased through unsigned char, so "post" becomes "POST" before relayed_method
  // compares it.
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return out;
}

std::string relayed_method(const std::string& method,
                           std::initializer_list<std::string_view> sent_as_is) {
  // The match is exact and case-sensitive, so pass the method through upper_method first;
  // otherwise "post" falls back to GET.
  return std::find(sent_as_is.begin(), sent_as_is.end(), method) != sent_as_is.end() ? method
                                                                                     : "GET";
}

void add_headers(HttpRequest& request,
                 const std::optional<std::map<std::string, std::string>>& headers) {
  if (!headers) return;
  for (const auto& [name, value] : *headers) request.headers.emplace_back(name, value);
}

std::chrono::milliseconds seconds_timeout(uint64_t seconds) {
  // The cap is 3,153,600,000 s. A larger input such as UINT64_MAX could overflow when converted to
  // milliseconds.
  constexpr uint64_t kCap = 100ull * 365 * 24 * 3600;  // "never", without overflowing
  return std::chrono::seconds(std::min(seconds, kCap));
}

std::string send_failure_text(const std::string& method, const std::string& url,
                              const std::string& cause) {
  return "HTTP " + method + " failed (" + url + "): " + cause;
}

}  // namespace zv::bridge
