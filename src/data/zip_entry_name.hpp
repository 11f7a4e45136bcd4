#pragma once
// Entry names as the archive spells them. A name the archive does not mark as UTF-8 is the maker's
// own bytes: tools on DOS, OS/2 and Windows write code page 437 (the format's own), tools on Unix
// and most others write the file system's bytes, and many write UTF-8 without the mark.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zv::data {

// The name to restore for `stored`, a name not marked as UTF-8, from an entry whose "version made
// by" field is `made_by`: kept when it is valid UTF-8; otherwise read as code page 437 when the
// maker's system is one that writes it, and kept byte for byte when its file names are bytes (as
// this program's own backups keep a name that is not UTF-8).
std::string stored_entry_name(std::string_view stored, uint16_t made_by);

// The name field of a header that holds a NUL, where the system would end the name: the name
// itself, or the UTF-8 name of an Info-ZIP Unicode path field among its extra fields `extra`;
// none when neither does.
std::optional<std::string_view> name_with_nul(std::string_view name, std::string_view extra);

}  // namespace zv::data
