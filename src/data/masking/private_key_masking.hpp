#pragma once
// Private keys in PEM form kept out of logs and bundles: the body of every block whose label
// names a private key ("-----BEGIN RSA PRIVATE KEY-----", "-----BEGIN PRIVATE KEY-----",
// OPENSSH, EC, DSA, ENCRYPTED, PGP ...) becomes "***" up to its end marker. The markers and the
// line breaks stay, so the text keeps its lines; a block written on one line (escaped "\n" in
// JSON) is masked within that line.

#include <cstddef>
#include <string>
#include <string_view>

namespace zv::data {

// `inside` says whether `text` begins inside a block (it continues an earlier piece of a
// stream) and on return whether it ends inside one. A block whose end marker never comes is
// masked to the end of the text.
std::string mask_private_keys(std::string_view text, bool& inside);

// Follows `inside` over `text` as mask_private_keys does, without masking: a text read past
// (the part of a log before its tail) leaves the state in which the rest is masked. With `more`
// (text follows that is not yet there) it stops before a marker that the text's end cuts and
// answers where, so that marker is looked at whole with what follows; else it answers the
// text's length.
size_t follow_private_keys(std::string_view text, bool& inside, bool more);

}  // namespace zv::data
