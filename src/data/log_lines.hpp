#pragma once
// How lines reach the application's log files. Credentials are kept out: values of
// key/secret/token/password fields, bearer tokens and "sk-..." API keys are masked first.

#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "data/file_io.hpp"

namespace zv::data {

std::string redact_secrets(std::string_view line);

// One record per line ("{line}\n"), in order; the first failure ends with
// "write line failed: {}" (earlier lines stay written).
Status append_log_lines(AppendFile& file, const std::vector<std::string>& lines);

}  // namespace zv::data
