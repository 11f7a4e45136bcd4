/*
 * Tracks one view's drag as Outside, Entering (data asked for, "enter" not yet sent) or Inside,
 * plus a dropping flag. The first motion from Outside asks for data, and that data sends "enter";
 * motions while Inside send "over". A drop makes the next data send "drop" and go back to Outside,
 * and a leave that expires while dropping is ignored.
 */
#include "platform/drag_drop_tracker.hpp"

namespace zv::platform {
namespace {

Json position(int x, int y) {
  return {{"x", x}, {"y", y}};
}

}  // namespace

bool DragDropTracker::motion(int x, int y) {
  if (state_ == State::Inside) emit_({{"type", "over"}, {"position", position(x, y)}});
  if (state_ != State::Outside) return false;
  state_ = State::Entering;
  return true;
}

void DragDropTracker::leave_expired() {
  if (dropping_) return;
  if (state_ == State::Inside) emit_({{"type", "leave"}});
  state_ = State::Outside;
}

void DragDropTracker::drop() {
  dropping_ = true;
}

DragData DragDropTracker::data(const std::vector<std::string>& paths, int x, int y) {
  if (dropping_) {
    dropping_ = false;
    state_ = State::Outside;
    emit_({{"type", "drop"}, {"paths", paths}, {"position", position(x, y)}});
    return DragData::Dropped;
  }
  if (state_ != State::Entering) return DragData::Ignored;
  state_ = State::Inside;
  emit_({{"type", "enter"}, {"paths", paths}, {"position", position(x, y)}});
  return DragData::Entered;
}

}  // namespace zv::platform
