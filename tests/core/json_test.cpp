#include "core/json.hpp"

#include <gtest/gtest.h>

#include "support/bounded_child.hpp"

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

// A key named twice keeps its first place and takes its last value, or is refused with
// `unique_keys`; in a small object and in one large enough to be indexed alike.
TEST(BoundedJson, RepeatedKeys) {
  auto object_text = [](size_t keys, const std::string& extra) {
    std::string text = "{";
    for (size_t i = 0; i < keys; ++i)
      text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    return text + extra + "}";
  };
  for (size_t keys : {2u, 40u}) {
    SCOPED_TRACE(keys);
    const std::string text = object_text(keys, R"("k1":"last","k0":{"x":[1]},"z":1)");
    auto parsed = parse_json(text);
    ASSERT_TRUE(parsed) << parsed.error();
    ASSERT_EQ(parsed->size(), keys + 1);
    auto it = parsed->begin();
    EXPECT_EQ(it.key(), "k0");
    EXPECT_EQ(it.value(), Json({{"x", {1}}}));
    EXPECT_EQ((++it).key(), "k1");
    EXPECT_EQ(it.value(), "last");
    EXPECT_EQ(std::prev(parsed->end()).key(), "z");
    auto sorted = parse_json_as<nlohmann::json>(text);
    ASSERT_TRUE(sorted) << sorted.error();
    EXPECT_EQ((*sorted)["k1"], "last");
    EXPECT_EQ(sorted->size(), keys + 1);

    auto refused = parse_json(text, {.unique_keys = true});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "duplicate field `k1`");
    auto refused_sorted = parse_json_as<nlohmann::json>(text, {.unique_keys = true});
    ASSERT_FALSE(refused_sorted);
    EXPECT_EQ(refused_sorted.error(), "duplicate field `k1`");
    // A later syntax error or nesting past the limit is what is reported.
    auto broken = parse_json(text + ",", {.unique_keys = true});
    ASSERT_FALSE(broken);
    EXPECT_NE(broken.error().find("parse error"), std::string::npos) << broken.error();
  }
}

// An object is built in time linear in its keys, with or without the check for repeated keys,
// and so are lists of objects and documents as deep as allowed. The library's own builder
// searched an object's keys for each new one: 200,000 keys took a minute.
TEST(BoundedJson, LargeDocumentsParseInLinearTime) {
  constexpr size_t kKeys = 200'000;
  std::string wide = "{";
  for (size_t i = 0; i < kKeys; ++i) wide += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":1";
  wide += "}";
  std::string list = "[";
  for (size_t i = 0; i < kKeys; ++i)
    list += (i ? "," : "") + std::string(R"({"key":"K","value":"v"})");
  list += "]";
  // 500 levels of 400 keys each.
  std::string deep;
  for (size_t level = 0; level < 500; ++level) {
    deep += "{";
    for (size_t i = 0; i < 400; ++i) deep += "\"k" + std::to_string(i) + "\":1,";
    deep += "\"next\":";
  }
  deep += "0" + std::string(500, '}');
  struct Case {
    std::string name;
    const std::string& text;
    JsonLimits limits;
    size_t size;
  };
  const Case cases[] = {
      {"200,000 keys", wide, {}, kKeys},
      {"200,000 keys, each checked", wide, {.unique_keys = true}, kKeys},
      {"200,000 objects", list, {}, kKeys},
      {"500 levels of 400 keys", deep, {.unique_keys = true}, 401},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(test::within_cpu_time(10, [&] {
      auto parsed = parse_json(c.text, c.limits);
      return parsed && parsed->size() == c.size &&
             parse_json_as<nlohmann::json>(c.text, c.limits).ok();
    }));
  }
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
