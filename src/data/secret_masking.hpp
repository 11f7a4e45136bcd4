#pragma once
// Credentials kept out of log lines and of output shown on the page. Masked, each as a whole:
// - the value of a field whose name says it holds a secret (see classify_name in
//   secret_names.hpp): `name=value`, `name: value`, `name：value`, quoted, single-quoted or
//   inside escaped JSON, blanks included; the name matched with its escapes decoded, blanks
//   before the separator Unicode ones too; Cookie and Set-Cookie values to the end of the line;
// - the value of a command-line option so named ("--password ***", "--api-key ***");
// - the credential after an authorization scheme and any separator ("Bearer ***",
//   "Bearer: ***", "Basic ***");
// - the password of a URL's userinfo, up to the last "@" before the host, or the whole userinfo
//   when it has no password;
// - tokens known by their issuer's prefix ("sk-***", "ghp_***", "xoxb-***", "hf_***" ...);
// - the body of a PEM private key block (see private_key_masking.hpp).

#include <string>
#include <string_view>

namespace zv::data {

// One left-to-right scan per kind, without recursion: time and memory in proportion to the
// line's length, whatever its shape.
std::string redact_secrets(std::string_view line);
// The same for one piece of a longer text (a stream, masked line by line): `in_private_key`
// carries from piece to piece whether a private key block is open.
std::string redact_secrets(std::string_view piece, bool& in_private_key);

}  // namespace zv::data
