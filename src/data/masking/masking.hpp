#pragma once
// The masker's public entry points, for everything outside this folder: every text the program
// shows, logs or shares passes one of them.
// - whole texts: shown_text, redact_secrets (secret_masking.hpp);
// - texts that come in pieces: SecretStreamMasker (secret_stream.hpp), MaskedPieces
//   (masked_pieces.hpp);
// - a log's end: find_log_tail (log_tail.hpp), read_masked_log_end (masked_log_end.hpp);
// - the program's own log lines: log_line, append_log_lines (log_lines.hpp);
// - the secrets masked by value in any of them: SecretValues (secret_values.hpp), and what a
//   workspace stores (workspace_secrets.hpp).
// The other headers here are the masker's inner parts.

#include "data/masking/log_lines.hpp"
#include "data/masking/log_tail.hpp"
#include "data/masking/masked_log_end.hpp"
#include "data/masking/masked_pieces.hpp"
#include "data/masking/secret_masking.hpp"
#include "data/masking/secret_stream.hpp"
#include "data/masking/secret_values.hpp"
#include "data/masking/workspace_secrets.hpp"
