#pragma once
// The running backends a refusal names, each once, in the order found: "w1 (PID=12); PID=34".

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace zv::runtime {

class BackendNames {
 public:
  // A service recorded for workspace `id`.
  void add_recorded(const std::string& id, uint32_t pid) {
    add(pid, id + " (PID=" + std::to_string(pid) + ")");
  }
  // A backend process found by its argument list.
  void add_process(uint32_t pid) { add(pid, "PID=" + std::to_string(pid)); }

  bool empty() const { return pids_.empty(); }
  const std::string& text() const { return text_; }

 private:
  void add(uint32_t pid, const std::string& item) {
    if (std::find(pids_.begin(), pids_.end(), pid) != pids_.end()) return;
    pids_.push_back(pid);
    text_ += (text_.empty() ? "" : "; ") + item;
  }
  std::vector<uint32_t> pids_;
  std::string text_;
};

}  // namespace zv::runtime
