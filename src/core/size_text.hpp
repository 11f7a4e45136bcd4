#pragma once
// The one way a size is written in a message: bytes below 1 KiB, else KiB, MiB or GiB with
// three significant digits at most, so a size that is not zero never reads "0".

#include <cstdint>
#include <string>

namespace zv {

// "0 B", "1000 B", "1.5 KiB", "4.88 KiB", "64 MiB", "1 GiB", "5120 GiB".
std::string size_text(uint64_t bytes);

}  // namespace zv
