#pragma once
// Standard Base64 (A-Z, a-z, 0-9, "+", "/", "=" padding).

#include <string>
#include <string_view>

namespace zv {

std::string base64_encode(std::string_view bytes);

}  // namespace zv
