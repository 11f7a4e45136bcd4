#pragma once
// Verification of minisign signatures (Ed25519), both the plain form ("Ed") and the prehashed
// form ("ED", the signature is over the BLAKE2b-512 digest of the file), including the global
// signature that binds the trusted comment.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace zv::shell {

struct MinisignPublicKey {
  std::array<uint8_t, 8> key_id{};
  std::array<uint8_t, 32> key{};
};

struct MinisignSignature {
  bool prehashed = false;  // "ED"
  std::array<uint8_t, 8> key_id{};
  std::array<uint8_t, 64> signature{};
  std::string trusted_comment;  // the text after "trusted comment: "
  std::array<uint8_t, 64> global_signature{};
};

// A public key: the key file's text ("untrusted comment: ..." then the key line), that text in
// standard Base64 (the configured form), or the bare key line.
Result<MinisignPublicKey> parse_minisign_public_key(std::string_view text);

// A signature file's text (four lines), or that text in standard Base64 (the form release
// manifests carry).
Result<MinisignSignature> parse_minisign_signature(std::string_view text);

// Checks that the signature is made with `key` and its trusted comment is the one signed (the
// global signature): what can be known of a signature before its data is at hand.
Status verify_minisign_trusted_comment(const MinisignPublicKey& key,
                                       const MinisignSignature& signature);

// Checks the trusted comment as above and `data` against the signature.
Status verify_minisign(const MinisignPublicKey& key, const MinisignSignature& signature,
                       std::string_view data);

}  // namespace zv::shell
