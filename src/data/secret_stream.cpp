#include "data/secret_stream.hpp"

#include "data/private_key_masking.hpp"
#include "data/secret_masking.hpp"

namespace zv::data {

std::optional<CleanCut> find_clean_cut(std::string_view text, bool in_private_key,
                                       std::initializer_list<size_t> candidates) {
  bool in_private_key_after = in_private_key;
  const std::string whole = redact_secrets(text, in_private_key_after);
  const std::string_view masked(whole);
  for (size_t at : candidates) {
    if (at < kCutMarginBytes || at > text.size() || text.size() - at < kCutMarginBytes) continue;
    CleanCut cut{at, {}, in_private_key};
    if (masked == text) {
      // Nothing to mask (most long lines): no secret lies across any place.
      cut.masked_before = text.substr(0, at);
      follow_private_keys(cut.masked_before, cut.in_private_key, false);
      return cut;
    }
    cut.masked_before = redact_secrets(text.substr(0, at), cut.in_private_key);
    if (!masked.starts_with(cut.masked_before)) continue;
    bool state = cut.in_private_key;
    if (redact_secrets(text.substr(at), state) == masked.substr(cut.masked_before.size()) &&
        state == in_private_key_after) {
      return cut;
    }
  }
  return std::nullopt;
}

std::string SecretStreamMasker::feed(std::string_view piece) {
  std::string out;
  size_t from = 0;
  for (size_t end = piece.find_first_of("\r\n"); end != std::string_view::npos;
       end = piece.find_first_of("\r\n", from)) {
    pending_.append(piece.substr(from, end + 1 - from));
    out += flush();
    from = end + 1;
  }
  pending_.append(piece.substr(from));
  if (pending_.size() > max_pending_bytes_) out += flush_start();
  return out;
}

std::string SecretStreamMasker::finish() {
  std::string out = flush();
  state_ = {};
  return out;
}

std::string SecretStreamMasker::flush() {
  std::string out;
  if (state_.in_cut_secret) {
    // What is hidden is still followed: a private key block may begin or end in it.
    follow_private_keys(pending_, state_.in_private_key, false);
    out = "***";
    if (!pending_.empty() && (pending_.back() == '\n' || pending_.back() == '\r')) {
      out += pending_.back();
    }
    state_.in_cut_secret = false;
  } else {
    out = redact_secrets(pending_, state_.in_private_key);
  }
  pending_.clear();
  return out;
}

std::string SecretStreamMasker::flush_start() {
  if (state_.in_cut_secret) {
    pending_.erase(0, follow_private_keys(pending_, state_.in_private_key, true));
    return {};
  }
  const size_t size = pending_.size();
  std::optional<CleanCut> cut = find_clean_cut(
      pending_, state_.in_private_key, {size - kCutMarginBytes, size - 2 * kCutMarginBytes});
  if (!cut) {
    // Every place near the end splits a secret, whose end is beyond reach: what comes before a
    // private key marker that the end cuts is passed on, and the rest of the line is hidden.
    bool inside = state_.in_private_key;
    const size_t at = follow_private_keys(pending_, inside, true);
    cut = CleanCut{at, {}, state_.in_private_key};
    cut->masked_before =
        redact_secrets(std::string_view(pending_).substr(0, at), cut->in_private_key);
    state_.in_cut_secret = true;
  }
  state_.in_private_key = cut->in_private_key;
  pending_.erase(0, cut->at);
  return std::move(cut->masked_before);
}

}  // namespace zv::data
