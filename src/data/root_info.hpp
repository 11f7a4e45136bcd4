#pragma once
// The two information commands about the platform and the data roots.

#include "core/json.hpp"

namespace zv::data {

Json get_platform_info();
Json get_root_dir_info();

}  // namespace zv::data
