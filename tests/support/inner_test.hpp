#pragma once
// The inner half of a test that runs in a namespace of its own: the outer test starts this test
// program again inside the namespace, naming the inner test, and checks that it passed. The inner
// test exists only where `condition` holds, so outside it is neither listed nor reported as
// skipped.

#include <gtest/gtest.h>

#define ZV_INNER_TEST_WHEN(fixture, name, condition)                                      \
  class fixture##_##name##_Inner : public fixture {                                       \
   public:                                                                                \
    void TestBody() override;                                                             \
  };                                                                                      \
  [[maybe_unused]] const bool fixture##_##name##_registered =                             \
      (condition) &&                                                                      \
      ::testing::RegisterTest(#fixture, #name, nullptr, nullptr, __FILE__, __LINE__,      \
                              []() -> fixture* { return new fixture##_##name##_Inner; }); \
  void fixture##_##name##_Inner::TestBody()
