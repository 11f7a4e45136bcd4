#pragma once
// A link the user typed (a skill source, a base URL, a Feishu domain), as it goes to the bridge:
// a command line is readable by every user of the machine, and a link may carry a password or a
// token wherever a mistyped one puts it, so the text travels whole in the child's environment,
// never as a word of its command line.

#include <string>
#include <vector>

#include "bridge/shown_output.hpp"
#include "core/result.hpp"

namespace zv::bridge {

struct UrlArgument {
  // VELSARIO_<NAME>: the text as it was given ("--base-url" gives VELSARIO_BASE_URL).
  EnvPairs env;
  // The parts of the text that may be a credential (link_credentials): masked by value in what
  // the run shows.
  std::vector<std::string> secrets;
};

// `url` for the bridge's flag `--<name>`. Refused: a control character.
Result<UrlArgument> url_argument(const std::string& name, const std::string& url);

// The parts of a link that may be a credential, read as the bridge reads them for its messages,
// whatever a parser would make of the text (a scheme mistyped, a backslash, a full-width colon,
// no scheme at all): of the text without the white space around it, after what names a scheme
// ("<letters>:" or "<letters>：" followed by "/" or "\", "<letters>//", or a leading "//"), what
// stands before the last "@" and, when it holds a ":", what follows that ":"; and what follows
// the first "?" or "#". The empty ones are left out.
std::vector<std::string> link_credentials(std::string_view url);

}  // namespace zv::bridge
