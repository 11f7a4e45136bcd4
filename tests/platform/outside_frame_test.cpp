#include "platform/outside_frame.hpp"

#include <gtest/gtest.h>

namespace zv::platform {
namespace {

struct Admitted {
  const char* query;
  const char* frame_src;  // the one origin the document's policy admits
  const char* iframe;     // the frame as the document holds it
};

TEST(OutsideFrame, ThePolicyAdmitsExactlyTheOriginOfTheAddress) {
  const Admitted cases[] = {
      {"src=http%3A%2F%2F127.0.0.1%3A18931%2Fuser-docs%2F&title=Docs", "http://127.0.0.1:18931",
       "<iframe src=\"http://127.0.0.1:18931/user-docs/\" title=\"Docs\">"},
      {"src=https%3A%2F%2FDocs.Example.org%2Fuser-docs%2F", "https://docs.example.org",
       "<iframe src=\"https://Docs.Example.org/user-docs/\" title=\"\">"},
      {"title=a%22b%3Cc&src=http%3A%2F%2Flocalhost%3A9%2Fx%3Fa%3D1%26b%3D%22", "http://localhost:9",
       "<iframe src=\"http://localhost:9/x?a=1&amp;b=&quot;\" title=\"a&quot;b&lt;c\">"},
  };
  for (const auto& c : cases) {
    auto doc = outside_frame_document(c.query);
    ASSERT_TRUE(doc) << c.query << ": " << doc.error();
    EXPECT_EQ(doc->csp, std::string("default-src 'none'; style-src 'unsafe-inline'; frame-src ") +
                            c.frame_src)
        << c.query;
    EXPECT_NE(doc->html.find(c.iframe), std::string::npos) << doc->html;
    EXPECT_EQ(doc->html.find("<script"), std::string::npos) << doc->html;
  }
}

TEST(OutsideFrame, AnAddressThatIsNoPlainHttpOriginIsRefused) {
  for (const char* query : {
           "",                                                     // no address
           "title=x",                                              // no address
           "src=",                                                 // empty
           "src=%2Fuser-docs%2F",                                  // relative
           "src=javascript%3Aalert(1)",                            // a script
           "src=file%3A%2F%2F%2Fetc%2Fpasswd",                     // a local file
           "src=ftp%3A%2F%2Fexample.org%2F",                       // another scheme
           "src=app%3A%2F%2Flocalhost%2Findex.html",               // our own pages
           "src=data%3Atext%2Fhtml%2C%3Cb%3Ex",                    // inline content
           "src=http%3A%2F%2Fuser%3Apw%40example.org%2F",          // user information
           "src=http%3A%2F%2F%5B%3A%3A1%5D%3A18900%2F",            // a host a source cannot name
           "src=http%3A%2F%2Fexa%2520mple.org%2F",                 // an encoded host
           "src=http%3A%2F%2Fexample.org%20frame-src%20*%2F",      // a policy in the host
           "src=http%3A%2F%2Fexample.org%3B%20script-src%20*%2F",  // another directive
       }) {
    auto doc = outside_frame_document(query);
    EXPECT_FALSE(doc) << query << " gave the policy " << (doc ? doc->csp : "");
  }
}

}  // namespace
}  // namespace zv::platform
