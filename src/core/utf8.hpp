#pragma once
// UTF-8 helpers: lossy conversion of bytes to text, and an incremental decoder for streams
// whose chunks may cut a character in two.

#include <filesystem>
#include <string>
#include <string_view>

namespace zv {

// Every invalid sequence becomes U+FFFD (one per maximal invalid prefix, as the common
// "lossy" decoders do).
std::string utf8_lossy(std::string_view bytes);

bool is_valid_utf8(std::string_view bytes);

// Appends the code point `cp` encoded as UTF-8.
void append_utf8(std::string& out, char32_t cp);

// Path as text for the page, invalid sequences replaced.
std::string path_text(const std::filesystem::path& p);
// Path as a message quotes it: its text, bounded as quoted_within (text.hpp) bounds any text
// from outside.
std::string quoted_path(const std::filesystem::path& p);

// Length of the longest prefix of `bytes` that does not end inside an incomplete (but so far
// valid) character.
size_t utf8_complete_prefix(std::string_view bytes);

// Largest index <= `at` that starts a character (not a continuation byte).
size_t utf8_floor_boundary(std::string_view bytes, size_t at);

// Decodes a byte stream chunk by chunk. A character split between two chunks is carried over
// and arrives whole; truly invalid bytes are replaced.
class Utf8StreamDecoder {
 public:
  std::string feed(std::string_view chunk);
  // Whatever is left at the end of the stream (an incomplete character becomes U+FFFD).
  std::string finish();

 private:
  std::string pending_;
};

}  // namespace zv
