#pragma once
// A response body as text: decoded with the charset its content type names (UTF-8 when none
// is named or the name is unknown), undecodable bytes replaced.

#include <string>

#include "core/http_client.hpp"

namespace zv::bridge {

std::string response_text(HttpResponse response);

}  // namespace zv::bridge
