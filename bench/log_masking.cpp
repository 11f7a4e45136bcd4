// Secret masking of log lines: time per megabyte for lines of several shapes, against a floor
// of copying the same line; and the same line passed through the stream masker in pieces of
// 64 KiB, as a bundle reads a file (a line that long is masked in parts; short lines whose value
// stands on a later line are held for it); and the search for where a log's tail starts. Built and
// run by bench/log_masking.py.
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "data/masking/masking.hpp"

namespace {

template <class F>
double best_ms(int runs, F&& f) {
  double best = 1e9;
  for (int i = 0; i < runs; ++i) {
    auto begin = std::chrono::steady_clock::now();
    f();
    std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - begin;
    if (took.count() < best) best = took.count();
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const size_t size = 1 << 20;
  const int runs = argc > 1 ? std::atoi(argv[1]) : 5;
  std::string repeated;
  while (repeated.size() < size) repeated += "token=abc123 ";
  std::string spaced = "bearer";
  spaced.resize(size, ' ');
  auto times = [&](std::string_view unit) {
    std::string line;
    while (line.size() < size) line += unit;
    return line;
  };
  const std::vector<std::pair<const char*, std::string>> shapes = {
      {"letters", std::string(size, 'a')},
      {"one secret", "password=" + std::string(size, 'x')},
      {"many secrets", repeated},
      {"bearer and blanks", spaced},
      {"api key", "sk-" + std::string(size, 'k')},
      // Each keyword repeated, with and without separators, and mixed.
      {"bearer*", times("bearer")},
      {"(bearer )*", times("bearer ")},
      {"(bearer!)*", times("bearer!")},
      {"password*", times("password")},
      {"(password=)*", times("password=")},
      {"(password: )*", times("password: ")},
      {"(secret = )*", times("secret = ")},
      {"token*", times("token")},
      {"(token=)*", times("token=")},
      {"api_key*", times("api_key")},
      {"(api-key=)*", times("api-key=")},
      {"authorization*", times("authorization")},
      {"(\"authorization\":)*", times("\"authorization\":")},
      {"(sk-)*", times("sk-")},
      {"(sk- )*", times("sk- ")},
      {"(ask-)*", times("ask-")},
      {"mixed", times("bearertokensk-password=")},
      {"mixed with blanks", times("bearer token sk- password ")},
      // Whole values: blanks, quotes, escaped JSON, URL userinfo, authorization schemes.
      {"password: a b*", "password: " + times("a b ")},
      {"password=a +;*", "password=a" + times(" ;") + "b"},
      {"(password: a b )*", times("password: a b ")},
      {"(\\\"api_key\\\":\\\"v\\\")*", times(R"(\"api_key\":\"v\",)")},
      {"password=\"\\*", "password=\"" + times("\\")},
      {"(://u:p@)*", times("://u:p@")},
      {"(://)*", times("://")},
      {"(Authorization: Basic x )*", times("Authorization: Basic x ")},
      {"(token=a&)*", times("token=a&")},
      // Escaped and full-width names, Unicode blanks, options, cookies, userinfo up to the last
      // "@", token prefixes.
      {"(\\u0070)*", times("\\u0070")},
      {"(%70)*", times("%70")},
      {"\\*", std::string(size, '\\')},
      {"(\\u0070assword=a )*", times("\\u0070assword=a ")},
      {"(ｐ)*", times("ｐ")},
      {"(no-break space)*", times("\xc2\xa0")},
      {"(password nbsp)*", times("password\xc2\xa0")},
      {"(密码：a )*", times("密码：a ")},
      {"(--password )*", times("--password ")},
      {"(--token a )*", times("--token a ")},
      {"(cookie: )*", times("cookie: ")},
      {"(://a@)*", times("://a@")},
      {"://@*", "://" + std::string(size, '@')},
      {"(ghp_)*", times("ghp_")},
      {"(xoxb-)*", times("xoxb-")},
      {"(eyJ )*", times("eyJ ")},
      // Private key markers: begun, begun and ended, and a block left open.
      {"(-----BEGIN )*", times("-----BEGIN ")},
      {"(BEGIN ... END)*", times("-----BEGIN PRIVATE KEY-----\nMIIE\n-----END PRIVATE KEY-----\n")},
      {"open key block", "-----BEGIN RSA PRIVATE KEY-----\n" + times("MIIEowIBAAKCAQEA1\n")},
      // Values on the line after their name: held lines, blank lines before a value, and lines
      // tied one to the next.
      {"(password:\\n v\\n)*", times("password:\n v\n")},
      {"password: then \\n*", "password:" + times("\n")},
      {"(Bearer\\n)*", times("Bearer\n")},
      {"(note password:\\n)*", times("note password:\n")},
  };
  std::printf("%-24s %10s %10s %8s %10s %8s\n", "shape (1 MiB)", "mask ms", "copy ms", "ratio",
              "stream ms", "ratio");
  for (const auto& [name, line] : shapes) {
    size_t sink = 0;
    double mask = best_ms(runs, [&] { sink += zv::data::redact_secrets(line).size(); });
    double copy = best_ms(runs, [&] { sink += std::string(line).size(); });
    double stream = best_ms(runs, [&] {
      zv::data::SecretStreamMasker masker;
      for (size_t at = 0; at < line.size(); at += 64 * 1024) {
        sink += masker.feed(std::string_view(line).substr(at, 64 * 1024)).size();
      }
      sink += masker.finish().size();
    });
    std::printf("%-24s %10.2f %10.3f %8.0f %10.2f %8.0f\n", name, mask, copy, mask / copy, stream,
                stream / copy);
    if (sink == 0) return 1;  // keeps the work from being optimised away
  }

  // Before a log's tail goes into a bundle, the part before it is read for the private key blocks
  // it leaves open: that against a floor of reading the same bytes.
  const size_t log_size = 128 << 20;
  const int fd = ::memfd_create("log", MFD_CLOEXEC);
  const std::string lines = times("2025-01-01 12:00:00 INFO request done in 12 ms -- ok\n");
  for (size_t at = 0; at < log_size; at += lines.size()) {
    if (::pwrite(fd, lines.data(), lines.size(), static_cast<off_t>(at)) < 0) return 1;
  }
  size_t sink = 0;
  double follow = best_ms(runs, [&] { sink += zv::data::find_log_tail(fd, log_size)->start; });
  double read = best_ms(runs, [&] {
    std::string buffer(1 << 20, '\0');
    for (size_t at = 0; at + zv::data::kLogTailBytes < log_size; at += buffer.size()) {
      sink +=
          static_cast<size_t>(::pread(fd, buffer.data(), buffer.size(), static_cast<off_t>(at)));
    }
  });
  std::printf("\n%-24s %10s %10s %8s\n", "log tail (128 MiB)", "find ms", "read ms", "ratio");
  std::printf("%-24s %10.2f %10.2f %8.1f\n", "dated lines", follow, read, follow / read);
  ::close(fd);
  return sink == 0;
}
