#pragma once
// Entry names as text. An archive that does not mark a name as UTF-8 stores it in the code page
// the format names (437), as older tools write it; many tools write UTF-8 without the mark.

#include <string>
#include <string_view>

namespace zv::data {

// `stored` as UTF-8: kept when it is valid UTF-8, else read as code page 437.
std::string entry_name_text(std::string_view stored);

}  // namespace zv::data
