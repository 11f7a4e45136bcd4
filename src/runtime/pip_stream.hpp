#pragma once
// Runs one child while both of its output streams are forwarded line by line as they arrive,
// so a long pip run shows progress instead of going quiet until the end. Credentials are masked
// before the output leaves (see secret_stream.hpp).

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "core/subprocess.hpp"
#include "core/utf8.hpp"
#include "data/masking/masking.hpp"

namespace zv::runtime {

// Largest read from one output stream, and largest piece of text forwarded.
inline constexpr size_t kStreamChunkBytes = 4096;

// One output stream of a child on its way to the page: decoded (a character cut between reads
// arrives whole), masked a whole line at a time (see secret_stream.hpp) and cut into pieces of
// at most kStreamChunkBytes at character boundaries. What one call answers is one message for
// the page: its pieces are queued together, so the other stream's output never lands inside one
// of this stream's lines.
class StreamPieces {
 public:
  // The pieces of the lines that `bytes` completes.
  std::vector<std::string> feed(std::string_view bytes);
  // The pieces of what is left at the stream's end.
  std::vector<std::string> finish();

 private:
  Utf8StreamDecoder decoder_;
  data::SecretStreamMasker masker_;
};

using TextSink = std::function<void(const std::string& text)>;

// Sends "\n=== <title> ===\n" and then the output, each stream masked a whole line at a time
// (see secret_stream.hpp) in pieces of at most kStreamChunkBytes, to `sink`, appending the
// heading, the pieces and a closing "\n\n" to `log`. Answers the child's exit status, or an error
// text
// ("<title> failed to start: ...", "<title> wait failed: ...") when it could not be run.
Result<ExitStatus> run_streaming(SpawnOptions command, const std::string& title, std::string& log,
                                 const TextSink& sink);

}  // namespace zv::runtime
