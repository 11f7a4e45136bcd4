#pragma once
// How lines reach the application's log files. Credentials are masked first (see
// secret_masking.hpp); line breaks and other control characters are escaped, so one record is
// one line.

#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "data/file_io.hpp"
#include "data/masking/secret_masking.hpp"

namespace zv::data {

// Control characters as visible escapes ("\n", "\r", "\x1b", "\u2028"; a tab stays), so a
// text can never start a log line of its own or carry terminal commands into a viewer.
std::string escape_controls(std::string_view text);

// The one form of every line the program writes into a log: secrets masked, then escaped.
std::string log_line(std::string_view text);

// One record per line ("{log_line(line)}\n", the lines masked as one text), in order; the first
// failure ends with
// "write line failed: {}" (earlier lines stay written).
Status append_log_lines(AppendFile& file, const std::vector<std::string>& lines);

}  // namespace zv::data
