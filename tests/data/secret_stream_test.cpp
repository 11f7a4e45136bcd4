#include "data/masking/secret_stream.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "data/masking/secret_masking.hpp"
#include "data/masking/value_lines.hpp"
#include "support/repeated_text.hpp"
#include "support/secret_shapes.hpp"

namespace zv::data {
namespace {

std::string masked_in_pieces(std::string_view text, size_t cut) {
  SecretStreamMasker masker;
  std::string out = masker.feed(text.substr(0, cut));
  out += masker.feed(text.substr(cut));
  return out + masker.finish();
}

// Each text masks as expected whole, and so in two pieces wherever the cut falls.
void expect_masked_at_every_cut(
    std::initializer_list<std::pair<std::string_view, std::string_view>> cases) {
  for (const auto& [text, masked] : cases) {
    SCOPED_TRACE(text);
    ASSERT_EQ(redact_secrets(text), masked);
    for (size_t cut = 0; cut <= text.size(); ++cut) {
      ASSERT_EQ(masked_in_pieces(text, cut), masked) << "cut at " << cut;
    }
  }
}

// Output read from a pipe arrives cut anywhere: a secret cut between two pieces is masked as
// its whole line is, and nothing is lost or doubled, wherever the cut falls.
TEST(SecretStreamTest, ASecretCutAnywhereIsMaskedWithItsLine) {
  const std::string text =
      "Looking in indexes: http://user:s3cr3t@127.0.0.1:9/simple/\n"
      "password=hunter2 and more\r\n"
      "Authorization: Bearer tok.en\r"
      "中文 ghp_abcdefghijklmnopqrstuvwxyz0123456789 to the end";
  const std::string expected =
      "Looking in indexes: http://user:***@127.0.0.1:9/simple/\n"
      "password=***\r\n"
      "Authorization: Bearer ***\r"
      "中文 ghp_*** to the end";
  for (size_t cut = 0; cut <= text.size(); ++cut) {
    EXPECT_EQ(masked_in_pieces(text, cut), expected) << "cut at " << cut;
  }
  SecretStreamMasker bytewise;
  std::string out;
  for (char c : text) out += bytewise.feed(std::string_view(&c, 1));
  EXPECT_EQ(out + bytewise.finish(), expected);
}

// A private key block of any kind keeps its markers and its line breaks, and each of its body
// lines becomes "***", wherever the stream is cut; a block without its end is masked to the
// end of the stream, and a block written on one line is masked within it.
TEST(SecretStreamTest, PrivateKeyBodiesAreMaskedWhereverTheyAreCut) {
  struct Case {
    std::string text;
    std::string masked;
  };
  auto block = [](std::string label, std::string body, std::string masked_body,
                  std::string line_break = "\n") {
    std::string begin = "-----BEGIN " + label + "-----" + line_break;
    std::string end = "-----END " + label + "-----" + line_break;
    return Case{"before" + line_break + begin + body + end + "after" + line_break,
                "before" + line_break + begin + masked_body + end + "after" + line_break};
  };
  const Case cases[] = {
      block("RSA PRIVATE KEY", "MIIEowIBAAKCAQEA1\nq2Vb+/xy=\n", "***\n***\n"),
      block("EC PRIVATE KEY", "MHcCAQEEI\n", "***\n"),
      block("DSA PRIVATE KEY", "Proc-Type: 4,ENCRYPTED\n\nMIIBuw\n", "***\n\n***\n"),
      block("OPENSSH PRIVATE KEY", "b3BlbnNzaC1r\r\nAAAABG5vbm\r\n", "***\r\n***\r\n", "\r\n"),
      block("ENCRYPTED PRIVATE KEY", "MIIFHDBOBgkq\n", "***\n"),
      block("PRIVATE KEY", "MIIEvQIBADAN\n", "***\n"),
      block("PGP PRIVATE KEY BLOCK", "lQOYBF\n", "***\n"),
      // Not a private key: kept.
      block("CERTIFICATE", "MIIDdzCCAl\n", "MIIDdzCCAl\n"),
      {"-----BEGIN PRIVATE KEY-----\nMIIE\nMIIF", "-----BEGIN PRIVATE KEY-----\n***\n***"},
      {R"({"pem": "-----BEGIN RSA PRIVATE KEY-----\nMIIE\n-----END RSA PRIVATE KEY-----\n"})"
       "\n",
       R"({"pem": "-----BEGIN RSA PRIVATE KEY-----***-----END RSA PRIVATE KEY-----\n"})"
       "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    for (size_t cut = 0; cut <= c.text.size(); ++cut) {
      EXPECT_EQ(masked_in_pieces(c.text, cut), c.masked) << "cut at " << cut;
    }
  }
}

// Lines leave as soon as they are whole; only an unended line waits, and not beyond its limit:
// past it, all but a margin leaves.
TEST(SecretStreamTest, WholeLinesLeaveAtOnce) {
  SecretStreamMasker masker;
  EXPECT_EQ(masker.feed("one\ntwo token=a"), "one\n");
  EXPECT_EQ(masker.feed("bc\nthree"), "two token=***\n");
  EXPECT_EQ(masker.finish(), "three");
  EXPECT_EQ(masker.finish(), "");

  const std::string long_line(kMaxPendingLineBytes + 1, 'a');
  const std::string passed = masker.feed(long_line);
  EXPECT_EQ(passed, long_line.substr(0, long_line.size() - kCutMarginBytes));
  EXPECT_EQ(passed + masker.finish(), long_line);
}

// A value may stand on a line after its name or scheme, past blank lines: the stream holds the
// name's line until the value has come, and masks both as the whole text is masked, wherever
// the stream is cut. A value whose line holds another such name ties the lines on.
TEST(SecretStreamTest, AValueOnALineAfterItsNameIsMaskedWhereverTheStreamIsCut) {
  expect_masked_at_every_cut({
      {"OPENAI_API_KEY=\nsk-abc123\nvisible\n", "OPENAI_API_KEY=\n***\nvisible\n"},
      {"Authorization: Bearer\r\ntok.en\r\nvisible", "Authorization: Bearer\r\n***\r\nvisible"},
      {"Proxy-Authorization: Basic\n\n  dXNlcjpw\nvisible\n",
       "Proxy-Authorization: Basic\n\n  ***\nvisible\n"},
      {"api_key: |-\n  s3cr3t\nvisible\n", "api_key: |-\n  ***\nvisible\n"},
      {"Cookie: a=b; password=\nhunter2\nvisible\n", "Cookie: ***; password=\n***\nvisible\n"},
      {"password:\n\n  \n    hunter2 more\nvisible\n", "password:\n\n  \n    ***\nvisible\n"},
      {"bearer\n:\n tok3n\n", "bearer\n:\n ***\n"},
      {"password:\nnote token:\n\nabc\nvisible\n", "password:\n*** token:\n\n***\nvisible\n"},
      {"token: ;\nvisible\n", "token: ;\nvisible\n"},
      {"password:\n", "password:\n"},
  });
  // The name's line leaves as soon as what follows settles it.
  SecretStreamMasker masker;
  EXPECT_EQ(masker.feed("a\npassword:\n"), "a\n");
  EXPECT_EQ(masker.feed("\n"), "");
  EXPECT_EQ(masker.feed("hunter2\nb"), "password:\n\n***\n");
  EXPECT_EQ(masker.finish(), "b");
}

// Every shape a secret's value takes (support/secret_shapes.hpp), a row each: the whole-text
// masker hides every part of it and keeps the text's lines, and the stream masker gives the same
// wherever the stream is cut.
size_t line_breaks(std::string_view text) {
  return static_cast<size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r'; }));
}

TEST(SecretStreamTest, EveryShapeIsHiddenOnEachLineItTakesWhereverTheStreamIsCut) {
  const std::vector<std::string> shapes = test::secret_shapes();
  for (size_t i = 0; i < shapes.size(); ++i) {
    SCOPED_TRACE(shapes[i]);
    const std::string text = "before\n" + test::fill_shape(shapes[i], i) + "\nvisible line\n";
    const std::string whole = redact_secrets(text);
    EXPECT_EQ(test::shown_secret(whole), "");
    EXPECT_EQ(line_breaks(whole), line_breaks(text));
    EXPECT_TRUE(whole.starts_with("before\n") && whole.ends_with("\nvisible line\n")) << whole;
    for (size_t cut = 0; cut <= text.size(); ++cut) {
      ASSERT_EQ(masked_in_pieces(text, cut), whole) << "cut at " << cut;
    }
  }
}

// What stays of a value that goes on over lines, and of a command line: the structure (indents,
// a list's dashes, quotes, the user's name), every line of the secret hidden; and what is not a
// credential stays as it was.
TEST(SecretStreamTest, EachLineOfAValueIsMaskedInPlace) {
  expect_masked_at_every_cut({
      {"api_token: |\n  l1\n\n  l2\nother: x\n", "api_token: |\n  ***\n\n  ***\nother: x\n"},
      {"  private_key: |2-\n      a\n     b\n  name: x\n",
       "  private_key: |2-\n      ***\n     ***\n  name: x\n"},
      {"secret: !vault |\r\n  $ANSIBLE_VAULT;1.1\r\n  6231\r\nname: x\r\n",
       "secret: !vault |\r\n  ***\r\n  ***\r\nname: x\r\n"},
      {"api_keys:\n- a1\n- 'b2'\nother: 3\n", "api_keys:\n- ***\n- ***\nother: 3\n"},
      {"export API_SECRET=abc\\\ndef\\\n  ghi\necho done\n",
       "export API_SECRET=***\n***\n  ***\necho done\n"},
      {"password: \"abc\n  def\" tail\nvisible\n", "password: \"***\n  ***\" tail\nvisible\n"},
      {"password: # set below\n  hunter2\nvisible\n", "password: # set below\n  ***\nvisible\n"},
      {"curl -X POST \\\n  -u admin:pw \\\n  https://x\nls -u a:b\n",
       "curl -X POST \\\n  -u admin:*** \\\n  https://x\nls -u a:b\n"},
      {"mysql -uroot -pHunter2 db\n", "mysql -uroot -p*** db\n"},
      {"curl -sSu admin:pw -o out https://x\nls -lu\n",
       "curl -sSu admin:*** -o out https://x\nls -lu\n"},
      {"{\n  \"api_keys\": [\n    \"a1\",\n    \"b2\"\n  ],\n  \"model\": \"m\"\n}\n",
       "{\n  \"api_keys\": [\n    ***\n    ***\n  ],\n  \"model\": \"m\"\n}\n"},
      {"secret: &creds !vault |\n  6231\nname: x\n", "secret: &creds !vault |\n  ***\nname: x\n"},
      {"password: # set below\n# more\n  hunter2\nuser: x\n",
       "password: # set below\n# more\n  ***\nuser: x\n"},
      {"smbclient //h/s -U user%Pass\n", "smbclient //h/s -U user%***\n"},
      // A block's first line at the line's start is all of it; a "#" without a blank after it
      // is the value, not a comment.
      {"api_token: |\nflush\nleft\n", "api_token: |\n***\nleft\n"},
      {"password: #hash\n  next line\n", "password: ***\n  next line\n"},
      // An environment list: the value of the entry that names a secret, and only that.
      {"env:\n  - name: DB_PASSWORD\n    # from the vault\n    value: hunter2\n"
       "  - name: LOG_LEVEL\n    value: debug\n",
       "env:\n  - name: DB_PASSWORD\n    # from the vault\n    value: ***\n"
       "  - name: LOG_LEVEL\n    value: debug\n"},
      {"- name: API_KEY\n  value: |\n    l1\n    l2\n- name: HOST\n  value: h\n",
       "- name: API_KEY\n  value: |\n    ***\n    ***\n- name: HOST\n  value: h\n"},
      {"[{\"name\": \"SMTP_PASS\", \"value\": \"pw\"}, {\"name\": \"HOST\", \"value\": \"h\"}]\n",
       "[{\"name\": \"SMTP_PASS\", \"value\": \"***\"}, {\"name\": \"HOST\", \"value\": \"h\"}]\n"},
      {"{\n  \"name\": \"AUTH_TOKEN\",\n  \"value\": \"t1\"\n}\n",
       "{\n  \"name\": \"AUTH_TOKEN\",\n  \"value\": \"***\"\n}\n"},
      {"  - name: API_KEY\nvalue: other\n", "  - name: API_KEY\nvalue: other\n"},
      // A line of its own that only goes on leads to the value below it.
      {"export SERVICE_PASSWORD=\\\n\\\nhunter2\necho done\n",
       "export SERVICE_PASSWORD=\\\n\\\n***\necho done\n"},
      {"export API_SECRET=abc\\\n\\\ndef\necho done\n",
       "export API_SECRET=***\n\\\n***\necho done\n"},
      {"curl -u \\\n\\\n  admin:pw https://x\nls -u a:b\n",
       "curl -u \\\n\\\n  admin:*** https://x\nls -u a:b\n"},
      // Argument lists written as a JSON array over lines.
      {"[\n  \"curl\",\n  \"--user\",\n  \"admin:pw\"\n]\n",
       "[\n  \"curl\",\n  \"--user\",\n  \"admin:***\"\n]\n"},
      {"[\n  \"--password\",\n  \"pw\"\n]\n", "[\n  \"--password\",\n  \"***\"\n]\n"},
      // Counts stay, with a note after them too; a mapping under a plural name is hidden, on
      // its line or below it, and what follows it shows.
      {"max_tokens: 4096  # the most\nmax_tokens: ~\n",
       "max_tokens: 4096  # the most\nmax_tokens: ~\n"},
      {"tokens: {a: x1, b: x2}, other: 1\n", "tokens: ***, other: 1\n"},
      {"secret_keys:\n  primary: a1\n  backup: b2\nafter: 1\n",
       "secret_keys:\n  ***\n  ***\nafter: 1\n"},
      // An entry's value before its name, and only the value of the entry named as a secret.
      {"- value: plain\n  name: HOST\n- value: x1\n  name: API_KEY\n",
       "- value: plain\n  name: HOST\n- value: ***\n  name: API_KEY\n"},
      {"[{\"value\": \"x1\", \"name\": \"SMTP_PASS\"}, {\"value\": \"y\", \"name\": \"HOST\"}]\n",
       "[{\"value\": \"***\", \"name\": \"SMTP_PASS\"}, {\"value\": \"y\", \"name\": \"HOST\"}]\n"},
      {"<add key=\"DbPassword\" value=\"x1\" />\n", "<add key=\"DbPassword\" value=\"***\" />\n"},
      {"ENV DB_PASSWORD x1\nENV HOST h\n", "ENV DB_PASSWORD ***\nENV HOST h\n"},
      {"curl -u admin:'p w' https://x\n", "curl -u admin:***' https://x\n"},
      {"password=\"\"\"a\nb\"\"\" tail\n", "password=\"\"\"***\n***\"\"\" tail\n"},
      // Not credentials.
      {"mkdir -p /tmp/x && docker run -p 8080:80 img\n",
       "mkdir -p /tmp/x && docker run -p 8080:80 img\n"},
      {"pip install --user requests\nmysql -p db\n", "pip install --user requests\nmysql -p db\n"},
      {"token: [\nnext: line\n", "token: [\nnext: line\n"},
  });
}

// A quote that a cut left open (a truncated line) hides its value, not the lines after it: a
// JSON string or a dictionary's ends with its line; a quote below a name that is indented goes
// on only while its lines are indented further; no quote goes on into a line that starts a
// log record, nor over more lines than a quoted value takes.
TEST(SecretStreamTest, AQuoteLeftOpenHidesItsValueNotTheLinesAfterIt) {
  const std::string records =
      "2025-01-01 12:00:01,002 INFO request done\n[2025-01-01T12:00:02] next\n"
      "INFO:     127.0.0.1 - \"GET /api/health HTTP/1.1\" 200 OK\n12:00:03 WARNING late\n"
      "Dec  6 12:00:04 host app[12]: next\n{\"ts\": \"2025-01-01T12:00:05Z\", \"msg\": \"next\"}\n"
      "time=\"2025-01-01T12:00:06Z\" level=info msg=next\nI1216 12:00:07.123 main.go:12] next\n";
  std::string beyond = "token: 'abc\n";
  std::string beyond_masked = "token: '***\n";
  for (size_t k = 0; k < kMostQuotedLines + 8; ++k) {
    beyond += "line " + std::to_string(k) + "\n";
    beyond_masked += k < kMostQuotedLines ? "***\n" : "line " + std::to_string(k) + "\n";
  }
  const std::string texts[][2] = {
      {"body={\"user\": \"bob\", \"password\": \"hunt...\nnext line\n" + records,
       "body={\"user\": \"bob\", \"password\": \"***\nnext line\n" + records},
      {"config={'api_key': 'sk-abc... (truncated)\nnext line\n",
       "config={'api_key': '***\nnext line\n"},
      {R"(log {\"secret\":\"s3cr3t)"
       "\nnext line\n",
       R"(log {\"secret\":\"***)"
       "\nnext line\n"},
      {"secret='s3cr3t is too short\n" + records, "secret='***\n" + records},
      {"password: \"abc\n  def\n" + records, "password: \"***\n  ***\n" + records},
      {"  password: \"abc\n    def\n  user: bob\n", "  password: \"***\n    ***\n  user: bob\n"},
      {beyond, beyond_masked},
      {"Dec 16 12:00:00 host app: token=\"\"\"abc\n" + records,
       "Dec 16 12:00:00 host app: token=\"\"\"***\n" + records},
      // A quote after a field's separator opens that field's value, which is its own.
      {"secret='abc\n  password: 'pw' and more\nvisible\n",
       "secret='***\n  password: '***' and more\nvisible\n"},
      {"secret='abc\n  - name: API_KEY\n    value: \"pw\"\n",
       "secret='***\n  - name: API_KEY\n    value: \"***\"\n"},
  };
  for (const auto& [text, masked] : texts) expect_masked_at_every_cut({{text, masked}});
}

// Texts drawn at random from every shape the masker knows, cut at random places (and, when
// short, at every place): the stream gives what the whole-text masker gives, and neither shows
// any part of a planted secret.
class RandomText {
 public:
  explicit RandomText(unsigned seed) : rng_(seed) {}

  // `lines` lines; with `long_lines`, some longer than the masker holds.
  std::string make(size_t lines, bool long_lines) {
    std::string text;
    for (size_t i = 0; i < lines; ++i) {
      const std::string eol = pick(3) ? "\n" : "\r\n";
      switch (pick(long_lines ? 6 : 5)) {
        case 0:
          text += one_of(kWords);
          break;
        case 1: {
          const size_t shape = pick(shapes_.size());
          text += (pick(2) ? "line " : "") + test::fill_shape(shapes_[shape], shape);
          break;
        }
        case 2:
          text += name_then_value(eol);
          break;
        case 3:
          // A value whose line holds another name, whose value comes later still.
          text += name_closing_its_line() + eol + "note " + name_then_value(eol);
          break;
        case 4:
          // An environment list's entry named as a secret, its value field below.
          text += "env:" + eol;
          text += pick(2)
                      ? "  - name: " + one_of(kEntryNames) + eol +
                            (pick(2) ? "" : "    # a note" + eol) + "    " +
                            name_then_value(eol, "value:")
                      : "  - {name: " + one_of(kEntryNames) + ", " + name_then_value(eol, "value:");
          break;
        default:
          text += long_line();
      }
      if (i + 1 < lines || pick(2)) text += eol;
    }
    return text;
  }

  // Piece sizes for a text of `size` bytes: mostly small, some as long as a long line.
  std::vector<size_t> cuts(size_t size) {
    std::vector<size_t> at;
    for (size_t p = 0;;) {
      const size_t step = pick(2) ? 1 + pick(8) : pick(3) ? 1 + pick(300) : 1 + pick(20000);
      p += step;
      if (p >= size) return at;
      at.push_back(p);
    }
  }

 private:
  static constexpr std::string_view kWords[] = {"ordinary words",
                                                "中文日志 一行",
                                                "ｆｕｌｌ ｗｉｄｔｈ",
                                                "tab\tand\u00a0no-break",
                                                "2025-01-01 INFO done in 12 ms",
                                                "",
                                                "  ",
                                                "a: b = c"};
  static constexpr std::string_view kNames[] = {"OPENAI_API_KEY=",
                                                "Authorization: Bearer",
                                                "password:",
                                                "token =",
                                                "Bearer",
                                                "\"api_key\":",
                                                "密码：",
                                                "x-api-key:",
                                                "Bearer:",
                                                "Proxy-Authorization: Basic",
                                                "secret: |-",
                                                "Cookie: a=b; password=",
                                                "export API_SECRET=\\",
                                                "DB_PASS=",
                                                "SMTP_PW:",
                                                "api_tokens:",
                                                "export SERVICE_PASSWORD=\\\n\\",
                                                "secret='",
                                                "password: \""};

  static constexpr std::string_view kEntryNames[] = {"API_KEY", "DB_PASS", "'AUTH_TOKENS'",
                                                     "\"SMTP_PW\"", "Db.Password"};

  size_t pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng_); }
  template <size_t N>
  std::string one_of(const std::string_view (&items)[N]) {
    return std::string(items[pick(N)]);
  }
  std::string secret() {
    return test::shape_secret(pick(shapes_.size()), static_cast<char>('a' + pick(5)));
  }

  // A name whose value, when it stands on the next line, takes that line only: no quote opens.
  std::string name_closing_its_line() {
    for (;;) {
      std::string name = one_of(kNames);
      if (name.back() != '\'' && name.back() != '"') return name;
    }
  }

  // A name, blank lines, then its value on a line of its own (indented or not).
  std::string name_then_value(const std::string& eol, std::string_view name = {}) {
    const std::string named = name.empty() ? one_of(kNames) : std::string(name);
    std::string text = named + (pick(2) ? "" : " ");
    for (size_t n = 1 + pick(3); n > 0; --n) text += (pick(3) ? "" : "  ") + eol;
    text += (pick(2) ? "" : pick(2) ? "    " : "\t") + secret() + (pick(2) ? "" : " tail");
    // A quote that the name opened closes after its value.
    if (named.back() == '\'' || named.back() == '"') text += named.back();
    return text;
  }

  // Words past the masker's hold, with secrets that end within their line.
  std::string long_line() {
    static const std::vector<std::string> bounded = [this] {
      std::vector<std::string> kept;
      for (size_t i = 0; i < shapes_.size(); ++i) {
        const std::string shape = test::fill_shape(shapes_[i], i);
        if (shape.find_first_of("\r\n") == std::string::npos &&
            redact_secrets(shape + " words") == redact_secrets(shape) + " words") {
          kept.push_back(shape);
        }
      }
      return kept;
    }();
    std::string line = test::unbroken_text(4096 + pick(8192));
    for (size_t n = 1 + pick(3); n > 0; --n) {
      line += bounded[pick(bounded.size())] + " " + test::unbroken_text(1024 + pick(12000));
    }
    return line;
  }

  std::mt19937 rng_;
  const std::vector<std::string> shapes_ = test::secret_shapes();
};

std::string masked_at(std::string_view text, const std::vector<size_t>& cuts, size_t held) {
  SecretStreamMasker masker({}, held);
  std::string out;
  size_t from = 0;
  for (size_t at : cuts) {
    out += masker.feed(text.substr(from, at - from));
    from = at;
  }
  out += masker.feed(text.substr(from));
  return out + masker.finish();
}

TEST(SecretStreamTest, AnyCutMasksAsTheWholeText) {
  constexpr size_t kHeld = 3 * kCutMarginBytes;
  for (unsigned seed = 1; seed <= 300; ++seed) {
    RandomText random(seed);
    const bool long_lines = seed % 10 == 0;
    const std::string text = random.make(long_lines ? 12 : 2 + seed % 5, long_lines);
    const std::string whole = redact_secrets(text);
    SCOPED_TRACE("seed " + std::to_string(seed) + ": " + text.substr(0, 200));
    ASSERT_EQ(test::shown_secret(whole), "");
    if (text.size() < 1000) {
      for (size_t cut = 0; cut <= text.size(); ++cut) {
        ASSERT_EQ(masked_at(text, {cut}, kHeld), whole) << "cut at " << cut;
      }
    }
    for (int round = 0; round < 4; ++round) {
      const std::vector<size_t> cuts = random.cuts(text.size());
      // Half the rounds with the bound the program holds lines to.
      const std::string streamed = masked_at(text, cuts, round < 2 ? kHeld : kMaxPendingLineBytes);
      ASSERT_EQ(test::shown_secret(streamed), "");
      ASSERT_EQ(streamed, whole) << "in " << cuts.size() + 1 << " pieces";
    }
  }
}

// Whether `streamed` hides at least what `whole` hides: line by line, what it shows (the parts
// between its "***") the whole-text masker shows too, in the same order.
::testing::AssertionResult hides_at_least(std::string_view streamed, std::string_view whole) {
  auto lines = [](std::string_view text) {
    std::vector<std::string_view> out;
    for (size_t at = 0;;) {
      const size_t end = text.find('\n', at);
      out.push_back(text.substr(at, end == std::string_view::npos ? end : end - at));
      if (end == std::string_view::npos) return out;
      at = end + 1;
    }
  };
  const auto streamed_lines = lines(streamed);
  const auto whole_lines = lines(whole);
  if (streamed_lines.size() != whole_lines.size()) {
    return ::testing::AssertionFailure()
           << streamed_lines.size() << " lines, not " << whole_lines.size();
  }
  for (size_t i = 0; i < whole_lines.size(); ++i) {
    size_t in_whole = 0;
    for (size_t at = 0; at <= streamed_lines[i].size();) {
      const size_t mask = std::min(streamed_lines[i].find("***", at), streamed_lines[i].size());
      const std::string_view shown = streamed_lines[i].substr(at, mask - at);
      in_whole = whole_lines[i].find(shown, in_whole);
      if (in_whole == std::string_view::npos) {
        return ::testing::AssertionFailure()
               << "line " << i << " shows " << std::string(shown.substr(0, 80))
               << " where the whole text shows " << std::string(whole_lines[i].substr(0, 80));
      }
      in_whole += shown.size();
      at = mask + 3;
    }
  }
  return ::testing::AssertionSuccess();
}

// Past the bound the stream holds (64 KiB): a value far from its name (past blank lines, or
// blanks on its line), a value that goes on over more lines than are held (a block, a list, a
// quote, continued shell lines, a command's continued lines), a long run of held lines. The
// stream may hide more there than the whole-text masker, never less, wherever it is cut.
TEST(SecretStreamTest, PastTheHeldBoundTheStreamHidesAtLeastWhatTheWholeTextHides) {
  constexpr size_t kPast = kMaxPendingLineBytes + kMaxPendingLineBytes / 4;
  auto secret = [](size_t k) { return test::shape_secret(k % 7, static_cast<char>('a' + k % 5)); };
  auto lines_of = [&](std::string_view before, std::string_view after) {
    std::string text;
    for (size_t k = 0; text.size() < kPast; ++k) {
      text.append(before).append(secret(k)).append(after).append("\n");
    }
    return text;
  };
  auto long_lines = [&](size_t n) {
    std::string text;
    for (size_t k = 0; k < n; ++k) {
      std::string line;
      while (line.size() < kPast / n + 1) line.append(secret(k)).append(" and ");
      text.append(line).append("\n");
    }
    return text;
  };
  const std::string far_parts[] = {
      "password:" + test::times("\n", kPast) + "  " + secret(1),
      "OPENAI_API_KEY=" + std::string(kPast, ' ') + secret(2),
      "Authorization: Bearer" + test::times("\r\n", kPast / 2) + secret(3) + " tail",
      "api_keys:" + test::times("\n  \n", kPast / 4) + "  - " + secret(4) + "\n  - " + secret(5),
      "api_token: |-\n" + lines_of("    ", ""),
      "  api_keys:\n" + lines_of("    - ", " and more"),
      // A quote's few lines, each longer than what is held.
      "password: \"" + long_lines(4) + "\" after",
      "export API_SECRET=abc\\\n" + lines_of("  ", "\\") + "end",
      "curl -X POST \\\n" + test::times("  -H 'X-Trace: 1' \\\n", kPast / 20) +
          "  -u admin:" + secret(6) + " \\\n  https://example.com",
  };
  unsigned seed = 1;
  for (const std::string& far : far_parts) {
    SCOPED_TRACE(far.substr(0, 40));
    RandomText random(seed++);
    const std::string text =
        random.make(3, false) + "\n" + far + "\nvisible line\n" + random.make(2, false);
    const std::string whole = redact_secrets(text);
    ASSERT_EQ(test::shown_secret(whole), "");
    for (int round = 0; round < 3; ++round) {
      const std::vector<size_t> cuts = random.cuts(text.size());
      const std::string streamed = masked_at(text, cuts, kMaxPendingLineBytes);
      ASSERT_EQ(test::shown_secret(streamed), "") << "in " << cuts.size() + 1 << " pieces";
      ASSERT_TRUE(hides_at_least(streamed, whole)) << "in " << cuts.size() + 1 << " pieces";
      ASSERT_NE(streamed.find("\nvisible line\n"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace zv::data
