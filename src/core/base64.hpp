#pragma once
// Standard Base64 (A-Z, a-z, 0-9, "+", "/", "=" padding).

#include <string>
#include <string_view>

namespace zv {

std::string base64_encode(std::string_view bytes);

// Appends the encoding of `bytes` to `out`. Encoding a stream piece by piece gives the same
// text as encoding it whole when every piece but the last holds a multiple of 3 bytes.
void base64_append(std::string& out, std::string_view bytes);

}  // namespace zv
