#pragma once
// How the log masker reads a field (`name = value`): the blanks and separators around it and
// the name, decoded before it is judged, so that an escape ("\u0070assword", "pass%77ord"), a
// full-width form ("ｐａｓｓｗｏｒｄ") or a no-break space hides no secret.

#include <cstddef>
#include <string>
#include <string_view>

namespace zv::data {

// Length of the blank at `at`: a space, a tab, a form or line tabulation, or a Unicode space
// (no-break, ideographic, zero-width ...), also when escaped ("\u00a0", "%20"); 0 when there
// is none.
size_t blank_length(std::string_view text, size_t at);

// Position after the blanks from `at` on (and the line breaks, with `line_breaks`).
size_t skip_blanks(std::string_view text, size_t at, bool line_breaks);

// Length of the separator between a name and its value at `at`: ":" or "=", in ASCII or full
// width; 0 when there is none.
size_t separator_length(std::string_view text, size_t at);

// Scans the field name that starts at `at` and answers where it ends (`at` when none starts
// there). `decoded` receives the name as it reads once decoded: escapes ("\u0070", "\\x70",
// "%70") and full-width letters become the characters they stand for; the case stays. A name
// is made of letters, digits, "_" and "-"; letters outside ASCII count, punctuation and
// symbols do not.
size_t scan_name(std::string_view text, size_t at, std::string& decoded);

// Position after the character at `at`, or after the whole run of backslashes that starts
// there: a scan that finds no name or blank there passes a long run over once, not byte by byte.
size_t next_scan_start(std::string_view text, size_t at);

// Whether `lower_word` (lower case) is written at `at`, in any case.
bool starts_with_icase(std::string_view text, size_t at, std::string_view lower_word);

// What a (decoded) name says of its value.
struct NameKind {
  bool secret = false;
  // The value runs to the end of its line, separators included (headers: "Cookie: a=1; b=2").
  bool whole_line = false;
  // The value may start with an authorization scheme that stays readable ("Basic ***").
  bool scheme = false;
  // A plural name ("api_tokens", "max_tokens"): a value that is only a number (or none, or a
  // truth value) is a count and stays.
  bool count = false;
};

// A name is judged by its last word, split at "_", "-", "." and where a capital starts a word
// (a number, a version or a word in another script after it passed over: "DB_PASSWORD_2"; a word
// that names the same secret too: "password_confirm"). Secret: a last word that ends in
// password, passwd, passphrase, secret(s), token, API key, credential(s), authorization, bearer
// or signature ("DB_PASSWORD", "clientSecret", "PassWord"); or that is key, pwd, pw, pass, auth,
// sig, cookie or webhook, also as the end of a word in capitals ("accessKey", "OPENAIKEY",
// "X-Auth"; not "monkey", "compass"), a key not of an ordinary kind ("primary_key",
// "public_key", "cache_key" are no secrets); a session with a word before it
// ("TELEGRAM_SESSION"); a session cookie's name ("sessionid", "PHPSESSID", "JSESSIONID"); a
// webhook's URL; the same words in Chinese anywhere. Not: a predicate's name ("has_api_key",
// "isSecret"), "token_count", "tokenizer", "password_min_length", "secret_name", the shell's
// "PWD". The plural of a short word or of token is a list of secrets or a count (see
// NameKind::count).
NameKind classify_name(std::string_view name);

}  // namespace zv::data
