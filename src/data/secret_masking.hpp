#pragma once
// Credentials kept out of log lines. Masked, each as a whole: the value of a field whose name
// says it holds a secret (password, secret, token, API key, authorization; `name=value`,
// `name: value`, quoted, single-quoted or inside escaped JSON, blanks included), the credential
// after an authorization scheme ("Bearer ***", "Basic ***"), the password of a URL's userinfo
// and "sk-..." API keys.

#include <string>
#include <string_view>

namespace zv::data {

// One left-to-right scan per kind, without recursion: time and memory in proportion to the
// line's length, whatever its shape.
std::string redact_secrets(std::string_view line);

}  // namespace zv::data
