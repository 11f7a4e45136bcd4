#pragma once
// `<root>/logs/crash.log`: panics and fatal start-up errors, one record per call.

#include <string>

namespace zv::shell {

// "[{unix seconds}] exe={} cwd={} home={}\n{message}\n---\n"
std::string crash_record(const std::string& message);

// Appends one record in one write; every failure is ignored.
void write_crash_log(const std::string& message);

}  // namespace zv::shell
