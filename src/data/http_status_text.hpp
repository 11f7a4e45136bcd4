#pragma once

#include <string>

namespace zv::data {

// "404 Not Found": the status number and its standard reason phrase ("<unknown status code>"
// for a number without one).
std::string http_status_text(long status);

}  // namespace zv::data
