#include "data/desktop_open.hpp"

#include <curl/curl.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "core/http_client.hpp"
#include "core/subprocess.hpp"
#include "core/text.hpp"

namespace zv::data {

namespace fs = std::filesystem;

namespace {

std::string program_from_env(const char* var, const char* fallback) {
  const char* value = std::getenv(var);
  return value && *value ? value : fallback;
}

std::string opener() {
  return program_from_env("ZELMORVIN_OPENER", "xdg-open");
}

// The opener reads an argument that starts with "-" as an option; "./-x" names the same file.
std::string as_operand(const std::string& path) {
  return !path.empty() && path.front() == '-' ? "./" + path : path;
}

// Starts a child whose end nobody waits for here; a detached thread reaps it.
Status start_detached(std::vector<std::string> argv) {
  auto child = spawn(
      {.argv = std::move(argv), .in = Stdio::null(), .out = Stdio::null(), .err = Stdio::null()});
  if (!child) return std::move(child).take_error();
  std::thread([c = std::move(child).value()]() mutable { c.wait(); }).detach();
  return {};
}

// The scheme of an absolute URL (letters, digits, "+", "-", "." after a first letter), lower-cased.
std::string url_scheme_of(const std::string& url) {
  size_t colon = url.find(':');
  if (colon == std::string::npos || colon == 0) return {};
  for (size_t i = 0; i < colon; ++i) {
    char c = url[i];
    bool ok = std::isalpha(static_cast<unsigned char>(c)) ||
              (i > 0 &&
               (std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.'));
    if (!ok) return {};
  }
  return to_lower_ascii(url.substr(0, colon));
}

std::string file_uri(const fs::path& path) {
  std::string out = "file://";
  for (const auto& part : path.relative_path()) out += "/" + url_encode_component(part.string());
  return out;
}

// A GVariant string literal for gdbus: single quotes, with "\" and "'" escaped.
std::string gvariant_string(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\\' || c == '\'') out += '\\';
    out += c;
  }
  return out + "'";
}

// Whether a mailto link asks the mail program to attach a file ("attach=", "attachment=", in any
// case, percent-encoded or not): one click would send the user's files to whoever the page names.
// Fields are split at every separator some mail program reads.
bool mailto_attaches(std::string_view url) {
  size_t query = url.find('?');
  if (query == std::string_view::npos) return false;
  std::string_view rest = url.substr(query + 1);
  while (!rest.empty()) {
    size_t end = rest.find_first_of("&?;");
    std::string_view field = rest.substr(0, end);
    std::string_view name = field.substr(0, field.find('='));
    int length = 0;
    char* decoded =
        curl_easy_unescape(nullptr, name.data(), static_cast<int>(name.size()), &length);
    std::string plain = decoded ? std::string(decoded, length) : std::string(name);
    curl_free(decoded);
    if (to_lower_ascii(trim_ascii(plain)).starts_with("attach")) return true;
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return false;
}

}  // namespace

Status open_external_url(const std::string& url) {
  std::string scheme = url_scheme_of(url);
  if (scheme != "http" && scheme != "https" && scheme != "mailto") {
    return fail("Failed to open URL: only http, https and mailto links are opened");
  }
  // The opener passes the text on (to a shell script, a browser's command line): a line break or
  // an escape sequence in it must not reach them. A URL writes these percent-encoded.
  if (holds_control_character(url, Tab::Refused)) {
    return fail("Failed to open URL: control characters are not allowed in a URL");
  }
  // A blank ends the URL for many a reader of the opener's command line.
  if (url.find(' ') != std::string::npos) {
    return fail("Failed to open URL: blanks are not allowed in a URL (write them as %20)");
  }
  if (scheme == "mailto" && mailto_attaches(url)) {
    return fail("Failed to open URL: mailto links may not attach files");
  }
  if (auto started = start_detached({opener(), url}); !started) {
    return fail("Failed to open URL: " + started.error());
  }
  return {};
}

Status open_file_with_default(const std::string& path) {
  std::error_code ec;
  if (!fs::exists(path, ec)) return fail("File does not exist: " + path);
  if (auto started = start_detached({opener(), as_operand(path)}); !started) {
    return fail("Failed to open file: " + started.error());
  }
  return {};
}

Status show_item_in_folder(const std::string& path) {
  std::error_code ec;
  if (!fs::exists(path, ec)) return fail("Path does not exist: " + path);
  fs::path item = fs::absolute(path, ec).lexically_normal();
  if (ec) item = path;
  if (!item.has_filename() && item.has_relative_path()) item = item.parent_path();
  std::vector<std::string> call = {program_from_env("ZELMORVIN_GDBUS", "gdbus"),
                                   "call",
                                   "--session",
                                   "--dest",
                                   "org.freedesktop.FileManager1",
                                   "--object-path",
                                   "/org/freedesktop/FileManager1",
                                   "--method",
                                   "org.freedesktop.FileManager1.ShowItems",
                                   "[" + gvariant_string(file_uri(item)) + "]",
                                   ""};
  auto child = spawn(
      {.argv = std::move(call), .in = Stdio::null(), .out = Stdio::null(), .err = Stdio::null()});
  // Without a file manager that answers, the folder holding the item is opened instead.
  fs::path folder = item.parent_path().empty() ? item : item.parent_path();
  std::vector<std::string> fallback = {opener(), as_operand(folder.string())};
  if (!child) {
    if (auto started = start_detached(fallback); !started) {
      return fail("Failed to reveal in Finder: " + started.error());
    }
    return {};
  }
  std::thread([c = std::move(child).value(), fallback]() mutable {
    if (!c.wait().success()) (void)start_detached(fallback);
  }).detach();
  return {};
}

}  // namespace zv::data
