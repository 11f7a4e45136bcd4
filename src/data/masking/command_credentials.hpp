#pragma once
// Credentials that well-known programs take on their command line under an option whose name
// does not say so: "curl -u user:***", "sshpass -p ***", "mysql -p***", "redis-cli -a ***",
// "smbclient -U user%***", "openssl ... -passin ***" and their kin, a one-letter option at the
// end of a run of flags too ("curl -su user:***"). An option counts from its
// program's name (a path before it too) to the end of the command: its line, and the lines a
// trailing "\" joins to it.

#include <string>
#include <string_view>

#include "data/masking/open_end.hpp"

namespace zv::data {

// One left-to-right scan: time in proportion to the text's length. `open` (a text that goes on)
// learns of each command that goes on over lines and of one the text's end may continue.
std::string mask_command_credentials(std::string_view text, OpenEnd* open);

}  // namespace zv::data
