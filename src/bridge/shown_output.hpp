#pragma once
// What a bridge run printed, as the page is shown it: through the program's one masker (the
// secrets the run was given and those its workspace stores masked by value wherever they stand,
// then every credential shape), its lines as they were, and only then cut, so that no cut leaves
// the start of a secret.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/masking/secret_values.hpp"

namespace zv::bridge {

// Variables of a run's environment: name and value.
using EnvPairs = std::vector<std::pair<std::string, std::string>>;

// What a run is given in its environment besides the cleaned one (later pairs win).
struct ChildEnv {
  EnvPairs secret;  // secrets (an API key, an app secret): masked by value in all the run shows
  EnvPairs given;   // texts the user typed as links: shown as they are, but for `known`
  std::vector<std::string> known;  // more values masked: the workspace's, a link's credentials
};

// The secrets a run knows by value: its extra environment's values, and what `known` adds (the
// workspace's). Values shorter than the masker's minimum are none (a placeholder key "1").
data::SecretValues run_secrets(const EnvPairs& env, const std::vector<std::string>& known = {});

// One of a failed run's streams (invalid UTF-8 replaced): masked, then, when it is long, its
// start and its end (a problem's words and a traceback's last line) about a cut that is named.
std::string shown_stream(std::string_view bytes, const data::SecretValues& secrets);

// A run's answer, one JSON document: each text in it masked, its lines kept; a problem's words
// ("error", "detail", "message", "status", at any depth) then cut to a few hundred characters.
// The texts under `delivered` (keys of the document's top level) are what the command exists to
// hand the page (an app secret to save, a login link to open): they are left as they are. An
// answer that is no JSON is masked whole.
std::string shown_answer(std::string_view text, const data::SecretValues& secrets,
                         const std::vector<std::string_view>& delivered);

}  // namespace zv::bridge
