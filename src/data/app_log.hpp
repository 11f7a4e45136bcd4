#pragma once
// The application's own progress log, `<root>/logs/autostart.log`.

#include <string_view>

namespace zv::data {

// Appends "[{local time}] {message}\n" (see log_timestamp). Never fails: logging must not stop what
// it records. The record is one append write, so lines of two threads never mix.
void log_to_file(std::string_view message);

}  // namespace zv::data
