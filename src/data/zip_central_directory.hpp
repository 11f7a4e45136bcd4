#pragma once
// The entry names of a ZIP archive read straight from its central directory, one at a time and
// without reading any entry: what an archive holds is counted cheaply, whatever it claims.

#include <functional>
#include <string_view>

#include "core/result.hpp"

namespace zv::data {

// Calls `visit` with each name of the central directory of the open archive `fd`, in order,
// until it answers false. Fails when the central directory cannot be found or is damaged.
Status visit_central_names(int fd, const std::function<bool(std::string_view)>& visit);

}  // namespace zv::data
