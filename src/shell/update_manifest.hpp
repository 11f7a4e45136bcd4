#pragma once
// The release manifest the update endpoint answers:
//   {"version", "notes"?, "pub_date"?, "platforms": {"linux-x86_64": {"url", "signature"}}}
// or, from a server that already picked the platform, "url" and "signature" at the top level.
// The signature's trusted comment names the version it covers ("version:1.28.0" among its
// fields): only that version installs.

#include <string>
#include <string_view>

#include "core/json.hpp"
#include "core/result.hpp"

namespace zv::shell {

struct UpdateRelease {
  std::string version;
  std::string notes;     // empty when the manifest has none
  std::string pub_date;  // empty when the manifest has none
  std::string url;
  std::string signature;  // the minisign signature file, as the manifest carries it
};

// The release for `target` ("linux-x86_64", ...). Notes and date come without control
// characters (the notes keep their line breaks); the version is as the manifest spells it.
Result<UpdateRelease> parse_update_manifest(std::string_view body, std::string_view target);

// What the page receives from the check: {version, currentVersion, date, body}.
Json update_metadata_json(const UpdateRelease& release, std::string_view current_version);

// "linux-<machine>" of the running system ("linux-x86_64", "linux-aarch64", ...).
std::string update_target();

}  // namespace zv::shell
