#pragma once
// Release versions that a Python package index offers for one package, newest first.

#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "core/result.hpp"

namespace zv::runtime {

// The indexes asked after the caller's own: a public mirror, then the public index. Each is
// left out when an address already in the list contains its marker.
struct IndexFallbacks {
  std::string mirror_base;
  std::string mirror_marker;
  std::string public_base;
  std::string public_marker;
};

const IndexFallbacks& default_index_fallbacks();

// The JSON-API addresses to ask, in order: `<base>/pypi/<package>/json`. The caller's index
// loses its "/simple" ending; the package name is percent-encoded.
std::vector<std::string> version_request_urls(const std::string& package,
                                              const std::optional<std::string>& index_url,
                                              const IndexFallbacks& fallbacks);

// The keys of a "releases" object without development and alpha versions, highest first
// (numeric comparison of the dotted parts; equal parts keep their text order).
std::vector<std::string> sorted_release_versions(const Json& releases);

// Asks the addresses in turn; the first answer without an error status decides. The answer is
// the versions as a compact JSON array text.
Result<std::string> fetch_pypi_versions(
    const std::string& package, const std::optional<std::string>& index_url,
    const IndexFallbacks& fallbacks = default_index_fallbacks());

}  // namespace zv::runtime
