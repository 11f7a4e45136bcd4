#pragma once
// What commands may ask of the desktop (windows, tray). The desktop layer implements it; headless
// runs (tests, zv-invoke) have none, and the commands that need it answer that it is missing.

#include <string>

namespace zv::shell {

class DesktopHost {
 public:
  virtual ~DesktopHost() = default;
  // Window requests by label, from any thread; false when no window has that label.
  virtual bool show_window(const std::string& label) = 0;
  virtual bool hide_window(const std::string& label) = 0;
};

}  // namespace zv::shell
