#include "data/masking/secret_stream.hpp"

#include <algorithm>
#include <utility>

#include "data/masking/private_key_masking.hpp"
#include "data/masking/secret_masking.hpp"
#include "data/masking/secret_names.hpp"

namespace zv::data {

namespace {

bool is_line_break(char c) {
  return c == '\n' || c == '\r';
}

bool holds_more_than_blanks(std::string_view text, size_t from = 0) {
  return skip_blanks(text, from, true) < text.size();
}

// The position after the `n`-th line break of `text`.
size_t after_line_breaks(std::string_view text, size_t n) {
  size_t at = 0;
  for (; n > 0; --n) at = text.find_first_of("\r\n", at) + 1;
  return at;
}

// The last line break of `text` that is whole: a "\r" at its end may be the first half of one.
size_t last_whole_line_break(std::string_view text) {
  size_t at = text.find_last_of("\r\n");
  if (at != std::string_view::npos && at + 1 == text.size() && text[at] == '\r') {
    at = at == 0 ? std::string_view::npos : text.find_last_of("\r\n", at - 1);
  }
  return at;
}

}  // namespace

std::optional<CleanCut> find_clean_cut(std::string_view text, bool in_private_key,
                                       std::initializer_list<size_t> candidates,
                                       const SecretValues& known) {
  bool in_private_key_after = in_private_key;
  Settled settled;
  const std::string whole = redact_secrets(text, in_private_key_after, settled, known);
  const std::string_view masked(whole);
  // A known value that the text's end cuts may go on after it: no cut goes through it, and the
  // place before it is a cut of its own.
  const size_t open = known.open_match_start(text);
  auto clean_at = [&](size_t at) -> std::optional<CleanCut> {
    if (at < kCutMarginBytes || at > text.size() || text.size() - at < kCutMarginBytes) return {};
    // Past a name whose value has not come yet, what follows the cut could not be masked alone.
    if (at > settled.text || at > open) return {};
    CleanCut cut{at, {}, {.in_private_key = in_private_key}};
    if (masked == text) {
      // Nothing to mask (most long lines): no secret lies across any place.
      cut.masked_before = text.substr(0, at);
      follow_private_keys(cut.masked_before, cut.state.in_private_key, false);
      return cut;
    }
    cut.masked_before = redact_secrets(text.substr(0, at), cut.state.in_private_key, known);
    if (!masked.starts_with(cut.masked_before)) return {};
    bool state = cut.state.in_private_key;
    if (redact_secrets(text.substr(at), state, known) == masked.substr(cut.masked_before.size()) &&
        state == in_private_key_after) {
      return cut;
    }
    return {};
  };
  for (size_t at : candidates) {
    if (auto cut = clean_at(at)) return cut;
  }
  if (open < text.size()) return clean_at(open);
  return std::nullopt;
}

CleanCut cut_hiding_what_follows(std::string_view text, bool in_private_key,
                                 const SecretValues& known) {
  bool inside = in_private_key;
  CleanCut cut{follow_private_keys(text, inside, true), {}, {.in_private_key = in_private_key}};
  Settled settled;
  cut.masked_before =
      redact_secrets(text.substr(0, cut.at), cut.state.in_private_key, settled, known);
  // A value search that ran to the cut passed over blanks alone: the value is still to come
  // (what is awaited, a block's lines below a "|" too, is kept to reopen it once it has come).
  // A value hidden until its entry's name comes awaits nothing after it.
  if (settled.text < cut.at && settled.reopen != kReopensNothing) {
    cut.state.awaiting_value = true;
    // The end of the awaited line as it was written, the name in it (a sign may be cut in two:
    // "!" then "vault |").
    const size_t from = std::max(settled.text, cut.at - std::min(cut.at, kCutMarginBytes));
    cut.state.reopen = std::string(text.substr(from, cut.at - from));
  } else {
    cut.state.in_cut_secret = true;
  }
  return cut;
}

std::string SecretStreamMasker::feed(std::string_view piece) {
  std::string out;
  size_t from = 0;
  for (size_t end = piece.find_first_of("\r\n"); end != std::string_view::npos;
       end = piece.find_first_of("\r\n", from)) {
    const size_t line_start = pending_.size();
    pending_.append(piece.substr(from, end + 1 - from));
    out += flush_lines(line_start);
    from = end + 1;
  }
  pending_.append(piece.substr(from));
  if (pending_.size() > max_pending_bytes_) out += flush_start();
  return out;
}

std::string SecretStreamMasker::finish() {
  std::string out;
  if (state_.in_cut_secret || state_.awaiting_value) {
    out = hide_line();
  } else {
    Settled settled;
    out = masked_after_reopen(pending_, state_.in_private_key, settled, true);
  }
  pending_.clear();
  state_ = {};
  held_bytes_ = 0;
  return out;
}

std::string SecretStreamMasker::masked_after_reopen(std::string_view pending, bool& in_private_key,
                                                    Settled& settled, bool last) const {
  // The stream's last text is masked as a whole text's end, which nothing follows.
  auto masked_text = [&](std::string_view text) {
    if (!last) return redact_secrets(text, in_private_key, settled, known_);
    settled = {text.size(), 0, {}};
    std::string masked = redact_secrets(text, in_private_key, known_);
    settled.masked = masked.size();
    return masked;
  };
  if (state_.reopen.empty()) return masked_text(pending);
  const std::string& head = state_.reopen;
  std::string masked = masked_text(head + std::string(pending));
  // Every line break stays where it was: the head's lines are the masked text's first ones.
  const size_t head_lines = static_cast<size_t>(std::count(head.begin(), head.end(), '\n'));
  const size_t head_masked = after_line_breaks(masked, head_lines);
  masked.erase(0, head_masked);
  settled.text = settled.text > head.size() ? settled.text - head.size() : 0;
  settled.masked = settled.masked > head_masked ? settled.masked - head_masked : 0;
  return masked;
}

std::string SecretStreamMasker::flush_lines(size_t line_start) {
  if (state_.in_cut_secret || state_.awaiting_value) {
    std::string out = hide_line();
    pending_.clear();
    return out;
  }
  if (held_bytes_ > 0 && !held_lines_due(line_start)) return {};
  bool in_private_key = state_.in_private_key;
  Settled settled;
  std::string out = masked_after_reopen(pending_, in_private_key, settled);
  if (settled.text == pending_.size()) {
    state_.in_private_key = in_private_key;
    state_.reopen.clear();
    pending_.clear();
    held_bytes_ = 0;
    return out;
  }
  held_bytes_ = pending_.size();
  // Held from the pending text's start, what reopens it stays with it.
  if (settled.text == 0) return {};
  // The lines from a name whose value has not come wait for it; those before leave.
  follow_private_keys(std::string_view(pending_).substr(0, settled.text), state_.in_private_key,
                      false);
  state_.reopen.clear();
  pending_.erase(0, settled.text);
  out.resize(settled.masked);
  held_bytes_ = pending_.size();
  return out;
}

// Held lines are masked again when a line with more than blanks comes (the value, most often)
// while they are short, and otherwise each time they have doubled: a long run of them costs time
// in proportion to its length.
bool SecretStreamMasker::held_lines_due(size_t line_start) const {
  return (held_bytes_ <= kCutMarginBytes && holds_more_than_blanks(pending_, line_start)) ||
         pending_.size() >= 2 * held_bytes_;
}

std::string SecretStreamMasker::hide_line() {
  // Blank lines before a value still to come are shown as they are; the awaited line they end
  // ends there.
  if (!state_.in_cut_secret && !holds_more_than_blanks(pending_)) {
    if (!state_.reopen.empty() && !is_line_break(state_.reopen.back()) && !pending_.empty() &&
        is_line_break(pending_.back())) {
      state_.reopen += '\n';
    }
    return pending_;
  }
  // What is hidden is still followed: a private key block may begin or end in it, and it may
  // end in a name whose value comes on a later line. An awaited value that goes on over the
  // lines below (a block, a list) is reopened there.
  std::string awaited_head;
  bool reopened = false;
  if (state_.awaiting_value && !state_.in_cut_secret && !pending_.empty() &&
      is_line_break(pending_.back())) {
    bool in_private_key = state_.in_private_key;
    Settled settled;
    awaited_head = state_.reopen.empty() ? std::string("password:\n") : state_.reopen;
    const std::string awaited = awaited_head + pending_;
    redact_secrets(awaited, in_private_key, settled, known_);
    reopened = settled.text < awaited.size() && !settled.reopen.empty();
    state_.reopen = reopened ? std::move(settled.reopen) : std::string();
  }
  follow_private_keys(pending_, state_.in_private_key, false);
  if (reopened) {
    state_.awaiting_value = false;
  } else {
    state_.awaiting_value = waits_for_value(pending_, state_.awaiting_value);
    // A sign cut in two ("|" then "-") still announces what was awaited.
    if (state_.awaiting_value && !awaited_head.empty()) state_.reopen = std::move(awaited_head);
  }
  state_.in_cut_secret = false;
  std::string out = "***";
  if (!pending_.empty() && is_line_break(pending_.back())) out += pending_.back();
  return out;
}

std::string SecretStreamMasker::flush_start() {
  held_bytes_ = 0;
  if (state_.in_cut_secret || state_.awaiting_value) {
    // The rest of the line is hidden (where a value is awaited, it may be on this line). What
    // goes keeps back a margin (a name there may wait for a value after the line), and no
    // private key marker is cut. What a value awaited here would have reopened goes: the rest of
    // its line is hidden instead.
    if (state_.awaiting_value) state_.reopen.clear();
    state_.in_cut_secret = true;
    const size_t hidden =
        follow_private_keys(std::string_view(pending_).substr(0, pending_.size() - kCutMarginBytes),
                            state_.in_private_key, true);
    state_.awaiting_value =
        waits_for_value(std::string_view(pending_).substr(0, hidden), state_.awaiting_value);
    pending_.erase(0, hidden);
    return {};
  }
  std::string out;
  // Whole lines held this long leave as masked as they are; a value still open at their end (or
  // a name still waiting for it) goes on in the next line's masking, reopened. A value hidden
  // until its entry's name comes ahead of it is decided by what has come of the long line after
  // it, where that is far enough.
  if (const size_t line_break = last_whole_line_break(pending_); line_break != std::string::npos) {
    const size_t cut = line_break + 1;
    const std::string_view lines = std::string_view(pending_).substr(0, cut);
    bool in_private_key = state_.in_private_key;
    Settled settled;
    out = masked_after_reopen(lines, in_private_key, settled);
    Settled with_next;
    std::string masked;
    if (settled.text < cut && settled.reopen == kReopensNothing) {
      bool in_private_key_next = state_.in_private_key;
      masked = masked_after_reopen(pending_, in_private_key_next, with_next);
    }
    if (!masked.empty() && with_next.text >= cut) {
      const auto breaks =
          static_cast<size_t>(std::count_if(lines.begin(), lines.end(), is_line_break));
      out = masked.substr(0, after_line_breaks(masked, breaks));
      state_.reopen.clear();
    } else {
      state_.reopen = settled.text < cut ? std::move(settled.reopen) : std::string();
      if (settled.text < cut && state_.reopen.empty()) state_.awaiting_value = true;
    }
    state_.in_private_key = in_private_key;
    pending_.erase(0, cut);
    if (pending_.size() <= max_pending_bytes_) return out;
  }
  if (!state_.reopen.empty()) {
    // A line too long to hold inside a value that goes on is hidden, and the value goes on below
    // it; a line that masks alone as it does after the value is past it.
    bool in_private_key = state_.in_private_key;
    bool alone_in_private_key = state_.in_private_key;
    Settled settled;
    Settled alone;
    if (masked_after_reopen(pending_, in_private_key, settled) ==
        redact_secrets(pending_, alone_in_private_key, alone, known_)) {
      state_.reopen.clear();
    } else {
      state_.in_cut_secret = true;
    }
  }
  if (state_.in_cut_secret || state_.awaiting_value) return out + flush_start();
  const size_t size = pending_.size();
  std::optional<CleanCut> cut =
      find_clean_cut(pending_, state_.in_private_key,
                     {size - kCutMarginBytes, size - 2 * kCutMarginBytes}, known_);
  // Every place near the end splits a secret, whose end is beyond reach.
  if (!cut) cut = cut_hiding_what_follows(pending_, state_.in_private_key, known_);
  state_ = cut->state;
  pending_.erase(0, cut->at);
  return out + cut->masked_before;
}

}  // namespace zv::data
