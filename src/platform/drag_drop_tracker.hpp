#pragma once
// The page's drag-and-drop events of one web view ({type: enter|over|leave|drop, paths?,
// position?}) from the window system's drag signals. GTK reports a leave right before every
// drop, so a leave counts only when no drop follows it within a short delay, and the paths of
// "enter" and "drop" come with the data that is asked for first.

#include <functional>
#include <string>
#include <vector>

#include "core/json.hpp"

namespace zv::platform {

enum class DragData { Ignored, Entered, Dropped };

class DragDropTracker {
 public:
  explicit DragDropTracker(std::function<void(const Json&)> emit) : emit_(std::move(emit)) {}

  // Files moved over the view; true when their data must be asked for (the drag just entered).
  bool motion(int x, int y);
  // The pointer left the view and no drop followed within the delay.
  void leave_expired();
  // The files were dropped; their data must be asked for.
  void drop();
  // The data asked for arrived: "enter" or "drop" goes out; Ignored when no drag of ours waited
  // for it.
  DragData data(const std::vector<std::string>& paths, int x, int y);

 private:
  std::function<void(const Json&)> emit_;
  enum class State { Outside, Entering, Inside } state_ = State::Outside;
  bool dropping_ = false;
};

}  // namespace zv::platform
