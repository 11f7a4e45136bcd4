#include "data/secret_stream.hpp"

#include "data/secret_masking.hpp"

namespace zv::data {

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
  if (pending_.size() > kMaxPendingLineBytes) out += flush();
  return out;
}

std::string SecretStreamMasker::finish() {
  std::string out = flush();
  in_private_key_ = false;
  return out;
}

std::string SecretStreamMasker::flush() {
  std::string out = redact_secrets(pending_, in_private_key_);
  pending_.clear();
  return out;
}

}  // namespace zv::data
