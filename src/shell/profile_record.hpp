#pragma once
// What the program wrote into the user's shell profiles besides its blocks: a profile it made for
// them, a line break it put before them. Every data root of the user adds its block after the
// others' in the same profiles, so these belong to no one root: they are kept once per home, and
// go with whichever root's block goes last. A registration keeps a copy in its root's cli.json,
// so that either record lost, the other still says what goes.

#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "core/result.hpp"

namespace zv::shell {

struct ProfileRecord {
  // Where a line break was put before the blocks, the profile's text not ending with one (the
  // profiles' paths as text).
  std::map<std::string, size_t> added_breaks;
  // Profiles that were not there (or a link to a missing file): made for the blocks alone.
  std::vector<std::string> created;
  bool operator==(const ProfileRecord&) const = default;

  // This record with what `other` says of the profiles this one does not name.
  ProfileRecord merged(const ProfileRecord& other) const;
};

// The record's keys set in (or, when it says nothing, left out of) the object `j`.
void put_profile_record(Json& j, const ProfileRecord& record);
// The record in the object `j`; keys missing or of the wrong type say nothing.
ProfileRecord profile_record_in(const Json& j);

// The record of the home `home`, beside the user's state (`.local/state/zelmorvin-velsario`),
// found from the home alone as the user's lock is. One that is not there says nothing; one that
// is there and cannot be read (no file, not JSON) fails, saying so: it may name what the profiles
// hold (or be a later version's), so it is never written over, and what it would have named
// stays in the profiles.
Result<ProfileRecord> read_home_profile_record(const std::filesystem::path& home);
Status write_home_profile_record(const std::filesystem::path& home, const ProfileRecord& record);

}  // namespace zv::shell
