#pragma once
// Where the page asks the program to write a file.

#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace zv::data {

// A file or folder the page names for an export. A relative one would be resolved against the
// program's working folder, which the user never chose: it is refused, naming the argument.
Result<std::filesystem::path> checked_output_path(const std::string& text,
                                                  std::string_view argument);

}  // namespace zv::data
