#pragma once
// How far a secret's value reaches: a quoted value to its closing quote, and a value that goes on
// below its first line (a YAML block or list, a continued shell line, a quote left open at the
// line's end) over each line it takes.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace zv::data {

inline bool is_line_break(char c) {
  return c == '\n' || c == '\r';
}

// An ASCII blank within a line.
inline bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

// A quote as written around a name or a value: the character and the backslashes before it
// (one inside escaped JSON, three inside JSON escaped twice).
struct Quote {
  char ch = 0;
  size_t backslashes = 0;
  size_t width = 1;  // 3 for a triple quote ('''...''', """...""")
};

// Position after a quote at `at` (backslashes, then " or '), or npos.
size_t take_quote(std::string_view in, size_t at, Quote* quote = nullptr);
// The same for a quote that opens a value, which may be a triple quote.
size_t take_value_quote(std::string_view in, size_t at, Quote* quote = nullptr);

// End of a quoted value: the quote character after as many backslashes as opened it, counted
// modulo the escaping of that level (so an escaped quote or backslash inside does not end it),
// three of them after a triple quote; else the line break or the text's end where the search
// stopped.
size_t quoted_value_end(std::string_view in, size_t at, Quote quote);

// Whether a quoted value ended at `end` with its closing quote (not at its line's end).
bool closed_at(std::string_view in, size_t end, Quote quote);

// How a value goes on below its first line.
struct Continuation {
  enum class Kind {
    None,
    Block,  // YAML block scalar: the lines indented as far as its first one, and blank lines
    List,   // YAML list: items ("- ...") at its dash's indent, their lines indented further
    Shell,  // a line ending in "\" (after no blank, or alone): the next line goes on with it
    // A quote open at the line's end: the lines up to its closing quote, as far as a quoted value
    // goes (kMostQuotedLines, each indented past its name's line unless that line is not)
    Quoted,
    // A YAML or JSON list or mapping left open at the line's end ("[", "{"): the lines up to its
    // closing bracket, while they are indented past its name's line (or start with that bracket)
    Flow,
  };
  Kind kind = Kind::None;
  // Block: of its lines; List: of its dashes; Flow and Quoted: of its name's line
  size_t indent = 0;
  Quote quote;       // Quoted
  size_t lines = 0;  // Quoted: the lines it took below its first one
  // Quoted: a JSON text opened inside the quote ("'{"): a field on its lines is its own, not one
  // after the value
  bool holds_fields = false;
  char close = 0;  // Flow: its closing bracket
};

// A quote left open goes on over at most this many lines below its own: a value cut short (a
// truncated log line) hides no more than these, and the lines after it show.
inline constexpr size_t kMostQuotedLines = 32;

// Whether the line [line, end) starts a record of a log: a date or a time at its start
// ("2025-01-01 12:00:00 ...", "[2025-01-01T...", "12:00:00.123 ...", "Dec 16 12:00:00 ...",
// "I1216 12:00:00.123 ..."), a level ("INFO: ...", "[ERROR] ...", "WARNING ..."), a record
// written as JSON ("{\"ts\": ...") or as key=value pairs ("time=...", "level=..."). No value
// goes on into it.
bool starts_log_record(std::string_view in, size_t line, size_t end);

// The closing bracket of a list or mapping that opens at `at` and stays open at its line's end;
// 0 when none does.
char open_flow_close(std::string_view in, size_t at);

// Where the value part of a line that starts at `start` ends: its line's end, or the start of a
// field at the end of it whose own value is still to come (which ends the value there).
using LineValueEnd = std::function<size_t(size_t start)>;

// The lines of a value below its first line, whose value part ends at `from`: what each holds
// past its indent (past a list item's dash, up to a closing quote) becomes "***", and everything
// is appended to `out` up to where the value ends: the line break before the first line not its
// own, its closing quote, or a field that ends it. Answers that place; `open` when the value
// reaches a line break at the text's end, so that the lines that follow may go on with it (`c`
// then tells how far it went: the lines a quote took).
size_t mask_value_lines(std::string_view in, size_t from, Continuation& c,
                        const LineValueEnd& line_value_end, std::string& out, bool& open);

// The indent of the line that holds `at`: its leading blanks and tabs.
size_t indent_at(std::string_view in, size_t at);
// The end of the line that holds `at` (its line break, or the text's end) and the end of what it
// holds before trailing blanks.
size_t line_end_at(std::string_view in, size_t at);
size_t trimmed_end(std::string_view in, size_t from, size_t line_end);
// Whether only blanks follow `at` on its line. It looks no further than the first other
// character, so asking it at every field of a long line stays linear.
bool only_blanks_to_line_end(std::string_view in, size_t at);

// Whether the line holds only a shell's line continuation from `at` on (an odd run of "\\", then
// blanks): a continued line of its own, which only leads on to the next.
bool only_continuation_at(std::string_view in, size_t at);

// Whether an unquoted value [start, end) ends in a shell's line continuation: an odd run of "\"
// right after a character that is not a blank (or making the whole value), with nothing but
// blanks after it on its line.
bool ends_in_continuation(std::string_view in, size_t start, size_t end);

}  // namespace zv::data
