/*
 * Checks that log_to_file appends each message to logs/autostart.log as one record that starts
 * with a bracketed number, and that a file sitting where the logs folder belongs makes the call do
 * nothing.
 */
#include "data/app_log.hpp"

#include <gtest/gtest.h>

#include <regex>

#include "support/temp_env.hpp"

namespace zv::data {
namespace {

class AppLogTest : public test::TempEnvTest {};

TEST_F(AppLogTest, AppendsTimestampedRecords) {
  log_to_file("first");
  log_to_file("two\nlines");
  std::string text = read_file(root_ / "logs/autostart.log");
  // The pattern allows only digits inside the brackets, and it shows that a newline inside a
  // message is written as it is.
  EXPECT_TRUE(std::regex_match(text, std::regex(R"(\[\d+\] first\n\[\d+\] two\nlines\n)"))) << text;
}

TEST_F(AppLogTest, UnwritableLogsFolderIsIgnored) {
  write_file(root_ / "logs", "a file where the folder should be");
  log_to_file("lost");  // must not throw or fail
  EXPECT_EQ(read_file(root_ / "logs"), "a file where the folder should be");
}

}  // namespace
}  // namespace zv::data
