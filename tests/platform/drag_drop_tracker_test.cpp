#include "platform/drag_drop_tracker.hpp"

#include <gtest/gtest.h>

namespace zv::test {
namespace {

using platform::DragData;

class DragDropTrackerTest : public ::testing::Test {
 protected:
  std::vector<Json> events;
  platform::DragDropTracker tracker{[this](const Json& e) { events.push_back(e); }};
};

TEST_F(DragDropTrackerTest, EnterWithPathsThenOverThenDrop) {
  const std::vector<std::string> paths = {"/home/u/报告 1.pdf", "/home/u/.hidden/a.png"};
  EXPECT_TRUE(tracker.motion(10, 20));  // the data is asked for; nothing goes out before it
  EXPECT_FALSE(tracker.motion(11, 21));
  EXPECT_EQ(tracker.data(paths, 12, 22), DragData::Entered);
  EXPECT_FALSE(tracker.motion(13, 23));
  EXPECT_FALSE(tracker.motion(14, 24));
  // GTK's leave before the drop is cancelled by the drop (the delay never expires).
  tracker.drop();
  EXPECT_EQ(tracker.data(paths, 15, 25), DragData::Dropped);
  tracker.leave_expired();

  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0],
            (Json{{"type", "enter"}, {"paths", paths}, {"position", {{"x", 12}, {"y", 22}}}}));
  EXPECT_EQ(events[1], (Json{{"type", "over"}, {"position", {{"x", 13}, {"y", 23}}}}));
  EXPECT_EQ(events[2]["type"], "over");
  EXPECT_EQ(events[3],
            (Json{{"type", "drop"}, {"paths", paths}, {"position", {{"x", 15}, {"y", 25}}}}));

  // The next drag starts afresh.
  EXPECT_TRUE(tracker.motion(1, 1));
}

TEST_F(DragDropTrackerTest, LeaveWithoutDropAndDataNobodyAskedFor) {
  EXPECT_EQ(tracker.data({"/x"}, 0, 0), DragData::Ignored);
  tracker.leave_expired();
  EXPECT_TRUE(events.empty());
  // Left before the data arrived: no enter went out, so no leave either.
  EXPECT_TRUE(tracker.motion(1, 1));
  tracker.leave_expired();
  EXPECT_EQ(tracker.data({"/x"}, 1, 1), DragData::Ignored);
  EXPECT_TRUE(events.empty());

  EXPECT_TRUE(tracker.motion(5, 5));
  EXPECT_EQ(tracker.data({"/x"}, 5, 5), DragData::Entered);
  tracker.leave_expired();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1], (Json{{"type", "leave"}}));
  tracker.leave_expired();
  EXPECT_EQ(events.size(), 2u);
  // A drop before the data of the enter came: the first data to arrive is the drop's.
  EXPECT_TRUE(tracker.motion(7, 7));
  tracker.drop();
  EXPECT_EQ(tracker.data({"/y"}, 7, 7), DragData::Dropped);
  EXPECT_EQ(tracker.data({"/y"}, 7, 7), DragData::Ignored);
  EXPECT_EQ(events.back()["type"], "drop");
}

}  // namespace
}  // namespace zv::test
