#pragma once
// The mark a writer puts in the names of its temporary files and folders: "<pid>-<start ticks>".
// A pid names the writer only while it runs, and a later process may get it; with its start it
// names the writer for good, so that what a killed writer left is told apart from what a live one
// holds also once another process took the pid. The name alone proves nothing (a user's file or
// folder may carry it): what a writer made also carries the mark on itself, an extended
// attribute that holds its name.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace zv::data {

struct WriterMark {
  uint32_t pid = 0;
  std::optional<uint64_t> start_ticks;  // none in the names earlier versions gave ("<pid>-…")
};

// This process's mark followed by "-": "<pid>-<start ticks>-" ("<pid>-" when /proc cannot tell).
std::string own_writer_mark();

// The mark that `text` starts with ("<pid>-<start ticks>-…" or "<pid>-…") and the text after it;
// none when it starts with none.
std::optional<std::pair<WriterMark, std::string_view>> read_writer_mark(std::string_view text);

// Whether the writer runs: its process has not ended (a zombie has) and, where the mark holds
// its start, started then.
bool writer_runs(const WriterMark& mark);

// Puts on the open file or folder `fd` the mark that it is a writer's own, `name` (its name).
// Where the file system keeps no extended attributes it goes unmarked: what a killed writer left
// then stays, and never a user's thing goes.
void put_own_mark(int fd, std::string_view name);
// Whether the open file or folder `fd`, named `name`, carries the mark put_own_mark puts.
bool carries_own_mark(int fd, std::string_view name);
// Takes the mark off the open file `fd` (once it is renamed into place: no leftover then).
void take_off_own_mark(int fd);

}  // namespace zv::data
