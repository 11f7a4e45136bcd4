#pragma once
// The version the application identifies itself with, for code below the desktop layer. Kept
// equal to "version" in config/app.json (a test compares them).

#include <string_view>

namespace zv {

inline constexpr std::string_view kAppVersion = "1.27.5";

}  // namespace zv
