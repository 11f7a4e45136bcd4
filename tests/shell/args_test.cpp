/*
 * Tests the argument decoders of shell/args against JSON payloads, checking each decoded value and
 * each exact error text. Type errors name the JSON kind found, such as null, integer `5`, sequence
 * or map, behind the prefix naming the key and command. check_cases runs every case through a
 * lambda that wraps the decoded value in Json, so every decoder is compared by dump text.
 */
#include "shell/args.hpp"

#include <gtest/gtest.h>

namespace zv::shell {
namespace {

Call call_with(Json payload, std::string name = "cmd") {
  // The false flag marks a JSON payload; the bytes-payload test sets it to true.
  return Call{std::move(name), Payload{std::move(payload), false}, {}};
}

struct Case {
  const char* payload;
  const char* expected;  // value as JSON text, or the error text (prefix when ending with '*')
};

template <class Decode>
void check_cases(Decode decode, const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    auto call = call_with(Json::parse(c.payload));
    auto r = decode(call);
    std::string expected = c.expected;
    SCOPED_TRACE(c.payload);
    if (r) {
      EXPECT_EQ(r->dump(), expected);
    } else if (!expected.empty() && expected.back() == '*') {
      EXPECT_EQ(r.error().substr(0, expected.size() - 1), expected.substr(0, expected.size() - 1));
    } else {
      EXPECT_EQ(r.error(), expected);
    }
  }
}

template <class T>
Json as_json(const std::optional<T>& v) {
  // An empty optional becomes JSON null, so an absent key and an explicit null both dump as
  // "null".
  return v ? Json(*v) : Json(nullptr);
}

TEST(ArgsTest, Text) {
  check_cases(
      [](const Call& c) -> Result<Json> {
        ZV_TRY(v, arg_text(c, "k"));
        return Json(v);
      },
      {
          {R"({"k":"abc"})", R"("abc")"},
          {R"({"k":""})", R"("")"},
          {R"({})", "invalid args `k` for command `cmd`: command cmd missing required key k"},
          {R"([1])", "invalid args `k` for command `cmd`: command cmd missing required key k"},
          {R"({"k":null})",
           "invalid args `k` for command `cmd`: invalid type: null, expected a string"},
          {R"({"k":5})",
           "invalid args `k` for command `cmd`: invalid type: integer `5`, expected a string"},
          {R"({"k":true})",
           "invalid args `k` for command `cmd`: invalid type: boolean `true`, expected a string"},
          {R"({"k":[]})",
           "invalid args `k` for command `cmd`: invalid type: sequence, expected a string"},
      });
}

TEST(ArgsTest, OptionalTextAndU64) {
  check_cases(
      [](const Call& c) -> Result<Json> {
        ZV_TRY(v, arg_opt_text(c, "k"));
        return as_json(v);
      },
      {
          {R"({})", "null"},
          {R"({"k":null})", "null"},
          {R"({"k":"x"})", R"("x")"},
          {R"({"k":{}})",
           "invalid args `k` for command `cmd`: invalid type: map, expected a string"},
      });
  check_cases(
      [](const Call& c) -> Result<Json> {
        ZV_TRY(v, arg_opt_u64(c, "k"));
        return as_json(v);
      },
      {
          {R"({})", "null"},
          {R"({"k":null})", "null"},
          {R"({"k":18446744073709551615})", "18446744073709551615"},
          {R"({"k":-1})",
           "invalid args `k` for command `cmd`: invalid value: integer `-1`, expected u64"},
          {R"({"k":1.5})",
           "invalid args `k` for command `cmd`: invalid type: floating point `1.5`, expected u64"},
          {R"({"k":"5"})",
           "invalid args `k` for command `cmd`: invalid type: string \"5\", expected u64"},
      });
}

TEST(ArgsTest, BoolAndU16) {
  check_cases(
      [](const Call& c) -> Result<Json> {
        ZV_TRY(v, arg_bool(c, "k"));
        return Json(v);
      },
      {
          {R"({"k":false})", "false"},
          {R"({"k":null})",
           "invalid args `k` for command `cmd`: invalid type: null, expected a boolean"},
          {R"({"k":1})",
           "invalid args `k` for command `cmd`: invalid type: integer `1`, expected a boolean"},
      });
  check_cases(
      [](const Call& c) -> Result<Json> {
        ZV_TRY(v, arg_u16(c, "k"));
        return Json(v);
      },
      {
          {R"({"k":0})", "0"},
          {R"({"k":65535})", "65535"},
          {R"({"k":70000})",
           "invalid args `k` for command `cmd`: invalid value: integer `70000`, expected u16"},
          {R"({"k":-1})",
           "invalid args `k` for command `cmd`: invalid value: integer `-1`, expected u16"},
          {R"({"k":2.0})",
           "invalid args `k` for command `cmd`: invalid type: floating point `2.0`, expected u16"},
      });
}

TEST(ArgsTest, ListsAndMaps) {
  check_cases(
      [](const Call& c) -> Result<Json> {
        ZV_TRY(v, arg_text_list(c, "k"));
        return Json(v);
      },
      {
          {R"({"k":["a","b"]})", R"(["a","b"])"},
          {R"({"k":[]})", "[]"},
          {R"({"k":["a",3,true]})",
           "invalid args `k` for command `cmd`: invalid type: integer `3`, expected a string"},
          {R"({"k":"a"})",
           "invalid args `k` for command `cmd`: invalid type: string \"a\", expected a sequence"},
      });
  check_cases(
      [](const Call& c) -> Result<Json> {
        ZV_TRY(v, arg_opt_text_map(c, "k"));
        return v ? Json(*v) : Json(nullptr);
      },
      {
          {R"({})", "null"},
          {R"({"k":{"a":"1"}})", R"({"a":"1"})"},
          {R"({"k":{"a":1}})",
           "invalid args `k` for command `cmd`: invalid type: integer `1`, expected a string"},
          {R"({"k":[]})",
           "invalid args `k` for command `cmd`: invalid type: sequence, expected a map"},
      });
  check_cases(
      [](const Call& c) -> Result<Json> {
        ZV_TRY(v, arg_env_entries(c, "k"));
        Json out = Json::array();
        for (auto& e : v) out.push_back({e.key, e.value});
        return out;
      },
      {
          {R"({"k":[{"key":"A","value":"1","extra":0}]})", R"([["A","1"]])"},
          {R"({"k":[{"key":"A"}]})", "invalid args `k` for command `cmd`: missing field `value`"},
          {R"({"k":["A"]})",
           "invalid args `k` for command `cmd`: invalid type: string \"A\", expected struct "
           "EnvEntry"},
          {R"({"k":[{"key":1,"value":"1"}]})",
           "invalid args `k` for command `cmd`: invalid type: integer `1`, expected a string"},
      });
}

TEST(ArgsTest, Channel) {
  const char* abc_error =
      "invalid channel value `abc`, expected a string in the `__CHANNEL__:ID` format";
  check_cases(
      [](const Call& c) -> Result<Json> {
        ZV_TRY(v, arg_channel(c, "k"));
        return Json(v);
      },
      {
          {R"({"k":"__CHANNEL__:42"})", "42"},
          {R"({"k":"__CHANNEL__:+7"})", "7"},
          {R"({"k":"abc"})", abc_error},
          {R"({"k":"__CHANNEL__:"})",
           "invalid channel value `__CHANNEL__:`, expected a string in the `__CHANNEL__:ID` "
           "format"},
          {R"({"k":"__CHANNEL__:4294967296"})",
           "invalid channel value `__CHANNEL__:4294967296`, expected a string in the "
           "`__CHANNEL__:ID` format"},
          {R"({"k":"__CHANNEL__:-1"})",
           "invalid channel value `__CHANNEL__:-1`, expected a string in the `__CHANNEL__:ID` "
           "format"},
          {R"({"k":3})",
           "invalid args `k` for command `cmd`: invalid type: integer `3`, expected a string"},
          {R"({})", "invalid args `k` for command `cmd`: command cmd missing required key k"},
      });
}

TEST(ArgsTest, BytesPayloadFailsEvenForOptionalKinds) {
  // A bytes payload has no keys to read, so every decoder fails with the same text, optional ones
  // included.
  Call call{"cmd", Payload{Json(), true}, {}};
  const char* expected =
      "invalid args `k` for command `cmd`: command cmd expected a value for key k but the IPC call "
      "used a bytes payload";
  EXPECT_EQ(arg_opt_text(call, "k").error(), expected);
  EXPECT_EQ(arg_text(call, "k").error(), expected);
  EXPECT_EQ(arg_opt_u64(call, "k").error(), expected);
}

}  // namespace
}  // namespace zv::shell
