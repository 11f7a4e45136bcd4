// WebDriver control needs both the argument and the environment variable.
#include "platform/automation.hpp"

#include <gtest/gtest.h>

#include <optional>

#include "support/temp_env.hpp"

namespace {

// Only an exact "--automation" after the program path counts, and only the value "1" of the
// variable.
TEST(Automation, NeedsTheArgumentAndTheVariableTogether) {
  struct Case {
    std::vector<std::string> args;
    std::optional<std::string> variable;
    bool expected;
  } cases[] = {
      {{"zv", "--automation"}, "1", true},
      {{"zv", "--background", "--automation"}, "1", true},
      {{"zv", "--automation"}, std::nullopt, false},
      {{"zv", "--automation"}, "0", false},
      {{"zv", "--automation"}, "true", false},
      {{"zv"}, "1", false},
      {{"--automation"}, "1", false},  // the program path is not an argument
      {{"zv", "--automation=1"}, "1", false},
  };
  for (const auto& c : cases) {
    // Each case builds its own EnvVar in the loop body; std::nullopt stands for an unset variable,
    // which is printed as "(unset)".
    zv::test::EnvVar variable("ZELMORVIN_AUTOMATION", c.variable);
    EXPECT_EQ(zv::platform::automation_requested(c.args), c.expected)
        << testing::PrintToString(c.args) << " " << c.variable.value_or("(unset)");
  }
}

}  // namespace
