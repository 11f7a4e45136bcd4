#pragma once
// `<root>/logs/crash.log`: panics and fatal start-up errors, one record per call.

#include <chrono>
#include <string>

#include "data/root_lease.hpp"

namespace zv::shell {

// "[{unix seconds}] exe={} cwd={} home={}\n{message}\n---\n"
std::string crash_record(const std::string& message);

// Appends one record in one write; every failure is ignored. While a move holds the data root,
// it waits at most `wait` and then records nothing.
void write_crash_log(const std::string& message,
                     std::chrono::milliseconds wait = data::RootLease::kWriterWait);

}  // namespace zv::shell
