#include "data/backend_request.hpp"

#include <gtest/gtest.h>

#include "support/http_test_server.hpp"

namespace zv::data {
namespace {

// The backend's reply to an export or import is read under the client's limit: an endless one
// ends with an error naming it (and the work is not done a second time here).
TEST(BackendRequestTest, RepliesAreReadUnderALimit) {
  constexpr uint64_t kMiB = 1 << 20;
  for (const std::string path :
       {"/stream?endless=1&ascii=1&piece=1048576", "/declared?length=1099511627776"}) {
    test::HttpTestServer server;
    auto r = post_to_local_backend(static_cast<uint16_t>(server.port()), path, Json::object(), 300,
                                   "parse");
    ASSERT_TRUE(r.has_value()) << path;
    ASSERT_FALSE(*r) << path;
    EXPECT_EQ(r->error(), "parse: response body larger than the limit of 64 MiB");
    if (path.find("endless") != std::string::npos) {
      EXPECT_LT(server.endless_bytes_written(), (64 + 32) * kMiB);
    }
  }
}

}  // namespace
}  // namespace zv::data
