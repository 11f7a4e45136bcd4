// zv-invoke NAME ['JSON']: runs one command through the real dispatcher. The JSON result goes to
// standard output (exit 0), the error text to standard error (exit 1); events and channel
// messages are printed to standard error as they arrive.
#include <iostream>
#include <mutex>

#include "core/events.hpp"
#include "core/executor.hpp"
#include "shell/dispatcher.hpp"

namespace {

class PrintingSink : public zv::EventSink {
 public:
  void emit(const std::string& event, const zv::Json& payload) override {
    std::lock_guard lock(mutex_);
    std::cerr << "event " << event << " " << payload.dump() << std::endl;
  }
  bool send_channel(uint32_t id, const zv::Json& message) override {
    std::lock_guard lock(mutex_);
    // One write per message: streams send thousands.
    std::cerr << ("channel " + std::to_string(id) + " " + message.dump() + "\n") << std::flush;
    return true;
  }

 private:
  std::mutex mutex_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::cerr << "usage: zv-invoke NAME ['JSON']\n";
    return 2;
  }
  zv::Json payload = zv::Json::object();
  if (argc == 3) {
    auto parsed = zv::parse_json(argv[2]);
    if (!parsed) {
      std::cerr << "invalid JSON payload: " << parsed.error() << "\n";
      return 2;
    }
    payload = std::move(parsed).value();
  }
  auto sink = std::make_shared<PrintingSink>();
  zv::shell::Context ctx;
  ctx.events = sink;
  ctx.window_label = "main";
  auto result = zv::shell::dispatch_and_wait(argv[1], {payload, false}, ctx);
  if (!result) {
    std::cerr << result.error() << std::endl;
    return 1;
  }
  // Streamed, not dumped into a string first: the tool holds a large answer once, so a test
  // can measure what the command itself keeps in memory.
  std::cout << *result << std::endl;
  // Streams the command started (channel messages) end before the sink goes away.
  zv::wait_for_detached();
  return 0;
}
