#pragma once
// Runs one child while both of its output streams are forwarded line by line as they arrive,
// so a long pip run shows progress instead of going quiet until the end. Credentials are masked
// before the output leaves (see secret_stream.hpp).

#include <cstddef>
#include <functional>
#include <string>

#include "core/result.hpp"
#include "core/subprocess.hpp"

namespace zv::runtime {

// Largest read from one output stream, and largest piece of text forwarded.
inline constexpr size_t kStreamChunkBytes = 4096;

using TextSink = std::function<void(const std::string& text)>;

// Sends "\n=== <title> ===\n" and then the output, each stream masked a whole line at a time
// (see secret_stream.hpp) in pieces of at most kStreamChunkBytes, to `sink`, appending the
// heading, the pieces and a closing "\n\n" to `log`. Answers the child's exit status, or an error
// text
// ("<title> failed to start: ...", "<title> wait failed: ...") when it could not be run.
Result<ExitStatus> run_streaming(SpawnOptions command, const std::string& title, std::string& log,
                                 const TextSink& sink);

}  // namespace zv::runtime
