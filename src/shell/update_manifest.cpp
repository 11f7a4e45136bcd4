/*
 * Reads an update manifest into a release, and a release into the page's metadata. The version,
 * notes and date are read from the top level. The url and signature come from the manifest itself
 * or, when a platforms key is present, from its entry for the target, such as "linux-x86_64" from
 * update_target.
 */
#include "shell/update_manifest.hpp"

#include <sys/utsname.h>

#include "core/text.hpp"

namespace zv::shell {
namespace {

// A missing or non-string field reads as empty, so the checks below treat both alike.
std::string text_field(const Json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Release notes keep their lines; every other control character goes.
std::string shown_notes(std::string_view notes) {
  std::string shown;
  for (size_t start = 0;;) {
    size_t end = notes.find('\n', start);
    // Example: "a\tb\r\nc" keeps the tab and drops the carriage return, giving "a\tb\nc". On the
    // last line, npos makes substr take the rest.
    shown += without_control_characters(notes.substr(start, end - start), Tab::Allowed);
    if (end == std::string_view::npos) return shown;
    shown += '\n';
    start = end + 1;
  }
}

}  // namespace

Result<UpdateRelease> parse_update_manifest(std::string_view body, std::string_view target) {
  auto parsed = parse_json(body);
  if (!parsed || !parsed->is_object()) return fail("the update manifest is not a JSON object");
  const Json& manifest = *parsed;
  UpdateRelease release;
  release.version = text_field(manifest, "version");
  if (release.version.empty()) return fail("the update manifest names no version");
  release.notes = shown_notes(text_field(manifest, "notes"));
  release.pub_date = without_control_characters(text_field(manifest, "pub_date"), Tab::Refused);
  const Json* source = &manifest;
  // A platforms key that is not an object, or has no object for the target, fails even when the
  // top level carries a url.
  if (auto platforms = manifest.find("platforms"); platforms != manifest.end()) {
    auto entry = platforms->is_object() ? platforms->find(std::string(target)) : platforms->end();
    if (!platforms->is_object() || entry == platforms->end() || !entry->is_object())
      return fail("the update manifest has no release for platform " + std::string(target));
    source = &*entry;
  }
  release.url = text_field(*source, "url");
  release.signature = text_field(*source, "signature");
  if (release.url.empty()) return fail("the update manifest gives no download URL");
  if (holds_control_character(release.url, Tab::Refused))
    return fail("the update manifest's download URL holds control characters");
  if (release.signature.empty()) return fail("the update manifest carries no signature");
  return release;
}

Json update_metadata_json(const UpdateRelease& release, std::string_view current_version) {
  return {{"version", release.version},
          {"currentVersion", std::string(current_version)},
          {"date", release.pub_date.empty() ? Json(nullptr) : Json(release.pub_date)},
          {"body", release.notes.empty() ? Json(nullptr) : Json(release.notes)}};
}

std::string update_target() {
  utsname name{};
  // machine is the architecture name as uname reports it for the running kernel.
  if (uname(&name) != 0) return "linux-unknown";
  return std::string("linux-") + name.machine;
}

}  // namespace zv::shell
