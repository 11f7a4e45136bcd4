#include "runtime/pip_arguments.hpp"

#include "core/text.hpp"
#include "core/utf8.hpp"
#include "data/masking/masking.hpp"

namespace zv::runtime {

namespace {

// Requirements are checked by one left-to-right scan, never by a pattern engine: those recurse
// per character and overflow the stack on a long name. Each step takes the longest run it can;
// no shorter run could ever be followed by what the grammar allows next, so no step looks back.
//
//   requirement = ws name ws [ "[" ws name ws { "," ws name ws } "]" ] ws
//                 [ specifier ws { "," ws specifier ws } ]
//   specifier   = ("~=" | "===" | "==" | "!=" | "<=" | ">=" | "<" | ">") ws version
//   name        = alnum [ { alnum | "." | "_" | "-" } alnum ]
//   version     = 1*( alnum | "." | "_" | "+" | "*" | "!" )
class RequirementScanner {
 public:
  explicit RequirementScanner(std::string_view text) : text_(text) {}

  bool requirement() {
    spaces();
    if (!name()) return false;
    spaces();
    if (take('[')) {
      do {
        spaces();
        if (!name()) return false;
        spaces();
      } while (take(','));
      if (!take(']')) return false;
    }
    spaces();
    if (!at_end()) {
      do {
        spaces();
        if (!specifier()) return false;
        spaces();
      } while (take(','));
    }
    return at_end();
  }

  bool bare_name() { return name() && at_end(); }

 private:
  static bool is_alnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  }
  static bool is_name_char(char c) { return is_alnum(c) || c == '.' || c == '_' || c == '-'; }
  static bool is_version_char(char c) {
    return is_alnum(c) || c == '.' || c == '_' || c == '+' || c == '*' || c == '!';
  }
  static bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
  }

  bool at_end() const { return pos_ == text_.size(); }

  bool take(char c) {
    if (at_end() || text_[pos_] != c) return false;
    ++pos_;
    return true;
  }

  bool take(std::string_view word) {
    if (text_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }

  size_t run(bool (*pred)(char)) {
    size_t start = pos_;
    while (!at_end() && pred(text_[pos_])) ++pos_;
    return pos_ - start;
  }

  void spaces() { run(is_space); }

  bool name() {
    size_t start = pos_;
    if (run(is_name_char) == 0) return false;
    return is_alnum(text_[start]) && is_alnum(text_[pos_ - 1]);
  }

  bool specifier() {
    // Longer operators first: "===" before "==", "<=" before "<".
    static constexpr std::string_view kOperators[] = {
        "~=", "===", "==", "!=", "<=", ">=", "<", ">"};
    bool found = false;
    for (std::string_view op : kOperators) {
      if (take(op)) {
        found = true;
        break;
      }
    }
    if (!found) return false;
    spaces();
    return run(is_version_char) > 0;
  }

  std::string_view text_;
  size_t pos_ = 0;
};

// Refusals quote what was refused, but never a whole megabyte of it.
std::string quoted(std::string_view text) {
  constexpr size_t kShown = 200;
  if (text.size() <= kShown) return std::string(text);
  return std::string(text.substr(0, utf8_floor_boundary(text, kShown))) + "…";
}

}  // namespace

Status check_plain_requirement(std::string_view spec) {
  if (!RequirementScanner(spec).requirement()) {
    return fail("包说明无效（只接受包名、extras 与版本约束）: " + quoted(spec));
  }
  return {};
}

Status check_package_name(std::string_view name) {
  if (!RequirementScanner(name).bare_name()) return fail("包名无效: " + quoted(name));
  return {};
}

std::optional<std::string> trusted_host_for_index(std::string_view index_url) {
  auto sep = index_url.find("//");
  if (sep == std::string_view::npos) return std::nullopt;
  if (to_lower_ascii(index_url.substr(0, sep)) != "http:") return std::nullopt;
  // The authority, as pip splits it: up to the path, query or fragment, and after the last "@".
  std::string_view authority = index_url.substr(sep + 2);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (size_t at = authority.rfind('@'); at != std::string_view::npos)
    authority.remove_prefix(at + 1);
  if (authority.empty()) return std::nullopt;
  return std::string(authority);
}

void add_index(SpawnOptions& command, const std::string& index_url) {
  if (data::redact_secrets(index_url) == index_url) {
    command.argv.insert(command.argv.end(), {"-i", index_url});
  } else {
    command.set_env("PIP_INDEX_URL", index_url);
  }
  if (auto host = trusted_host_for_index(index_url)) {
    command.argv.insert(command.argv.end(), {"--trusted-host", *host});
  }
}

}  // namespace zv::runtime
