#pragma once
// A local file as a data URL, for attaching files to messages.

#include <string>

#include "core/result.hpp"

namespace zv::bridge {

// "image/png", ... by the extension of the path's last component, in lower case.
std::string mime_type_for(const std::string& path);

// "data:{mime};base64,{content}".
Result<std::string> read_file_base64(const std::string& path);

}  // namespace zv::bridge
