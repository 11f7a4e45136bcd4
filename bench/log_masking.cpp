// Secret masking of log lines: time per megabyte for lines of several shapes, against a floor
// of copying the same line. Built and run by bench/log_masking.py.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "data/log_lines.hpp"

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
  };
  std::printf("%-24s %10s %10s %8s\n", "shape (1 MiB)", "mask ms", "copy ms", "ratio");
  for (const auto& [name, line] : shapes) {
    size_t sink = 0;
    double mask = best_ms(runs, [&] { sink += zv::data::redact_secrets(line).size(); });
    double copy = best_ms(runs, [&] { sink += std::string(line).size(); });
    std::printf("%-24s %10.2f %10.3f %8.0f\n", name, mask, copy, mask / copy);
    if (sink == 0) return 1;  // keeps the work from being optimised away
  }
}
