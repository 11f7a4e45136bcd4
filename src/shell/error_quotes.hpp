#pragma once
// What an error answer quotes of its call. A command's error may quote its name or an argument
// whole (a path, a channel text, a value of the wrong type): however long the page made it, the
// answer quotes only its beginning and says how much was cut.

#include <cstddef>
#include <string>

#include "core/text.hpp"
#include "shell/command.hpp"

namespace zv::shell {

// Longer quotes are cut to kQuotedBytes (at a character's start) and a marker.
// An error text longer than this after that keeps its beginning and end: what an operation
// quoted after changing it (trimmed, normalised) is bounded too.
inline constexpr size_t kErrorBytes = 64 * 1024;

// `error` with every quote of `name` or of a text in `payload` (a member's name or value, at
// any depth, as sent or as JSON spells it, in any case of its ASCII letters) longer than
// kQuotedBytes cut, and then bounded.
std::string cut_quotes(std::string error, const std::string& name, const Payload& payload);

}  // namespace zv::shell
