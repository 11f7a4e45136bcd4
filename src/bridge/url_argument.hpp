#pragma once
// A URL the page sends, as it goes to the bridge: a command line is readable by every user of the
// machine, so the parts of a URL that may hold a secret (its user part and its query) travel in
// the child's environment, as the API key does, and the bridge puts the URL back together.

#include <string>

#include "bridge/shown_output.hpp"
#include "core/result.hpp"

namespace zv::bridge {

struct UrlArgument {
  std::string flag;  // "--<flag>=" and the URL without its user part, query and fragment
  EnvPairs env;      // those parts, each as the text cut out of the URL (with its "@", "?", "#")
};

// `url` for the bridge's flag `--<name>`, cut where the bridge's URL parser (Python's urlsplit)
// reads its parts: the user part is what stands before the last "@" of the authority (after
// "<scheme>://" or a leading "//", up to the first "/", "?" or "#"; a backslash there is no
// separator), the query and fragment start at the first "?" or "#" after it. They go in
// VELSARIO_<NAME>_USER and VELSARIO_<NAME>_QUERY. A text with neither a scheme nor an authority
// is a path (or an "owner/repo" name) and goes whole. Refused: a control character.
Result<UrlArgument> url_argument(const std::string& name, const std::string& url);

}  // namespace zv::bridge
