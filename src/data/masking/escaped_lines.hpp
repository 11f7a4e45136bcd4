#pragma once
// A string written in a text with its line breaks escaped ("…\n…" inside a JSON log record, a
// Python repr): a shape over several lines inside it (a validation error's refused input below
// its field, an environment list's entry, a command's option continued on the next line) is
// masked as it would be in the text unescaped, and what hides there is hidden in the string as
// written, its escapes around it kept.

#include <functional>
#include <string>
#include <string_view>

namespace zv::data {

// `in` with each quoted string on a line that holds an escaped line break masked by
// `mask_lines` (applied to the string's text unescaped, once per string): the text as it was,
// some ranges of those strings hidden. Time in proportion to the text's length plus what
// `mask_lines` takes.
std::string mask_escaped_lines(std::string_view in,
                               const std::function<std::string(std::string_view)>& mask_lines);

}  // namespace zv::data
