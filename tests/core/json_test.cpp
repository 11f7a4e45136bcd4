#include "core/json.hpp"

#include <gtest/gtest.h>

namespace zv {
namespace {

std::string nested(size_t depth, std::string_view open = "[", std::string_view close = "]",
                   std::string_view inner = "") {
  std::string out;
  for (size_t i = 0; i < depth; ++i) out += open;
  out += inner;
  for (size_t i = 0; i < depth; ++i) out += close;
  return out;
}

TEST(BoundedJson, NestingAndSizeLimits) {
  const std::string too_deep = "JSON nested too deeply (more than 512 levels)";
  struct Case {
    std::string name;
    std::string text;
    JsonLimits limits;
    std::string error;  // empty: parses
  };
  const Case cases[] = {
      {"512 arrays", nested(512), {}, ""},
      {"513 arrays", nested(513), {}, too_deep},
      {"100,000 arrays", nested(100000), {}, too_deep},
      {"513 objects", nested(513, "{\"a\":", "}", "1"), {}, too_deep},
      {"mixed, unclosed", nested(2000, "[{\"k\":", "", ""), {}, too_deep},
      {"a small limit", nested(3), {.max_depth = 2}, "JSON nested too deeply (more than 2 levels)"},
      {"at the size limit",
       "[" + std::string((1 << 20) - 2, ' ') + "]",
       {.max_bytes = 1 << 20},
       ""},
      {"past the size limit",
       "[" + std::string(1 << 20, ' ') + "]",
       {.max_bytes = 1 << 20},
       "JSON text too large (more than 1 MiB)"},
      {"a key twice, allowed", R"({"a":1,"a":2})", {}, ""},
      {"a key twice, refused",
       R"({"b":{"a":1,"a":2}})",
       {.unique_keys = true},
       "duplicate field `a`"},
      {"same key in two objects", R"([{"a":1},{"a":2}])", {.unique_keys = true}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto parsed = parse_json(c.text, c.limits);
    if (c.error.empty()) {
      ASSERT_TRUE(parsed) << parsed.error();
      // What was admitted serializes back (recursion stays within the limit).
      EXPECT_EQ(parse_json(parsed->dump())->dump(), parsed->dump());
    } else {
      ASSERT_FALSE(parsed);
      EXPECT_EQ(parsed.error(), c.error);
    }
  }
  EXPECT_TRUE(parse_json("  {\"a\": [1, 2]}\n"));
  auto broken = parse_json("{");
  ASSERT_FALSE(broken);
  EXPECT_NE(broken.error().find("parse error"), std::string::npos) << broken.error();
}

TEST(BoundedJson, PrettyFormStopsAtItsLimit) {
  Json small = {{"b", 1}, {"a", {true, nullptr}}};
  auto text = to_pretty(small, 1 << 20);
  ASSERT_TRUE(text) << text.error();
  EXPECT_EQ(*text, small.dump(2));

  // 500 levels of 8 bytes print as ~500 KB; eight of them pass 4 MiB.
  Json deep = *parse_json(nested(500));
  Json many = Json::array();
  for (int i = 0; i < 9; ++i) many.push_back(deep);
  auto refused = to_pretty(many, 4u << 20);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "the file would be larger than 4 MiB");
  auto sorted = to_pretty(*parse_json_as<nlohmann::json>(R"({"b":1,"a":2})"), 100);
  ASSERT_TRUE(sorted);
  EXPECT_EQ(*sorted, "{\n  \"a\": 2,\n  \"b\": 1\n}");
}

}  // namespace
}  // namespace zv
