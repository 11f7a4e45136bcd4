#pragma once
// What commands may ask of the desktop (windows, tray). The desktop layer implements it; headless
// runs (tests, zv-invoke) have none, and the commands that need it answer that it is missing.

#include <string>

namespace zv::shell {

class DesktopHost {
 public:
  virtual ~DesktopHost() = default;
};

}  // namespace zv::shell
