// A workspace's `.env` is read as its service reads it: each case of the table holds the values
// the service's reader produced for its text.
#include "data/masking/dotenv_reader.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "core/json.hpp"

namespace zv::data {
namespace {

TEST(DotenvReaderTest, ReadsAsTheServicesReader) {
  const std::string path = std::string(ZV_SOURCE_DIR) + "/tests/fixtures/dotenv_cases.json";
  std::ifstream file(path);
  ASSERT_TRUE(file) << path;
  const Json table = Json::parse(file);
  for (const auto& [name, value] : table["environment"].items()) {
    ::setenv(name.c_str(), value.get<std::string>().c_str(), 1);
  }
  ASSERT_GT(table["cases"].size(), 20u);
  for (const Json& entry : table["cases"]) {
    SCOPED_TRACE(entry["name"].get<std::string>());
    // The reader's last value of a key is the one it keeps.
    std::map<std::string, std::optional<std::string>> read;
    std::vector<std::string> order;
    for (const DotenvEntry& found : read_dotenv(entry["text"].get<std::string>())) {
      if (!read.contains(found.key)) order.push_back(found.key);
      read[found.key] = found.value;
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> got;
    for (const std::string& key : order) got.emplace_back(key, read[key]);
    std::vector<std::pair<std::string, std::optional<std::string>>> expected;
    for (const Json& pair : entry["entries"]) {
      expected.emplace_back(
          pair[0].get<std::string>(),
          pair[1].is_null() ? std::nullopt : std::optional(pair[1].get<std::string>()));
    }
    EXPECT_EQ(got, expected);
  }
  for (const auto& [name, value] : table["environment"].items()) ::unsetenv(name.c_str());
}

}  // namespace
}  // namespace zv::data
