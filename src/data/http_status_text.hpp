#pragma once

#include <string>

namespace zv::data {

// "404 Not Found": the status number and its standard reason phrase ("<unknown status code>"
// for a number without one).
std::string http_status_text(long status);

// "HTTP status client error (404 Not Found) for url (…)": a 4xx or 5xx answer as an error text.
std::string http_status_error_text(long status, const std::string& url);

}  // namespace zv::data
