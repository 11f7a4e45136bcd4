/*
 * Finds which release versions of a package an index offers, through its JSON API.
 * version_request_urls builds the addresses to ask: the caller's index first, then the fallbacks.
 * fetch_pypi_versions asks them in order until one answers without an error status.
 * sorted_release_versions then filters and orders the keys of that answer's "releases" object,
 * which goes back as a compact JSON array text.
 */
#include "runtime/package_index.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>

#include "core/http_client.hpp"
#include "core/text.hpp"
#include "data/http_status_text.hpp"

namespace zv::runtime {

namespace {

// Applies to each request, so with three addresses the worst case waits for each in turn.
constexpr auto kRequestTimeout = std::chrono::seconds(10);

std::string strip_trailing(std::string text, std::string_view ending) {
  while (ends_with(text, ending)) text.resize(text.size() - ending.size());
  return text;
}

std::string index_base(const std::string& index_url) {
  return strip_trailing(strip_trailing(strip_trailing(index_url, "/"), "/simple"), "/simple/");
}

// One number per dotted piece: its leading digits, 0 when there are none or they overflow.
std::vector<int64_t> version_parts(std::string_view version) {
  std::vector<int64_t> parts;
  size_t start = 0;
  for (;;) {
    size_t end = version.find('.', start);
    std::string_view piece =
        version.substr(start, end == std::string_view::npos ? end : end - start);
    int64_t value = 0;
    for (char c : piece) {
      if (c < '0' || c > '9') break;
      // Tested before multiplying, so value * 10 + digit never exceeds INT64_MAX; an overflowing
      // piece becomes 0 instead of wrapping.
      if (value > (INT64_MAX - (c - '0')) / 10) {
        value = 0;
        break;
      }
      value = value * 10 + (c - '0');
    }
    parts.push_back(value);
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

bool is_development_or_alpha(const std::string& version) {
  std::string lower = to_lower_ascii(version);
  // A case-insensitive substring test: "1.0.DEV3" and "2.0alpha1" are dropped, while "1.0a1" and
  // "1.0b2" stay.
  return lower.find("dev") != std::string::npos || lower.find("alpha") != std::string::npos;
}

}  // namespace

const IndexFallbacks& default_index_fallbacks() {
  static const IndexFallbacks fallbacks{"https://pypi.tuna.tsinghua.edu.cn", "tuna.tsinghua",
                                        "https://pypi.org", "pypi.org"};
  return fallbacks;
}

std::vector<std::string> version_request_urls(const std::string& package,
                                              const std::optional<std::string>& index_url,
                                              const IndexFallbacks& fallbacks) {
  // The package name is percent-encoded as a single path component.
  const std::string tail = "/pypi/" + url_encode_component(package) + "/json";
  std::vector<std::string> urls;
  if (index_url) urls.push_back(index_base(*index_url) + tail);
  // Searches the list as built so far, so a caller's index already on a fallback host is not asked
  // twice; the public check also looks at the mirror address just added.
  auto mentions = [&](const std::string& marker) {
    return std::any_of(urls.begin(), urls.end(),
                       [&](const std::string& u) { return u.find(marker) != std::string::npos; });
  };
  if (!mentions(fallbacks.mirror_marker)) urls.push_back(fallbacks.mirror_base + tail);
  if (!mentions(fallbacks.public_marker)) urls.push_back(fallbacks.public_base + tail);
  return urls;
}

std::vector<std::string> sorted_release_versions(const Json& releases) {
  std::vector<std::string> versions;
  for (const auto& [key, value] : releases.items()) {
    if (!is_development_or_alpha(key)) versions.push_back(key);
  }
  // The text sort fixes the order that the stable numeric sort keeps for equal parts: "1.0" and
  // "1.0rc1" both give [1, 0] and stay in text order.
  std::sort(versions.begin(), versions.end());
  std::vector<std::pair<std::vector<int64_t>, std::string>> keyed;
  for (auto& v : versions) keyed.emplace_back(version_parts(v), std::move(v));
  // Lexicographic comparison puts a longer list after its prefix, so reversing it puts
  // 1.0.1 and 1.0.0 before 1.0, as "highest first" wants.
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<std::string> sorted;
  for (auto& [parts, v] : keyed) sorted.push_back(std::move(v));
  return sorted;
}

Result<std::string> fetch_pypi_versions(const std::string& package,
                                        const std::optional<std::string>& index_url,
                                        const IndexFallbacks& fallbacks) {
  std::optional<HttpResponse> answer;
  std::string last_error;
  // A failed address only records last_error and the loop goes on, so when all fail, only the last
  // failure is reported.
  for (const auto& url : version_request_urls(package, index_url, fallbacks)) {
    HttpRequest request;
    request.url = url;
    request.timeout = kRequestTimeout;
    request.user_agent = "zelmorvin-velsario";
    auto response = http_request(request);
    // The address carries the name as given, of any length: the words quote a bounded part.
    const std::string shown = quoted_within(url);
    if (!response) {
      last_error = "fetch PyPI versions failed (" + shown + "): " + quoted_within(response.error());
    } else if (response->status >= 400 && response->status <= 599) {
      last_error = "fetch PyPI versions failed (" + shown +
                   "): " + data::http_status_error_text(response->status, shown);
    } else {
      answer = std::move(response).value();
      break;
    }
  }
  if (!answer) return fail(last_error);

  auto document = parse_json(answer->body);
  if (!document) return fail("parse PyPI JSON failed: " + document.error());
  auto releases = document->find("releases");
  // A document that is not an object, or that lacks an object "releases", fails with one message.
  if (!document->is_object() || releases == document->end() || !releases->is_object()) {
    return fail("unexpected PyPI JSON format: missing 'releases'");
  }
  // A vector of strings becomes a JSON array, and dump() without an indent gives compact text.
  return Json(sorted_release_versions(*releases)).dump();
}

}  // namespace zv::runtime
