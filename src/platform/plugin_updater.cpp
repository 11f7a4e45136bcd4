// The self-update plug-in: check, download (verified), install, on the blocking pool; download
// progress goes to the page's channel.
#include "core/executor.hpp"
#include "platform/plugin_handlers.hpp"
#include "shell/args.hpp"
#include "shell/program_replace.hpp"

namespace zv::platform {
namespace {

// Progress messages are grouped so a large download does not flood the page.
constexpr uint64_t kProgressStep = 256 * 1024;

// Turns download callbacks into "Started", "Progress" and "Finished" channel messages; chunk sizes
// are summed and sent once they reach 256 KiB, so chunks of 100 KiB send one "Progress" of 300 KiB
// at the third chunk and start again from zero.
class ChannelProgress {
 public:
  ChannelProgress(EventSink* page, uint32_t channel) : page_(page), channel_(channel) {}

  shell::DownloadProgress callbacks() {
    shell::DownloadProgress progress;
    // The callbacks capture this, so the object must outlive the download that calls them.
    progress.started = [this](std::optional<uint64_t> length) {
      send({{"event", "Started"},
            {"data", {{"contentLength", length ? Json(*length) : Json(nullptr)}}}});
    };
    progress.chunk = [this](uint64_t length) {
      pending_ += length;
      if (pending_ >= kProgressStep) flush();
    };
    progress.finished = [this] {
      // Flushes the remainder below the step first, so the reported chunk lengths add up to
      // everything the download reported.
      flush();
      send({{"event", "Finished"}});
    };
    return progress;
  }

 private:
  void flush() {
    if (pending_ == 0) return;
    send({{"event", "Progress"}, {"data", {{"chunkLength", pending_}}}});
    pending_ = 0;
  }
  void send(const Json& message) {
    // Without a page nothing is sent; send_channel's answer is ignored, so a page that is gone
    // does not stop the download.
    if (page_) page_->send_channel(channel_, message);
  }

  EventSink* page_;
  uint32_t channel_;
  uint64_t pending_ = 0;
};

// Marks the updater busy for one download or install.
class BusyGuard {
 public:
  explicit BusyGuard(UpdaterState& state) : state_(state) {}
  // Tests and sets busy under the updater's mutex, so two downloads or installs cannot overlap;
  // only a guard that acquired clears the flag when destroyed.
  Status acquire() {
    std::lock_guard lock(state_.mutex);
    if (state_.busy) return fail("an update is already being downloaded or installed");
    state_.busy = acquired_ = true;
    return {};
  }
  ~BusyGuard() {
    if (!acquired_) return;
    std::lock_guard lock(state_.mutex);
    state_.busy = false;
  }

 private:
  UpdaterState& state_;
  bool acquired_ = false;
};

// A new check replaces the offered release and drops any downloaded package; when there is no
// update the answer is null.
Result<Json> check(UpdaterState& state) {
  ZV_TRY(release, shell::check_for_update(state.settings));
  std::lock_guard lock(state.mutex);
  state.release = release;
  state.package.reset();
  if (!release) return Json(nullptr);
  return shell::update_metadata_json(*release, state.settings.current_version);
}

Status download(UpdaterState& state, ChannelProgress& progress) {
  // The program file must be replaceable before anything is downloaded.
  ZV_CHECK(shell::check_program_replaceable(state.settings.program));
  std::optional<shell::UpdateRelease> release;
  {
    // The release is copied under the lock and the download runs without it, so the lock is not
    // held during the transfer.
    std::lock_guard lock(state.mutex);
    release = state.release;
  }
  if (!release) return fail("there is no update to download: check for updates first");
  ZV_TRY(package, shell::download_update(state.settings, *release, progress.callbacks()));
  std::lock_guard lock(state.mutex);
  state.package = std::move(package);
  return {};
}

Status install(UpdaterState& state) {
  std::optional<std::string> package;
  {
    std::lock_guard lock(state.mutex);
    package = std::move(state.package);
    state.package.reset();
  }
  if (!package) return fail("there is no downloaded update to install");
  return shell::replace_program(state.settings.program, *package);
}

}  // namespace

void updater_plugin(PluginEnv& env, PluginRequest& request) {
  const std::string cmd = request.cmd;
  std::optional<uint32_t> channel;
  if (cmd == "download" || cmd == "download_and_install") {
    auto id = shell::arg_channel(request.args, "onEvent");
    if (!id) return request.reply(std::move(id).take_error());
    channel = *id;
  } else if (cmd != "check" && cmd != "install") {
    return request.reply(plugin_unavailable(request));
  }
  // Every command runs on the blocking pool; the task holds the updater state and the calling page
  // by shared pointer, so both stay alive after the handler returns.
  blocking_pool().submit(
      [state = env.updater, cmd, channel, page = request.caller.page, reply = request.reply] {
        // check takes no busy guard; the other commands do, and a failed step skips the later
        // ones: download never installs and install never downloads.
        if (cmd == "check") return reply(check(*state));
        BusyGuard busy(*state);
        Status done = busy.acquire();
        // install read no channel, so 0 is passed, but install itself never reports progress.
        ChannelProgress progress(page.get(), channel.value_or(0));
        if (done && cmd != "install") done = download(*state, progress);
        if (done && cmd != "download") done = install(*state);
        reply(done ? Result<Json>(Json(nullptr)) : Result<Json>(std::move(done).take_error()));
      });
}

}  // namespace zv::platform
