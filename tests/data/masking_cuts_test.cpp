// Where a text is cut before it is masked (the point where a long line is passed on) never
// decides whether a secret shows: each shape is cut at every position of a
// window over it, and no part of its secret is left.
#include <gtest/gtest.h>

#include <string>

#include "data/secret_stream.hpp"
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

// The stream masker is handed a line longer than it holds, in two pieces; the first ends at
// each position of the shape in turn. The line goes on past the shape (a value without quotes
// runs to its line's end) or ends soon after it. The masker holds less than a bundle's does, so
// that each case masks little; the margins are the same.
TEST(MaskingCutsTest, NoSecretShowsWhereALongLineIsPassedOn) {
  constexpr size_t kHeld = 3 * kCutMarginBytes;
  const std::vector<std::string> shapes = test::secret_shapes();
  for (size_t i = 0; i < shapes.size(); ++i) {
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

}  // namespace
}  // namespace zv::data
