#pragma once
// Returning the data root to a fresh installation's state.

#include <cstddef>
#include <functional>
#include <string>

#include "core/result.hpp"

namespace zv::runtime {

// Stops every backend first (through `stop_all`, which answers how many processes it acted on),
// then removes the application's folders and files from the data root; answers what it removed.
// Other files in the data root, and the default root's record of a custom root, stay.
// `settle_records`, when given, runs once the root is held and before anything is removed.
Result<std::string> factory_reset(const std::function<size_t()>& stop_all,
                                  const std::function<void()>& settle_records = {});
Result<std::string> factory_reset();

}  // namespace zv::runtime
