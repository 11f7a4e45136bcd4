#pragma once
// Credentials kept out of log lines and of output shown on the page. Masked, each as a whole:
// - the value of a field whose name says it holds a secret (see classify_name in
//   secret_names.hpp): `name=value`, `name: value`, `name：value`, quoted, single-quoted or
//   inside escaped JSON, blanks included; the name matched with its escapes decoded, blanks
//   before the separator Unicode ones too; Cookie and Set-Cookie values to the end of the line,
//   and a cookie's value where a cookie jar lists it ("<Cookie session=*** for example.com/>");
// - the value of a command-line option so named ("--password ***", "-token ***"), and the
//   credential that a well-known program takes under another option ("curl -u user:***",
//   "mysql -p***": see command_credentials.hpp);
// - the credential after an authorization scheme and any separator ("Bearer ***",
//   "Bearer: ***", "Basic ***"), a token holding "=" too; "Basic ***" also alone, where what
//   follows is a user and a password in base64;
// - the password of a URL's userinfo, up to the last "@" before the host, or the whole userinfo
//   when it has no password;
// - tokens known by their issuer's prefix ("sk-***", "ghp_***", "xoxb-***", "hf_***" ...), and
//   those a URL's path carries (a bot's token, a webhook's token path: see url_path_tokens.hpp);
// - the body of a PEM private key block (see private_key_masking.hpp);
// - the second of a pair whose first names a secret ("('DB_PASSWORD', '***')", byte strings
//   too: "(b'x-api-key', b'***')"; a list of two alone when its second is a value, not a name:
//   `["API_TOKEN", "***"]`), the text of an element so named ("<password>***</password>"), and a
//   validation error's refused input below its field's name ("api_key", then "…
//   input_value='***' …"; `"loc": [.., "api_key"]` with `"input": "***"` before or after it);
// - each of the above inside a string whose line breaks are written escaped ("…\n…" in a JSON
//   log record), as on the lines it stands for (see escaped_lines.hpp);
// - every value known by itself (see secret_values.hpp), first.
// A name is judged by its last word ("token_count" is no secret's), and a log record's logger
// ("WARNING auth: …") is no field: its message shows. A value that says there is no secret
// ("api_key=None", "has_api_key=true", "Token: expired at …") shows, and so does a list of names
// under a plural alone ("keys: ['a', 'b']"; "api_keys: [a, b]" lists keys).
// A value may stand on a line after its name or scheme, past blank lines ("password:", then an
// indented value, or a sign: "|", "# comment", "Basic"), and it may go on over further lines (a
// YAML block or list, a list or mapping left open, a continued shell line, a quote open at its
// line's end: see value_lines.hpp). Each of its lines is masked, and every line break stays
// where it was.

#include <cstddef>
#include <string>
#include <string_view>

#include "data/masking/secret_values.hpp"

namespace zv::data {

// What a child printed or a file holds, as the page or anything shared may show it: invalid
// UTF-8 replaced, then masked whole. Every text from outside the program that it shows passes
// this, or the stream masker (secret_stream.hpp) where it comes in pieces. `known`: the secrets
// known by their value (what the workspace the text comes from stores, what a run was given),
// masked first wherever they stand.
std::string shown_text(std::string_view bytes, const SecretValues& known = {});

// One left-to-right scan per kind, without recursion: time and memory in proportion to the
// text's length, whatever its shape.
std::string redact_secrets(std::string_view text, const SecretValues& known = {});
// The same for one piece of a longer text: `in_private_key` carries from piece to piece whether a
// private key block is open.
std::string redact_secrets(std::string_view piece, bool& in_private_key,
                           const SecretValues& known = {});

// Where the masking of a piece that more text follows is final: before `text` in the piece and
// before `masked` in its masked form. Both are the start of the first line whose masking may
// still change with what follows (a name or scheme whose value has not come, and the lines tied
// to it by values found across lines), or the ends when none may.
struct Settled {
  size_t text = 0;
  size_t masked = 0;
  // When some masking may still change and the piece ends with a line break: a short text,
  // itself ending in one, that put before what follows masks it as it is masked after the piece
  // (a value that goes on over lines, a name waiting for its value, a command going on).
  std::string reopen;
};
// The reopen of a piece whose last value field waits for its entry's name (hidden until then):
// nothing is open after it, and no value is awaited.
inline constexpr std::string_view kReopensNothing = "\n";

// The piece masked as the overload above masks it, and where that is final.
std::string redact_secrets(std::string_view piece, bool& in_private_key, Settled& settled,
                           const SecretValues& known = {});

// Whether a name or scheme still waits for its value at the end of `text`, so that the text
// after it would hold the value (`waited`: one did at the text's start). A value is looked for
// past blanks and line breaks, so the text's last line that holds more than blanks decides (its
// last few kilobytes, when it is longer).
bool waits_for_value(std::string_view text, bool waited);

}  // namespace zv::data
