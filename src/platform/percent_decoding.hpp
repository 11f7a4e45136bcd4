#pragma once
// Percent-decoding of the paths of app:// and asset:// URLs.

#include <optional>
#include <string>
#include <string_view>

namespace zv::platform {

// None when an escape is malformed ("%zz", a "%" near the end).
std::optional<std::string> percent_decode_strict(std::string_view text);

// Malformed escapes stay as written.
std::string percent_decode_lenient(std::string_view text);

}  // namespace zv::platform
