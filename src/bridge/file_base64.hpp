#pragma once
// A local file as a data URL, for attaching files to messages.

#include <cstdint>
#include <string>

#include "core/result.hpp"

namespace zv::bridge {

// "image/png", ... by the extension of the path's last component, in lower case.
std::string mime_type_for(const std::string& path);

// The answer holds the whole file, a third larger: a file past this is refused, naming the
// limit, so the answer never passes some 171 MiB.
inline constexpr uint64_t kBase64FileCap = uint64_t{128} << 20;

// "data:{mime};base64,{content}".
Result<std::string> read_file_base64(const std::string& path);

}  // namespace zv::bridge
