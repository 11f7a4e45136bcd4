#pragma once
// Progress of a pip installation as the page sees it: stage events and output chunks.

#include <cstdint>
#include <optional>
#include <string>

#include "core/events.hpp"
#include "core/json.hpp"

namespace zv::runtime {

inline constexpr const char* kPipInstallEvent = "pip_install_event";

struct PipInstallEvent {
  std::string kind;  // "stage" or "line"
  std::optional<std::string> stage;
  std::optional<uint8_t> percent;
  std::optional<std::string> text;
};

// All four keys, null where they do not apply.
Json to_json(const PipInstallEvent& event);

// Sends the events of one installation; without a sink nothing is sent.
class PipEventEmitter {
 public:
  explicit PipEventEmitter(EventSink* sink) : sink_(sink) {}
  void stage(const std::string& label, uint8_t percent) const;
  void line(const std::string& text) const;

 private:
  EventSink* sink_;
};

}  // namespace zv::runtime
