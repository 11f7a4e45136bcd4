/*
 * Turns pip installation progress into JSON events that are sent through an optional sink under a
 * single event name. Stage events and line events each fill only their own fields and leave the
 * others null.
 */
#include "runtime/pip_event.hpp"

namespace zv::runtime {

namespace {
template <class T>
Json or_null(const std::optional<T>& v) {
  // An empty optional becomes JSON null, so the key is still written.
  return v ? Json(*v) : Json(nullptr);
}
}  // namespace

Json to_json(const PipInstallEvent& event) {
  return Json{{"kind", event.kind},
              {"stage", or_null(event.stage)},
              {"percent", or_null(event.percent)},
              {"text", or_null(event.text)}};
}

void PipEventEmitter::stage(const std::string& label, uint8_t percent) const {
  // Without a sink the call does nothing.
  if (sink_) sink_->emit(kPipInstallEvent, to_json(PipInstallEvent{"stage", label, percent, {}}));
}

void PipEventEmitter::line(const std::string& text) const {
  if (sink_) sink_->emit(kPipInstallEvent, to_json(PipInstallEvent{"line", {}, {}, text}));
}

}  // namespace zv::runtime
