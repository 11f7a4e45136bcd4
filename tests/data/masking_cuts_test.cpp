// Where a text is cut before it is masked (the point where a long line is passed on, the start of
// a log's tail) never decides whether a secret shows: each shape is cut at every position of a
// window over it, and no part of its secret is left.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/unique_fd.hpp"
#include "data/masking/log_tail.hpp"
#include "data/masking/masked_log_end.hpp"
#include "data/masking/private_key_masking.hpp"
#include "data/masking/secret_masking.hpp"
#include "data/masking/secret_stream.hpp"
#include "support/repeated_text.hpp"
#include "support/secret_shapes.hpp"

namespace zv::data {
namespace {

// Text without a line break: words next to the shape, punctuation further away.
std::string words_before(size_t n) {
  return std::string(n - 1024, '.') + test::unbroken_text(1024);
}
std::string words_after(size_t n) {
  return " " + test::unbroken_text(1024) + std::string(n - 1025, '.');
}

constexpr std::string_view kAfter = "\nvisible line\n";

size_t occurrences(std::string_view text, std::string_view what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + 1)) {
    ++n;
  }
  return n;
}

// Each shape a case of its own: every cut of every shape is many maskings.
class MaskingCutsShapeTest : public ::testing::TestWithParam<size_t> {};

INSTANTIATE_TEST_SUITE_P(EveryShape, MaskingCutsShapeTest,
                         ::testing::Range(size_t{0}, test::secret_shapes().size()));

// The stream masker is handed a line longer than it holds, in two pieces; the first ends at
// each position of the shape in turn. The line goes on past the shape (a value without quotes
// runs to its line's end) or ends soon after it. The masker holds less than a bundle's does, so
// that each case masks little; the margins are the same.
TEST_P(MaskingCutsShapeTest, NoSecretShowsWhereALongLineIsPassedOn) {
  constexpr size_t kHeld = 3 * kCutMarginBytes;
  const std::vector<std::string> shapes = test::secret_shapes();
  {
    const size_t i = GetParam();
    const std::string shape = test::fill_shape(shapes[i], i);
    for (size_t after : {size_t{0}, 2 * kHeld}) {
      for (size_t k = 0; k <= shape.size(); ++k) {
        SCOPED_TRACE(shapes[i] + " cut at " + std::to_string(k) + (after ? ", line goes on" : ""));
        const std::string text = words_before(kHeld + 64 - k) + shape +
                                 (after ? words_after(after) : "") + std::string(kAfter);
        SecretStreamMasker masker({}, kHeld);
        std::string out = masker.feed(std::string_view(text).substr(0, kHeld + 64));
        out += masker.feed(std::string_view(text).substr(kHeld + 64));
        out += masker.finish();
        ASSERT_EQ(test::shown_secret(out), "");
        ASSERT_TRUE(out.ends_with(kAfter)) << "masked past the line";
      }
    }
  }
}

// A secret longer than the margins that every cut near the end of what is held would split:
// where it ends is beyond reach, so the rest of its line is hidden, and the next line shows.
TEST(MaskingCutsTest, ASecretNoCutAvoidsHidesTheRestOfItsLine) {
  constexpr size_t kHeld = 3 * kCutMarginBytes;
  std::string token = "key sk-";
  while (token.size() < 3 * kCutMarginBytes) token += test::shape_secret(0);
  const std::string text =
      words_before(kHeld / 2) + token + words_after(2 * kHeld) + "\nvisible line\n";
  SecretStreamMasker masker({}, kHeld);
  std::string out;
  for (size_t at = 0; at < text.size(); at += 1000)
    out += masker.feed(std::string_view(text).substr(at, 1000));
  out += masker.finish();
  EXPECT_EQ(test::shown_secret(out), "");
  EXPECT_TRUE(out.ends_with("***\nvisible line\n")) << out.substr(out.size() - 100);
}

// A line hidden behind such a secret may end in a name whose value stands on the next line: that
// value is hidden too, however the hidden line was cut (inside the name, or with more blanks
// after it than a cut keeps).
TEST(MaskingCutsTest, AHiddenLineEndingInANameHidesTheValueAfterIt) {
  constexpr size_t kHeld = 3 * kCutMarginBytes;
  std::string token = "key sk-";
  while (token.size() < 3 * kCutMarginBytes) token += test::shape_secret(0);
  const std::string value = test::shape_secret(1) + "\nvisible line\n";
  const std::vector<std::string> endings[] = {
      {words_before(kHeld) + "pass", "word:\n" + value},
      {words_before(kHeld) + "password:" + std::string(kHeld, ' '), "\n" + value},
  };
  for (const auto& pieces : endings) {
    SecretStreamMasker masker({}, kHeld);
    std::string out = masker.feed(words_before(kHeld / 2) + token);
    for (const std::string& piece : pieces) out += masker.feed(piece);
    out += masker.finish();
    EXPECT_EQ(test::shown_secret(out), "");
    EXPECT_TRUE(out.ends_with("***\n***\nvisible line\n")) << out.substr(out.size() - 100);
  }
}

// The text before a log's tail is followed in pieces, for the private key block it leaves open:
// wherever two pieces meet (inside a marker too), the state is the one the whole text leaves.
TEST(MaskingCutsTest, PrivateKeyStateFollowedInPiecesIsTheWholeTexts) {
  for (const std::string& key : test::private_key_shapes()) {
    const std::string block = test::fill_shape(key, 0);
    const std::string opened = block.substr(0, block.rfind("-----END"));
    for (const auto& [text, open] :
         {std::pair{"before " + block + " after", false}, std::pair{"before " + opened, true}}) {
      for (size_t k = 0; k <= text.size(); ++k) {
        bool inside = false;
        const size_t followed =
            follow_private_keys(std::string_view(text).substr(0, k), inside, true);
        ASSERT_LE(followed, k);
        follow_private_keys(std::string_view(text).substr(followed), inside, false);
        ASSERT_EQ(inside, open) << text << " cut at " << k;
      }
    }
  }
}

// A log longer than its tail: the tail starts at each position of the shape in turn, in a
// shape on lines of its own and in one inside a line too long to find the next line's start.
// The search reaches less far than a bundle's does, so that each case masks little.
TEST_P(MaskingCutsShapeTest, NoSecretShowsWhereALogTailStarts) {
  constexpr size_t kReach = 3 * kCutMarginBytes;
  constexpr size_t kBefore = 96 * 1024;
  constexpr size_t kHead = 256 * 1024;
  UniqueFd fd(::memfd_create("log", MFD_CLOEXEC));
  ASSERT_TRUE(fd);
  const std::string rest = test::ordinary_lines(kLogTailBytes);
  ASSERT_EQ(::pwrite(fd.get(), rest.data(), rest.size(), kHead), static_cast<ssize_t>(rest.size()));

  const std::vector<std::string> shapes = test::secret_shapes();
  {
    const size_t i = GetParam();
    const std::string shape = test::fill_shape(shapes[i], i);
    for (bool long_line : {false, true}) {
      std::string head = long_line ? words_before(kBefore) + shape + words_after(2 * kReach)
                                   : test::ordinary_lines(kBefore) + "line " + shape;
      const size_t shape_at = long_line ? kBefore : kBefore + 5;
      head += kAfter;
      head += test::ordinary_lines(kHead - head.size());
      ASSERT_EQ(::pwrite(fd.get(), head.data(), head.size(), 0), static_cast<ssize_t>(head.size()));

      for (size_t cut = shape_at; cut <= shape_at + shape.size(); ++cut) {
        SCOPED_TRACE(shapes[i] + (long_line ? " in a long line" : "") + " cut at " +
                     std::to_string(cut - shape_at));
        auto tail = find_log_tail(fd.get(), cut + kLogTailBytes, kReach);
        ASSERT_TRUE(tail) << tail.error();
        ASSERT_LE(tail->start, kHead);
        // As far as a secret cut at the tail's start reaches.
        const size_t end = std::min<size_t>(head.size(), tail->start + 4 * kCutMarginBytes);
        SecretStreamMasker masker(tail->state);
        std::string out =
            masker.feed(std::string_view(head).substr(tail->start, end - tail->start));
        out += masker.finish();
        ASSERT_EQ(test::shown_secret(out), "");
        if (!long_line) {
          ASSERT_NE(out.find(kAfter.substr(1)), std::string::npos) << "masked past the shape";
        }
      }
    }
  }
}

// A value may stand far from its name: past more blanks, or more blank lines, than the stream
// masker holds or the log tail's search reaches. It is hidden all the same, wherever the stream is
// cut and wherever the tail starts, and the line after it shows.
TEST(MaskingCutsTest, AValueFarFromItsNameShowsNowhere) {
  constexpr size_t kHeld = 3 * kCutMarginBytes;
  constexpr size_t kHead = 256 * 1024;
  const std::string secret = test::shape_secret(0);
  const std::pair<std::string, std::string> gaps[] = {
      {"password:", std::string(4 * kHeld, ' ')},
      {"Authorization: Bearer", test::times("\n", 4 * kHeld)},
      {"OPENAI_API_KEY=", test::times(" \r\n", 2 * kHeld) + "  "},
  };
  UniqueFd fd(::memfd_create("log", MFD_CLOEXEC));
  ASSERT_TRUE(fd);
  const std::string rest = test::ordinary_lines(kLogTailBytes);
  ASSERT_EQ(::pwrite(fd.get(), rest.data(), rest.size(), kHead), static_cast<ssize_t>(rest.size()));

  for (const auto& [name, gap] : gaps) {
    SCOPED_TRACE(name);
    const std::string before = test::ordinary_lines(96 * 1024) + name;
    std::string head = before + gap + secret + std::string(kAfter);
    head += test::ordinary_lines(kHead - head.size());
    ASSERT_EQ(::pwrite(fd.get(), head.data(), head.size(), 0), static_cast<ssize_t>(head.size()));
    // As many places hidden as the whole text masked at once has.
    const size_t masked = occurrences(redact_secrets(head), "***");

    for (size_t piece : {size_t{1000}, head.size()}) {
      SecretStreamMasker masker({}, kHeld);
      std::string out;
      for (size_t at = 0; at < head.size(); at += piece) {
        out += masker.feed(std::string_view(head).substr(at, piece));
      }
      out += masker.finish();
      EXPECT_EQ(test::shown_secret(out), "") << "in pieces of " << piece;
      EXPECT_NE(out.find(kAfter), std::string::npos) << "masked past the value";
      EXPECT_EQ(occurrences(out, "***"), masked) << "the blank lines before the value show";
    }

    for (size_t cut :
         {before.size() + 1, before.size() + gap.size() / 2, before.size() + gap.size() - 1}) {
      SCOPED_TRACE("tail cut at " + std::to_string(cut - before.size()) + " into the gap");
      auto tail = find_log_tail(fd.get(), cut + kLogTailBytes, kHeld);
      ASSERT_TRUE(tail) << tail.error();
      SecretStreamMasker masker(tail->state);
      std::string out = masker.feed(std::string_view(head).substr(tail->start));
      out += masker.finish();
      EXPECT_EQ(test::shown_secret(out), "");
      EXPECT_NE(out.find(kAfter.substr(1)), std::string::npos) << "masked past the value";
      EXPECT_LE(occurrences(out, "***"), masked) << "the blank lines before the value show";
    }
  }
}

// A value that goes on over more lines than the window before a log's tail reaches (a list of
// 3,000 keys begun far before the cut): the state is followed over the whole text read before
// the tail, so the lines of it in the tail are hidden, in the tail the page is shown and in a
// bundle's, and the line after the value shows.
TEST(MaskingCutsTest, AValueBegunFarBeforeATailIsHiddenInIt) {
  auto lines = [](std::string_view before, std::string_view after) {
    std::string text;
    for (size_t k = 0; k < 3000; ++k) {
      text.append(before).append(test::shape_secret(k % 7, static_cast<char>('a' + k % 5)));
      text.append(" rotated by team a").append(after).append("\n");
    }
    return text;
  };
  const std::string values[] = {
      "api_keys:\n" + lines("  - ", ""),
      "api_token: |\n" + lines("  ", " more"),
      "  \"api_keys\": [\n" + lines("    \"", "\",") + "  ]",
      "curl -X POST \\\n" + lines("  -H 'X-Trace: 1' -u admin:", " \\") + "  https://example.com",
  };
  const uint64_t page_tail = 40000;
  for (const std::string& value : values) {
    SCOPED_TRACE(value.substr(0, 20));
    const std::string log = test::ordinary_lines(200 * 1024) + value + "\n" + std::string(kAfter) +
                            test::ordinary_lines(4 * 1024);
    // Its start lies further before the part the page is shown than the window reaches.
    ASSERT_LT(200 * 1024 + 20, log.size() - page_tail - 2 * kMaxPendingLineBytes);
    UniqueFd fd(::memfd_create("log", MFD_CLOEXEC));
    ASSERT_TRUE(fd);
    ASSERT_EQ(::pwrite(fd.get(), log.data(), log.size(), 0), static_cast<ssize_t>(log.size()));

    auto shown = read_masked_log_end(fd.get(), page_tail);
    ASSERT_TRUE(shown) << shown.error();
    EXPECT_EQ(test::shown_secret(shown->bytes), "");
    EXPECT_NE(shown->bytes.find(kAfter), std::string::npos);

    auto tail = find_log_tail(fd.get(), log.size(), kMaxPendingLineBytes, page_tail);
    ASSERT_TRUE(tail) << tail.error();
    SecretStreamMasker masker(tail->state);
    std::string bundled = masker.feed(std::string_view(log).substr(tail->start));
    bundled += masker.finish();
    EXPECT_EQ(test::shown_secret(bundled), "");
    EXPECT_NE(bundled.find(kAfter), std::string::npos);
  }
}

// A service log whose one record was cut short inside a quote, then thousands of records: the
// value is hidden and every record after it shows, in the whole text, in the stream wherever it
// is cut, and in the tail the page is shown.
TEST(MaskingCutsTest, ARecordCutShortInAQuoteHidesNoLaterRecord) {
  const std::string cut_short[] = {
      R"(2025-01-01 12:00:00 DEBUG body={"user": "bob", "password": "hunt...)",
      "2025-01-01 12:00:00 INFO secret='s3cr3t is too short",
      "2025-01-01 12:00:00 INFO config={'api_key': 'sk-abc... (truncated)",
  };
  for (const std::string& line : cut_short) {
    SCOPED_TRACE(line);
    std::string log = test::ordinary_lines(4096) + line + "\n";
    const size_t after = log.size();
    for (int k = 0; k < 4900; ++k) {
      log += "2025-01-01 12:00:01,250 INFO request " + std::to_string(k) + " done\n";
    }
    const std::string records = log.substr(after);
    const std::string whole = redact_secrets(log);
    EXPECT_EQ(whole.find("s3cr3t"), std::string::npos);
    EXPECT_EQ(whole.find("hunt"), std::string::npos);
    EXPECT_TRUE(whole.ends_with("***\n" + records));

    SecretStreamMasker masker;
    std::string streamed;
    for (size_t at = 0; at < log.size(); at += 1000) {
      streamed += masker.feed(std::string_view(log).substr(at, 1000));
    }
    EXPECT_EQ(streamed + masker.finish(), whole);

    UniqueFd fd(::memfd_create("log", MFD_CLOEXEC));
    ASSERT_TRUE(fd);
    ASSERT_EQ(::pwrite(fd.get(), log.data(), log.size(), 0), static_cast<ssize_t>(log.size()));
    auto tail = read_masked_log_end(fd.get(), records.size() + 4);
    ASSERT_TRUE(tail) << tail.error();
    EXPECT_EQ(tail->bytes, "***\n" + records);
  }
}

}  // namespace
}  // namespace zv::data
