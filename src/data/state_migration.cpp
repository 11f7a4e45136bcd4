#include "data/state_migration.hpp"

#include <sys/stat.h>

#include <iostream>

#include "core/json.hpp"
#include "core/subprocess.hpp"
#include "data/file_helpers.hpp"
#include "data/file_io.hpp"
#include "data/file_lock.hpp"
#include "data/open_below.hpp"
#include "data/owned_places.hpp"
#include "data/root_lease.hpp"
#include "data/temp_file.hpp"

namespace zv::data {

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kCurrentVersion = 1;

// The version recorded in a state object: a non-negative integer counts by its low 32 bits,
// anything else as the current version.
uint32_t stored_version(const nlohmann::json& value) {
  if (value.is_number_unsigned()) return static_cast<uint32_t>(value.get<uint64_t>());
  return kCurrentVersion;
}

// The backup holds the text just read (not a second read of the file), written like every
// managed file: never through a link planted in its place.
void backup(const std::string& text, const fs::path& root, uint32_t version) {
  std::string name = std::string(kStateFileName) + ".backup-v" + std::to_string(version);
  if (auto written = write_file_atomic(root / name, text); !written) {
    std::cerr << "Warning: could not backup state.json: " << written.error() << "\n";
  } else {
    std::cerr << "Config backup: " << name << "\n";
  }
}

}  // namespace

Status run_migrations(const fs::path& state_file, const fs::path& root) {
  // Start-up is the first chance to clear what a writer killed in the last run left behind.
  if (auto dir = open_dir(state_file.parent_path(), Links::Follow)) {
    remove_dead_temp_files(dir->get());
  }
  struct stat st;
  if (::stat(state_file.c_str(), &st) != 0) return {};
  ZV_TRY(lock, FileLock::acquire(state_file));
  auto text = read_utf8_file(state_file, {.max_bytes = kSmallFileCap, .links = Links::Refuse});
  if (!text) return fail("read state.json failed: " + text.error());

  // Keys are kept in byte order when written back, hence the sorted JSON type.
  auto parsed = parse_json_as<nlohmann::json>(*text, {.max_bytes = kSmallFileCap});
  if (!parsed) return fail("parse state.json failed: " + parsed.error());
  nlohmann::json& doc = *parsed;
  if (doc.is_null()) doc = nlohmann::json::object();
  if (!doc.is_object()) return fail("parse state.json failed: the top level is not an object");

  auto it = doc.find("configVersion");
  if (it != doc.end()) {
    uint32_t version = stored_version(*it);
    if (version != 0) return {};
    backup(*text, root, version);
  }
  doc["configVersion"] = kCurrentVersion;

  // Pretty-printing multiplies deep nesting: what the reader would refuse is not written.
  auto out = to_pretty(doc, kSmallFileCap);
  if (!out) return fail("serialize state.json failed: " + out.error());
  if (auto st = write_file_atomic(state_file, *out); !st) {
    return fail("write state.json failed: " + st.error());
  }
  return {};
}

Status migrate_state_file() {
  ZV_TRY(lease, RootLease::for_writer());
  return run_migrations(lease.root() / kStateFileName, lease.root());
}

}  // namespace zv::data
