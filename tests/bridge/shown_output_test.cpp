// What a bridge run printed reaches the page through the program's one masker, lines as they
// were, and is cut only once it is masked.
#include "bridge/shown_output.hpp"

#include <gtest/gtest.h>

#include <string>

#include "core/base64.hpp"
#include "core/json.hpp"
#include "support/secret_shapes.hpp"

namespace zv::bridge {
namespace {

// A secret the run was given, of no shape the masker knows.
const std::string kGiven = "Kq9Wv2Lm8Xr4Tn6Yp3Hb";
const EnvPairs kEnv = {{"VELSARIO_API_KEY", kGiven}};

// The longest start of `secret` (three characters at least) that `text` shows, or "".
std::string shown_start(std::string_view text, std::string_view secret) {
  for (size_t n = secret.size(); n >= 3; --n) {
    if (text.find(secret.substr(0, n)) != std::string_view::npos) {
      return std::string(secret.substr(0, n));
    }
  }
  return "";
}

std::string every_shape() {
  std::string text;
  const auto shapes = test::secret_shapes();
  for (size_t i = 0; i < shapes.size(); ++i) text += test::fill_shape(shapes[i], i) + "\n";
  return text + "visible line";
}

// Every text of an answer is masked, each shape on each line it takes, and the answer stays
// the JSON it was: numbers and nulls as they were, the texts' lines kept.
TEST(ShownAnswerTest, EveryTextIsMaskedAndTheAnswerStaysItsJson) {
  const std::string shapes = every_shape();
  const Json printed = {
      {"endpoints",
       {{{"name", "e1"}, {"status", "unhealthy"}, {"latency_ms", 12}, {"error", shapes}},
        {{"name", "e2"}, {"status", "healthy"}, {"latency_ms", nullptr}, {"error", nullptr}}}},
      {"skills", {{{"description", shapes}, {"config", {{{"default", "k=" + kGiven}}}}}}},
  };
  const Json shown = Json::parse(shown_answer(printed.dump(), run_secrets(kEnv), {}));
  EXPECT_EQ(test::shown_secret(shown.dump()), "");
  EXPECT_EQ(shown.dump().find(kGiven), std::string::npos);
  EXPECT_EQ(shown["endpoints"][0]["latency_ms"], 12);
  EXPECT_EQ(shown["endpoints"][1], printed["endpoints"][1]);
  EXPECT_EQ(shown["skills"][0]["config"][0]["default"], "k=***");
  // A text that is no problem's words is not cut: its lines are all there.
  const std::string description = shown["skills"][0]["description"];
  EXPECT_TRUE(description.ends_with("\nvisible line"));
  EXPECT_EQ(std::count(description.begin(), description.end(), '\n'),
            std::count(shapes.begin(), shapes.end(), '\n'));
  EXPECT_NE(description.find("api_token: |\n  ***\n  ***\n"), std::string::npos);
}

// What a command hands the page to keep or open is left as it is; every other text is masked.
TEST(ShownAnswerTest, WhatTheCommandDeliversIsLeftAsItIs) {
  const std::string token = "sk-proj-" + test::shape_secret(1);
  const Json printed = {
      {"app_id", "cli_1"}, {"app_secret", token}, {"detail", "password=" + test::shape_secret(2)}};
  const Json shown = Json::parse(shown_answer(printed.dump(), {}, {"app_id", "app_secret"}));
  EXPECT_EQ(shown["app_secret"], token);
  EXPECT_EQ(shown["app_id"], "cli_1");
  EXPECT_EQ(shown["detail"], "password=***");
  EXPECT_EQ(shown_answer(printed.dump(), {}, {}).find(test::shape_secret(1)), std::string::npos);
  // No JSON: masked whole.
  EXPECT_EQ(shown_answer("oops token=" + test::shape_secret(3), {}, {}), "oops token=***");
}

// A problem's words and a failed run's streams are cut only once masked: a secret that
// stands across the limit (one the run was given, one known by its shape) shows none of its
// start, wherever it stands.
TEST(ShownOutputTest, ACutLeavesNoStartOfASecret) {
  // (as printed, its part that is secret: a token's prefix stays)
  const std::pair<std::string, std::string> secrets[] = {
      {kGiven, kGiven}, {"ghp_" + test::shape_secret(4), test::shape_secret(4)}};
  for (const auto& [secret, part] : secrets) {
    for (size_t before = 270; before <= 300; ++before) {
      SCOPED_TRACE(secret + " after " + std::to_string(before));
      const Json printed = {{"endpoints", {{{"error", std::string(before, 'x') + " " + secret}}}},
                            {"detail", std::string(before, 'y') + " " + secret + " tail"}};
      const Json shown = Json::parse(shown_answer(printed.dump(), run_secrets(kEnv), {}));
      EXPECT_EQ(shown_start(shown.dump(), part), "");
      EXPECT_LE(shown["detail"].get<std::string>().size(), 300 + std::string("…").size());
    }
    for (size_t before = 1970; before <= 2000; ++before) {
      SCOPED_TRACE(secret + " in a stream after " + std::to_string(before));
      const std::string stream =
          std::string(before, 'x') + " " + secret + std::string(5000, 'y') + " " + secret + " end";
      const std::string shown = shown_stream(stream, run_secrets(kEnv));
      EXPECT_EQ(shown_start(shown, part), "");
      EXPECT_LT(shown.size(), 4200u);
      EXPECT_TRUE(shown.ends_with("*** end")) << shown.substr(shown.size() - 40);
    }
  }
}

// The run's secrets and its workspace's are masked by the masker's one rule for values: in the
// forms a peer echoes them (JSON's "\\/", URL-encoded, base64), and never when shorter than a
// real secret (a placeholder key "1" leaves every model id whole).
TEST(ShownOutputTest, TheRunsSecretsAreMaskedByTheOneRuleForValues) {
  const Json models = {{{"id", "qwen2.5:14b"}}, {{"id", "llama3.1:8b"}}, {{"id", "m-1"}}};
  for (std::string_view placeholder : {"1", "sk-xxx", "test", "1234567"}) {
    const data::SecretValues known = run_secrets({{"VELSARIO_API_KEY", std::string(placeholder)}});
    EXPECT_EQ(Json::parse(shown_answer(models.dump(), known, {})), models) << placeholder;
    EXPECT_EQ(shown_stream("listed qwen2.5:14b", known), "listed qwen2.5:14b") << placeholder;
  }
  const std::string key = "Kq9/Wv2Lm8Xr4";
  const data::SecretValues known = run_secrets({{"VELSARIO_API_KEY", key}}, {"ws-Secret-778"});
  const std::string echoed = R"({"msg": "bad key Kq9\/Wv2Lm8Xr4"} url ?k=Kq9%2FWv2Lm8Xr4 )"
                             "b64 " +
                             base64_encode("me:" + key) + " and ws-Secret-778";
  const std::string shown = shown_stream(echoed, known);
  for (std::string_view form :
       {std::string_view("Kq9\\/Wv2"), std::string_view("Kq9%2FWv2"),
        std::string_view(base64_encode("me:" + key)).substr(4, 8), std::string_view("ws-Secret")}) {
    EXPECT_EQ(shown.find(form), std::string::npos) << form << " in " << shown;
  }
}

// A file's path in an error is shown as it is: a name in it is no field.
TEST(ShownOutputTest, APathInAnErrorStaysReadable) {
  const std::string error =
      "cannot read /home/u/.zelmorvin/workspaces/w1/skills/demo/secret: Permission denied";
  EXPECT_EQ(shown_stream(error, {}), error);
  const Json shown = Json::parse(shown_answer(Json{{"error", error}}.dump(), {}, {}));
  EXPECT_EQ(shown["error"], error);
}

}  // namespace
}  // namespace zv::bridge
