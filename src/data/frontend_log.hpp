#pragma once

#include <string>
#include <vector>

#include "core/result.hpp"

namespace zv::data {

// Appends the page's log lines to `<root>/logs/frontend.log`. A file past 5 MiB is first cut
// to its last 2 MiB, from the first line start in that tail.
Status append_frontend_log(const std::vector<std::string>& lines);

}  // namespace zv::data
