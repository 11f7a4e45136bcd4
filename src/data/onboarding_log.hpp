#pragma once
// One log file per onboarding run: `<root>/logs/onboarding-<label>.log`.

#include <string>
#include <vector>

#include "core/result.hpp"

namespace zv::data {

// "2025-01-02 10:00:00" -> "2025-01-02_10_00_00": every character but ASCII letters, digits and
// "-" becomes one "_"; an empty label becomes the Unix seconds.
std::string onboarding_log_label(const std::string& date_label);

// Creates (or empties) the log with its header; answers its full path.
Result<std::string> start_onboarding_log(const std::string& date_label);

// Append to a log that `start_onboarding_log` made. A missing file is left missing; a path that
// is not an onboarding log of the current data root is refused.
Status append_onboarding_log(const std::string& log_path, const std::string& line);
Status append_onboarding_log_lines(const std::string& log_path,
                                   const std::vector<std::string>& lines);

}  // namespace zv::data
