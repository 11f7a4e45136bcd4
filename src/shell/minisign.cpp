/*
 * Parses minisign public keys and signatures, given as plain text or as that text wholly
 * Base64-encoded, and checks them with libsodium's Ed25519. Both parsers pass the text through
 * file_text and lines_of, decode the Base64 lines, and split the decoded bytes at fixed offsets:
 * two algorithm bytes, an eight-byte key id, then the key or signature. verify_minisign runs the
 * trusted-comment check first (key id, then the global signature) and only then checks the data,
 * hashed first with BLAKE2b-512 when the signature is prehashed. sodium_init runs once, at the
 * first check.
 */
#include "shell/minisign.hpp"

#include <sodium.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace zv::shell {
namespace {

constexpr std::string_view kUntrusted = "untrusted comment:";
constexpr std::string_view kTrusted = "trusted comment: ";

std::optional<std::string> base64_decode(std::string_view text) {
  // Base64 never decodes to more bytes than its text has, so a buffer of the text's size is
  // enough; it is cut to the decoded length below, and spaces and line breaks inside are skipped.
  std::string out(text.size(), '\0');
  size_t length = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                        text.size(), " \t\r\n", &length, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0)
    return std::nullopt;
  out.resize(length);
  return out;
}

// A final "\n" yields no empty last line ("a\n" gives one line, "a"), and empty text yields no
// lines at all.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// The file's own text, whether given plainly or Base64-encoded as a whole.
std::string file_text(std::string_view text) {
  // Plain text is taken as it is, without a decode attempt; a decode that does not begin with the
  // marker means the text was not encoded, so it is returned unchanged.
  if (text.starts_with(kUntrusted)) return std::string(text);
  auto decoded = base64_decode(text);
  if (decoded && decoded->starts_with(kUntrusted)) return *decoded;
  return std::string(text);
}

template <size_t N>
void copy_to(std::array<uint8_t, N>& out, std::string_view bytes) {
  // Reads exactly N bytes, so `bytes` must hold at least N; each call here follows a size check
  // that ensures it.
  std::copy_n(reinterpret_cast<const uint8_t*>(bytes.data()), N, out.begin());
}

bool sodium_ready() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

std::string hex_id(const std::array<uint8_t, 8>& id) {
  // minisign prints key ids as the little-endian 64-bit number in upper-case hex.
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Walks from the last byte to the first: id bytes 01 02 … 08 print as "0807060504030201".
  for (size_t i = id.size(); i-- > 0;) {
    out.push_back(kHex[id[i] >> 4]);
    out.push_back(kHex[id[i] & 15]);
  }
  return out;
}

}  // namespace

Result<MinisignPublicKey> parse_minisign_public_key(std::string_view text) {
  std::string whole = file_text(text);
  auto lines = lines_of(whole);
  std::string_view key_line;
  if (!lines.empty() && lines[0].starts_with(kUntrusted)) {
    if (lines.size() < 2) return fail("the update public key has no key line");
    key_line = lines[1];
  } else if (lines.size() == 1) {
    key_line = lines[0];
  } else {
    return fail("the update public key is not a minisign public key");
  }
  auto raw = base64_decode(key_line);
  // 42 bytes: two algorithm bytes, the eight-byte key id, the 32-byte key.
  if (!raw || raw->size() != 42 || !raw->starts_with("Ed"))
    return fail("the update public key is not a minisign Ed25519 public key");
  MinisignPublicKey key;
  copy_to(key.key_id, std::string_view(*raw).substr(2, 8));
  copy_to(key.key, std::string_view(*raw).substr(10, 32));
  return key;
}

Result<MinisignSignature> parse_minisign_signature(std::string_view text) {
  std::string whole = file_text(text);
  auto lines = lines_of(whole);
  if (lines.size() < 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted))
    return fail("the update signature is not a minisign signature");
  auto raw = base64_decode(lines[1]);
  // 74 bytes: two algorithm bytes, the eight-byte key id, the 64-byte signature.
  if (!raw || raw->size() != 74) return fail("the update signature line is malformed");
  MinisignSignature sig;
  if (raw->starts_with("ED")) {
    sig.prehashed = true;
  } else if (!raw->starts_with("Ed")) {
    return fail("the update signature uses an unknown algorithm");
  }
  copy_to(sig.key_id, std::string_view(*raw).substr(2, 8));
  copy_to(sig.signature, std::string_view(*raw).substr(10, 64));
  sig.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
  auto global = base64_decode(lines[3]);
  if (!global || global->size() != 64)
    return fail("the update signature's global signature is malformed");
  copy_to(sig.global_signature, *global);
  return sig;
}

Status verify_minisign_trusted_comment(const MinisignPublicKey& key,
                                       const MinisignSignature& signature) {
  if (!sodium_ready()) return fail("the signature library could not be initialised");
  if (key.key_id != signature.key_id)
    return fail("the update was signed with another key (key id " + hex_id(signature.key_id) +
                ", expected " + hex_id(key.key_id) + ")");
  // The global signature covers the signature bytes followed by the comment text, so changing
  // either one makes it fail.
  std::string global(reinterpret_cast<const char*>(signature.signature.data()),
                     signature.signature.size());
  global += signature.trusted_comment;
  if (crypto_sign_verify_detached(signature.global_signature.data(),
                                  reinterpret_cast<const unsigned char*>(global.data()),
                                  global.size(), key.key.data()) != 0)
    return fail("the update signature's trusted comment has been altered");
  return {};
}

Status verify_minisign(const MinisignPublicKey& key, const MinisignSignature& signature,
                       std::string_view data) {
  ZV_CHECK(verify_minisign_trusted_comment(key, signature));
  std::string digest;
  std::string_view message = data;
  if (signature.prehashed) {
    // The 64-byte maximum of generichash is the BLAKE2b-512 digest that prehashed signatures are
    // made over.
    digest.resize(crypto_generichash_BYTES_MAX);
    crypto_generichash(reinterpret_cast<unsigned char*>(digest.data()), digest.size(),
                       reinterpret_cast<const unsigned char*>(data.data()), data.size(), nullptr,
                       0);
    message = digest;
  }
  if (crypto_sign_verify_detached(signature.signature.data(),
                                  reinterpret_cast<const unsigned char*>(message.data()),
                                  message.size(), key.key.data()) != 0)
    return fail("the update's signature does not match its contents");
  return {};
}

}  // namespace zv::shell
