#pragma once
// Glob patterns of the configuration (window labels, the asset scope): "**" matches any text,
// "*" any text without "/", "?" one character other than "/". A leading dot needs no literal
// match, so "**" also covers hidden folders such as the data root ~/.zelmorvin.

#include <string_view>

namespace zv::platform {

bool glob_match(std::string_view pattern, std::string_view text);

}  // namespace zv::platform
