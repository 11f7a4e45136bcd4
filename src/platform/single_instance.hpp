#pragma once
// One running instance per user: the first launch holds a lock and listens on a Unix socket in
// the user's runtime folder; a later launch asks it to show its main window and ends.

#include <filesystem>
#include <functional>
#include <memory>

namespace zv::platform {

class SingleInstance {
 public:
  enum class Role { First, Second };

  // Takes the lock, or, when another instance holds it, asks that one to show itself.
  // `on_second_launch` runs on the listener thread for every later launch.
  static std::unique_ptr<SingleInstance> acquire(std::function<void()> on_second_launch,
                                                 Role& role);
  ~SingleInstance();

  // `$XDG_RUNTIME_DIR/zelmorvin-velsario`, else a private folder under /tmp.
  static std::filesystem::path instance_dir();

  struct State;

 private:
  explicit SingleInstance(std::shared_ptr<State> state);
  std::shared_ptr<State> state_;
};

}  // namespace zv::platform
