#include "data/masking/command_credentials.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "data/masking/masked_spans.hpp"
#include "data/masking/value_lines.hpp"

namespace zv::data {

namespace {

constexpr size_t npos = std::string_view::npos;

// Which part of an option's value is the secret.
enum class Part {
  Whole,
  AfterColon,    // "user:password"
  AfterPercent,  // "user%password"
  AfterComma,    // "user,password"
};

// How the value may follow the option.
enum Form : unsigned {
  kSeparate = 1,  // "-p secret"
  kAttached = 2,  // "-psecret", "/p:secret"
  kEquals = 4,    // "--user=name:secret"
};

struct OptionRule {
  std::string_view option;
  unsigned forms;
  Part part;
};

struct Program {
  std::vector<std::string_view> names;  // a name of two words ("docker login") has one blank
  std::vector<OptionRule> options;
};

const std::vector<Program>& programs() {
  static const std::vector<Program> table = {
      {{"curl"},
       {{"-u", kSeparate | kAttached, Part::AfterColon},
        {"--user", kSeparate | kEquals, Part::AfterColon},
        {"-U", kSeparate | kAttached, Part::AfterColon},
        {"--proxy-user", kSeparate | kEquals, Part::AfterColon},
        {"-E", kSeparate | kAttached, Part::AfterColon},
        {"--cert", kSeparate | kEquals, Part::AfterColon},
        {"--proxy-cert", kSeparate | kEquals, Part::AfterColon},
        {"--pass", kSeparate | kEquals, Part::Whole},
        {"--proxy-pass", kSeparate | kEquals, Part::Whole}}},
      {{"sshpass"}, {{"-p", kSeparate | kAttached, Part::Whole}}},
      {{"mysql", "mysqldump", "mysqladmin", "mysqlimport", "mysqlcheck", "mysqlshow", "mysqlpump",
        "mysqlbinlog", "mysqlslap", "mariadb", "mariadb-dump", "mariadb-admin", "mariadb-import",
        "mariadb-check"},
       {{"-p", kAttached, Part::Whole}}},
      {{"redis-cli", "valkey-cli", "keydb-cli"},
       {{"-a", kSeparate | kAttached, Part::Whole}, {"--pass", kSeparate | kEquals, Part::Whole}}},
      {{"mongo", "mongosh", "mongodump", "mongorestore", "mongoexport", "mongoimport", "mongostat",
        "mongotop", "mongofiles"},
       {{"-p", kSeparate, Part::Whole}}},
      {{"docker login", "podman login", "nerdctl login", "buildah login", "skopeo login",
        "oras login", "registry login", "az login"},
       {{"-p", kSeparate | kAttached, Part::Whole}}},
      {{"smbclient", "rpcclient", "smbcacls", "smbget", "smbtree", "smbcquotas", "net"},
       {{"-U", kSeparate | kAttached, Part::AfterPercent},
        {"--user", kSeparate | kEquals, Part::AfterPercent}}},
      {{"smbmap"}, {{"-p", kSeparate, Part::Whole}}},
      {{"lftp"}, {{"-u", kSeparate, Part::AfterComma}, {"--user", kSeparate, Part::AfterComma}}},
      {{"zip", "unzip", "zipcloak", "funzip"}, {{"-P", kSeparate, Part::Whole}}},
      {{"7z", "7za", "7zr", "7zz", "rar", "unrar"}, {{"-p", kAttached, Part::Whole}}},
      {{"ldapsearch", "ldapadd", "ldapmodify", "ldapdelete", "ldapwhoami", "ldapcompare",
        "ldapmodrdn", "ldapexop"},
       {{"-w", kSeparate | kAttached, Part::Whole}}},
      {{"ldappasswd"},
       {{"-w", kSeparate | kAttached, Part::Whole},
        {"-s", kSeparate | kAttached, Part::Whole},
        {"-a", kSeparate | kAttached, Part::Whole}}},
      {{"sqlcmd", "bcp", "osql", "isql"}, {{"-P", kSeparate | kAttached, Part::Whole}}},
      {{"mosquitto_pub", "mosquitto_sub", "mosquitto_rr"}, {{"-P", kSeparate, Part::Whole}}},
      {{"openssl"},
       {{"-passin", kSeparate, Part::Whole},
        {"-passout", kSeparate, Part::Whole},
        {"-pass", kSeparate, Part::Whole},
        {"-k", kSeparate, Part::Whole}}},
      {{"keytool", "jarsigner"},
       {{"-storepass", kSeparate, Part::Whole},
        {"-keypass", kSeparate, Part::Whole},
        {"-srcstorepass", kSeparate, Part::Whole},
        {"-deststorepass", kSeparate, Part::Whole},
        {"-srckeypass", kSeparate, Part::Whole},
        {"-destkeypass", kSeparate, Part::Whole},
        {"-new", kSeparate, Part::Whole}}},
      {{"ssh-keygen"},
       {{"-N", kSeparate | kAttached, Part::Whole}, {"-P", kSeparate | kAttached, Part::Whole}}},
      {{"plink", "pscp", "psftp"}, {{"-pw", kSeparate, Part::Whole}}},
      {{"rdesktop"}, {{"-p", kSeparate | kAttached, Part::Whole}}},
      {{"xfreerdp", "xfreerdp3", "wlfreerdp", "sdl-freerdp", "sdl-freerdp3"},
       {{"/p:", kAttached, Part::Whole}}},
      {{"ncftp", "ncftpput", "ncftpget", "ncftpls"}, {{"-p", kSeparate, Part::Whole}}},
      {{"snmpwalk", "snmpget", "snmpgetnext", "snmpset", "snmpbulkwalk", "snmpbulkget", "snmptable",
        "snmptrap", "snmpinform", "snmpdelta", "snmpstatus"},
       {{"-c", kSeparate | kAttached, Part::Whole},
        {"-A", kSeparate | kAttached, Part::Whole},
        {"-X", kSeparate | kAttached, Part::Whole}}},
      {{"nmcli"},
       {{"password", kSeparate, Part::Whole},
        {"wifi-sec.psk", kSeparate, Part::Whole},
        {"802-1x.password", kSeparate, Part::Whole}}},
      {{"x11vnc"}, {{"-passwd", kSeparate, Part::Whole}, {"-viewpasswd", kSeparate, Part::Whole}}},
  };
  return table;
}

bool is_space(char c) {
  return is_blank(c) || is_line_break(c);
}

// What may stand right before a program's name: it is a word of its own (after a path too).
bool ends_name(char c) {
  return !((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '.');
}

size_t skip_blanks(std::string_view in, size_t at) {
  while (at < in.size() && is_blank(in[at])) ++at;
  return at;
}

// The end of the word that starts at `at`, as a shell reads it: a quoted part (at its start,
// after another, or after the ":", "=", "%" or "," of a value: "admin:'p w'", "'a'\"'\"'b'") to
// its closing quote, or its line's end where none closes it.
size_t word_end(std::string_view in, size_t at) {
  bool quote_may_open = true;
  while (at < in.size() && !is_space(in[at])) {
    Quote quote;
    if (const size_t q = quote_may_open ? take_quote(in, at, &quote) : npos; q != npos) {
      const size_t end = quoted_value_end(in, q, quote);
      if (!closed_at(in, end, quote)) return end;
      at = end + quote.backslashes + 1;
      continue;
    }
    const char c = in[at++];
    quote_may_open = c == ':' || c == '=' || c == '%' || c == ',';
  }
  return at;
}

// The program whose name starts at `at` and ends a word, and where the name ends.
struct Named {
  const Program* program = nullptr;
  std::string_view name;
  size_t end = 0;
};

using NamesByFirst = std::array<std::vector<std::pair<std::string_view, const Program*>>, 256>;

// The names by their first letter: most positions are passed over at once.
const NamesByFirst& names_by_first() {
  static const NamesByFirst by_first = [] {
    NamesByFirst table;
    for (const Program& p : programs()) {
      for (std::string_view name : p.names) {
        table[static_cast<unsigned char>(name[0])].emplace_back(name, &p);
      }
    }
    return table;
  }();
  return by_first;
}

std::optional<Named> program_at(std::string_view in, size_t at) {
  if (at >= in.size()) return std::nullopt;
  for (const auto& [name, program] : names_by_first()[static_cast<unsigned char>(in[at])]) {
    size_t pos = at;
    bool matched = true;
    for (size_t k = 0; k < name.size() && matched; ++k) {
      if (name[k] == ' ') {
        const size_t next = skip_blanks(in, pos);
        matched = next > pos;
        pos = next;
      } else {
        matched = pos < in.size() && in[pos] == name[k];
        ++pos;
      }
    }
    if (matched && (pos == in.size() || is_space(in[pos]))) return Named{program, name, pos};
  }
  return std::nullopt;
}

// Whether the line that ends at `line_end` goes on on the next one: its last word is "\" (or
// ends in an odd run of them).
bool line_goes_on(std::string_view in, size_t line_start, size_t line_end) {
  const size_t end = trimmed_end(in, line_start, line_end);
  size_t p = end;
  while (p > line_start && in[p - 1] == '\\') --p;
  return (end - p) % 2 == 1;
}

// Position after the line break at `at` ("\r\n" counts as one).
size_t after_line_break(std::string_view in, size_t at) {
  return in[at] == '\r' && at + 1 < in.size() && in[at + 1] == '\n' ? at + 2 : at + 1;
}

// The secret's part of a value [start, end): quotes around it stay, and so does a closing quote
// after the part's separator ("admin:'p w'").
std::optional<std::pair<size_t, size_t>> secret_part(std::string_view in, size_t start, size_t end,
                                                     Part part) {
  Quote quote;
  if (size_t q = take_quote(in, start, &quote); q != npos) {
    const size_t close = quoted_value_end(in, q, quote);
    if (close >= end || close + quote.backslashes + 1 == end) {
      start = q;
      end = std::min(end, close);
    }
  }
  if (part != Part::Whole) {
    const char sep = part == Part::AfterColon ? ':' : part == Part::AfterPercent ? '%' : ',';
    const size_t at = in.substr(start, end - start).find(sep);
    if (at == npos) return std::nullopt;
    start += at + 1;
    if (end > start + 1 && (in[end - 1] == '\'' || in[end - 1] == '"')) --end;
  }
  if (end <= start) return std::nullopt;
  return std::pair{start, end};
}

// Where a word gives an option its value: after it (Separate, the next word), or within the word
// from `at` (Attached).
struct OptionUse {
  enum class Kind { Separate, Attached } kind;
  size_t at = 0;
};

// How `word` uses the option of `rule`: as the option itself, with its value attached ("-psecret",
// "--user=name:secret"), or as the last of a run of one-letter flags ("-su user:secret",
// "-ku'user:secret'"). In a run, the value is taken only where it cannot be a flag: after the
// option's letter ends the word, or a quote follows it.
std::optional<OptionUse> option_use(std::string_view word, const OptionRule& rule) {
  using Kind = OptionUse::Kind;
  if (word == rule.option) {
    if (!(rule.forms & kSeparate)) return std::nullopt;
    return OptionUse{Kind::Separate};
  }
  if (word.size() > rule.option.size() && word.starts_with(rule.option)) {
    const bool equals = word[rule.option.size()] == '=';
    if (!(rule.forms & (equals ? kEquals : kAttached))) return std::nullopt;
    return OptionUse{Kind::Attached, rule.option.size() + (equals ? 1 : 0)};
  }
  const bool one_letter = rule.option.size() == 2 && rule.option[0] == '-' && rule.option[1] != '-';
  if (!one_letter || word.size() < 3 || word[0] != '-' || word[1] == '-') return std::nullopt;
  auto is_letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  for (size_t k = 1; k < word.size() && is_letter(word[k]); ++k) {
    if (word[k] != rule.option[1]) continue;
    if (k + 1 == word.size()) {
      return rule.forms & kSeparate ? std::optional(OptionUse{Kind::Separate}) : std::nullopt;
    }
    if ((word[k + 1] == '\'' || word[k + 1] == '"') && (rule.forms & kAttached)) {
      return OptionUse{Kind::Attached, k + 1};
    }
    return std::nullopt;
  }
  return std::nullopt;
}

// Position after a shell's line continuation that starts at `at` ("\" and only blanks to its
// line's end), then after the blanks that start the next line; npos when none starts there.
size_t past_continuation(std::string_view in, size_t at) {
  if (at >= in.size() || in[at] != '\\') return npos;
  size_t brk = skip_blanks(in, at + 1);
  if (brk == in.size() || !is_line_break(in[brk])) return npos;
  return skip_blanks(in, after_line_break(in, brk));
}

// An item of an argument list written as a list ("['curl', '-u', 'admin:pw']", a JSON array):
// its text [start, end) between its quotes, and where its text begins with its opening quote.
struct Item {
  size_t open = 0;
  size_t start = 0;
  size_t end = 0;
  size_t after = 0;  // after its closing quote (the text's end, where that cuts the item)
};

// An item longer than this is no argument: its search ends there, so a long line of quotes that
// never close costs time in proportion to its length.
constexpr size_t kLongestItem = 4096;

// The item that starts at `at` with a quote and closes on its line, or that the text's end cuts
// (masked as far as it goes).
std::optional<Item> item_at(std::string_view in, size_t at) {
  const std::string_view near = in.substr(0, std::min(in.size(), at + kLongestItem));
  Quote quote;
  const size_t start = take_quote(near, at, &quote);
  if (start == npos) return std::nullopt;
  const size_t end = quoted_value_end(near, start, quote);
  if (closed_at(near, end, quote)) return Item{at, start, end, end + quote.backslashes + 1};
  if (end == in.size()) return Item{at, start, end, end};
  return std::nullopt;
}

// The item after the one that ends at `after`: past a "," (and, after it, line breaks: a JSON
// array over lines). None when the list ends; `ran_out` when the text ends after a line break
// there, so the list may go on in what follows (an unended line is looked at again whole).
std::optional<Item> next_item(std::string_view in, size_t after, bool& ran_out) {
  ran_out = false;
  size_t at = skip_blanks(in, after);
  if (at == in.size() || in[at] != ',') return std::nullopt;
  at = skip_blanks(in, at + 1);
  const size_t line_end = at;
  while (at < in.size() && is_space(in[at])) ++at;
  ran_out = at == in.size() && at > line_end;
  return at == in.size() ? std::nullopt : item_at(in, at);
}

// The program that a list's item names ("'curl'", "'/usr/bin/mysql'"; "'docker', 'login'" for a
// name of two words), and where its last item ends.
std::optional<Named> listed_program_at(std::string_view in, const Item& item) {
  size_t base = item.start;
  for (size_t k = item.start; k < item.end; ++k) {
    if (in[k] == '/') base = k + 1;
  }
  if (base == item.end) return std::nullopt;
  const std::string_view word = in.substr(base, item.end - base);
  for (const auto& [name, program] : names_by_first()[static_cast<unsigned char>(in[base])]) {
    const size_t blank = name.find(' ');
    if (word != name.substr(0, blank)) continue;
    if (blank == std::string_view::npos) return Named{program, name, item.after};
    bool ran_out = false;
    const std::optional<Item> second = next_item(in, item.after, ran_out);
    if (second && in.substr(second->start, second->end - second->start) == name.substr(blank + 1)) {
      return Named{program, name, second->after};
    }
  }
  return std::nullopt;
}

// Whether a command written as a list starts at `at`: a quote, then an item that names a program
// (only a quote that a program's name or a path follows is looked at further). `named` receives
// the program.
bool listed_command_at(std::string_view in, size_t at, Named* named = nullptr) {
  const char c = in[at];
  if ((c != '"' && c != '\'' && c != '\\') || (at > 0 && in[at - 1] == '\\')) return false;
  const size_t q = take_quote(in, at);
  if (q >= in.size() ||
      (in[q] != '/' && names_by_first()[static_cast<unsigned char>(in[q])].empty())) {
    return false;
  }
  const std::optional<Item> item = item_at(in, at);
  const std::optional<Named> program = item ? listed_program_at(in, *item) : std::nullopt;
  if (program && named) *named = *program;
  return program.has_value();
}

// The masked places of one command, from the end of its program's name: the words up to the
// command's end are its arguments; a word that names another program starts that program's.
// Answers where the command ends; `head`: at the text's end, which may continue it, the text
// that reopens it there (an option waiting for its value too). `named` is left at the program
// whose arguments come last.
size_t command_secrets(std::string_view in, Named& named,
                       std::vector<std::pair<size_t, size_t>>& secrets, std::string& head) {
  head.clear();
  size_t line_start = named.end;
  while (line_start > 0 && !is_line_break(in[line_start - 1])) --line_start;
  size_t p = named.end;
  for (;;) {
    p = skip_blanks(in, p);
    // An unended last line is looked at again whole; a continued line, with the next.
    if (p == in.size()) return p;
    if (is_line_break(in[p])) {
      if (!line_goes_on(in, line_start, p)) return p;
      p = line_start = after_line_break(in, p);
      if (p == in.size()) {
        head = std::string(named.name) + " \\\n";
        return in.size();
      }
      continue;
    }
    const size_t end = word_end(in, p);
    // A command written as a list is one of its own: this one ends before it.
    for (size_t k = p; k < end; ++k) {
      if (listed_command_at(in, k)) return k;
    }
    // A path's last part names a program too ("/usr/bin/mysql").
    size_t base = p;
    for (size_t k = p; k < end; ++k) {
      if (in[k] == '/') base = k + 1;
    }
    if (std::optional<Named> other = program_at(in, base)) {
      named = *other;
      p = other->end;
      continue;
    }
    size_t next = end;
    const std::string_view word = in.substr(p, end - p);
    for (const OptionRule& rule : named.program->options) {
      const std::optional<OptionUse> use = option_use(word, rule);
      if (!use) continue;
      std::optional<std::pair<size_t, size_t>> value;
      if (use->kind == OptionUse::Kind::Attached) {
        // The value is a word of its own to the shell ("-p'a b'").
        next = std::max(end, word_end(in, p + use->at));
        value = secret_part(in, p + use->at, next, rule.part);
      } else {
        size_t v = skip_blanks(in, end);
        // The value may stand on the line a continuation joins ("-u \\", then "user:secret"),
        // past lines that only go on ("\\" alone).
        for (size_t joined = past_continuation(in, v); joined != npos;
             joined = past_continuation(in, v)) {
          line_start = v = joined;
          while (line_start > 0 && !is_line_break(in[line_start - 1])) --line_start;
          if (v == in.size()) {
            head = std::string(named.name) + " " + std::string(rule.option) + " \\\n";
            return in.size();
          }
        }
        if (v < in.size() && !is_line_break(in[v]) && in[v] != '-' && in[v] != '\\') {
          next = word_end(in, v);
          value = secret_part(in, v, next, rule.part);
        }
      }
      if (value) secrets.push_back(*value);
      break;
    }
    p = next;
  }
}

// As command_secrets, for a command written as a list whose program's item opens at `open`: its
// items up to the list's end are its arguments.
size_t listed_command_secrets(std::string_view in, size_t open, Named& named,
                              std::vector<std::pair<size_t, size_t>>& secrets, std::string& head) {
  head.clear();
  const std::string program(in.substr(open, named.end - open));
  size_t p = named.end;
  for (;;) {
    bool ran_out = false;
    const std::optional<Item> item = next_item(in, p, ran_out);
    if (ran_out) head = program + ",\n";
    if (!item) return ran_out ? in.size() : p;
    if (std::optional<Named> other = listed_program_at(in, *item)) {
      named = *other;
      p = other->end;
      continue;
    }
    p = item->after;
    const std::string_view word = in.substr(item->start, item->end - item->start);
    for (const OptionRule& rule : named.program->options) {
      const std::optional<OptionUse> use = option_use(word, rule);
      if (!use) continue;
      std::optional<std::pair<size_t, size_t>> value;
      if (use->kind == OptionUse::Kind::Attached) {
        value = secret_part(in, item->start + use->at, item->end, rule.part);
      } else {
        const std::optional<Item> next = next_item(in, p, ran_out);
        if (ran_out) {
          head =
              program + ", " + std::string(in.substr(item->open, item->after - item->open)) + ",\n";
          return in.size();
        }
        if (next && next->end > next->start && in[next->start] != '-') {
          value = secret_part(in, next->start, next->end, rule.part);
          p = next->after;
        }
      }
      if (value) secrets.push_back(*value);
      break;
    }
  }
}

// The command at `i`: written as words, or as a list whose first item names its program.
std::optional<Named> command_at(std::string_view in, size_t i, size_t& list_open) {
  list_open = npos;
  if (Named named; listed_command_at(in, i, &named)) {
    list_open = i;
    return named;
  }
  if (i == 0 || ends_name(in[i - 1])) return program_at(in, i);
  return std::nullopt;
}

}  // namespace

std::string mask_command_credentials(std::string_view in, OpenEnd* open) {
  std::vector<std::pair<size_t, size_t>> secrets;
  for (size_t i = 0; i < in.size();) {
    size_t list_open = npos;
    std::optional<Named> named = command_at(in, i, list_open);
    if (!named) {
      ++i;
      continue;
    }
    std::string head;
    const size_t end = list_open == npos
                           ? command_secrets(in, *named, secrets, head)
                           : listed_command_secrets(in, list_open, *named, secrets, head);
    if (open) {
      open->found(i, end);
      if (!head.empty()) open->ran_out(i, std::move(head));
    }
    i = std::max(end, i + 1);
  }
  return with_spans_masked(in, secrets);
}

}  // namespace zv::data
