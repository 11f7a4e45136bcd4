#pragma once
// Which version of the backend package is present.

#include <string>

#include "core/result.hpp"

namespace zv::runtime {

// The shipped server's recorded version, else what the environment's installed package
// reports (empty when it has no version attribute).
Result<std::string> zelmorvin_version(const std::string& venv_dir);

}  // namespace zv::runtime
