// What the data root's limits and lists cost: the refusal of a backup export and of a data-root
// move past the walk's 1,000,000-entry budget, the move's other refusals with that tree in
// place (a root named by ZELMORVIN_ROOT, a backend running, long work running, writers holding
// the root), a .env edit of n and 4n keys, the listing of n and 4n workspaces, and the parse of
// JSON objects of n and 4n keys (alone, in a list of objects, and nested as deep as allowed).
// Each case runs in a child process of its own, so its peak memory is its own. Built and run by
// bench/data_limits.py.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/json.hpp"
#include "data/env_editor.hpp"
#include "data/root_lease.hpp"
#include "data/root_move/root_move.hpp"
#include "data/workspace_backup.hpp"
#include "data/workspaces.hpp"
#include "runtime/process_control.hpp"

namespace fs = std::filesystem;

namespace {

struct Figures {
  double seconds = 0;
  double peak_mb = 0;
  bool ok = false;
};

// Runs `work` in a child; its wall time, peak resident memory and whether it answered as
// expected.
Figures in_child(const std::function<bool()>& work) {
  auto begin = std::chrono::steady_clock::now();
  pid_t pid = ::fork();
  if (pid == 0) ::_exit(work() ? 0 : 1);
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  std::chrono::duration<double> took = std::chrono::steady_clock::now() - begin;
  return {took.count(), usage.ru_maxrss / 1024.0, WIFEXITED(status) && WEXITSTATUS(status) == 0};
}

// `count` empty names in `dir`, hard links of a few files (below the file system's link
// limit): cheap to make, one entry each.
void many_entries(const fs::path& dir, size_t count) {
  constexpr size_t kLinksPerFile = 60000;
  fs::create_directories(dir);
  for (size_t i = 0; i < count; ++i) {
    fs::path name = dir / ("f" + std::to_string(i));
    if (i % kLinksPerFile == 0) {
      ::close(::open(name.c_str(), O_WRONLY | O_CREAT, 0644));
    } else {
      ::link((dir / ("f" + std::to_string(i - i % kLinksPerFile))).c_str(), name.c_str());
    }
  }
}

void print_row(const char* what, size_t n, const Figures& f) {
  std::printf("%-44s %9zu %9.2f s %9.1f MB %10.2f us/item %s\n", what, n, f.seconds, f.peak_mb,
              f.seconds * 1e6 / static_cast<double>(n), f.ok ? "" : "(unexpected answer)");
  std::fflush(stdout);
}

// A lease held by a thread of its own (a lease counts per thread, and a forked child keeps
// only the forking thread) until this value goes.
class HeldLease {
 public:
  explicit HeldLease(std::function<zv::Result<zv::data::RootLease>()> take)
      : thread_([this, take] {
          auto lease = take();
          std::unique_lock lock(mutex_);
          held_ = true;
          changed_.notify_all();
          changed_.wait(lock, [this] { return done_; });
        }) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return held_; });
  }
  ~HeldLease() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false;
  bool done_ = false;
  std::thread thread_;
};

// A process with a backend's command line running in `workspace`: python3 running a module
// `zelmorvin.main` that only sleeps.
pid_t start_fake_backend(const fs::path& base, const fs::path& workspace) {
  fs::create_directories(base / "py/zelmorvin");
  std::ofstream(base / "py/zelmorvin/__init__.py");
  std::ofstream(base / "py/zelmorvin/main.py") << "import time\ntime.sleep(3600)\n";
  pid_t pid = ::fork();
  if (pid == 0) {
    ::setenv("PYTHONPATH", (base / "py").c_str(), 1);
    if (::chdir(workspace.c_str()) != 0) ::_exit(127);
    ::execlp("python3", "python3", "-m", "zelmorvin.main", "serve", nullptr);
    ::_exit(127);
  }
  // Running once its command line is the backend's.
  for (;;) {
    std::ifstream cmdline("/proc/" + std::to_string(pid) + "/cmdline");
    std::string text((std::istreambuf_iterator<char>(cmdline)), {});
    if (text.find("zelmorvin.main") != std::string::npos) return pid;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

bool refused_with(const fs::path& target, const std::string& start,
                  const zv::data::RootInUseCheck& in_use = {}) {
  auto r = zv::data::set_custom_root_dir(target.string(), true, in_use);
  return !r && r.error().starts_with(start) && !fs::exists(target);
}

void print_ratio(const char* what, const Figures& n, const Figures& four_n) {
  std::printf("%-44s time x%.2f, memory x%.2f for 4x the items (linear: x4)\n", what,
              four_n.seconds / n.seconds, four_n.peak_mb / n.peak_mb);
}

}  // namespace

int main(int argc, char** argv) {
  const size_t entries = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1'000'001;
  const size_t keys = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 50'000;
  const size_t spaces = argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 5'000;
  const size_t json_keys = argc > 4 ? std::strtoul(argv[4], nullptr, 10) : 200'000;
  char tmpl[] = "/tmp/zv-bench-limits-XXXXXX";
  const fs::path base = ::mkdtemp(tmpl);
  const fs::path root = base / "root";
  ::setenv("HOME", (base / "home").c_str(), 1);
  ::setenv("ZELMORVIN_ROOT", root.c_str(), 1);
  fs::create_directories(base / "home");
  std::printf("%-44s %9s %11s %12s %17s\n", "case", "items", "time", "peak memory", "per item");

  // Past the budget: one folder of the workspace's kept tree holds one entry too many.
  const fs::path ws = root / "workspaces" / "w1";
  many_entries(ws / "skills" / "many", entries);
  print_row("backup export refused past the budget", entries, in_child([&] {
              auto r = zv::data::export_workspace_backup_native("w1", ws, base / "out", {});
              return !r && r.error().starts_with("too many files");
            }));
  // The move's refusals, the tree in place: one that comes before the walk costs nothing of it.
  const fs::path moved = base / "moved";
  print_row("move refused: root named by ZELMORVIN_ROOT", entries, in_child([&] {
              return refused_with(moved, "当前数据目录 " + root.string() + " 由环境变量");
            }));
  // From here the root is the home's default one, as a move needs.
  ::unsetenv("ZELMORVIN_ROOT");
  const fs::path home_root = base / "home" / ".zelmorvin";
  fs::create_directories(home_root / "workspaces" / "w1");
  fs::create_directories(home_root / "venv");
  fs::rename(ws / "skills" / "many", home_root / "venv" / "many");
  fs::remove_all(root);
  print_row("move refused: venv past the budget", entries,
            in_child([&] { return refused_with(moved, "关键目录 venv 复制失败"); }));
  fs::rename(home_root / "venv" / "many", home_root / "workspaces" / "w1" / "many");
  print_row("move refused: workspaces past the budget", entries,
            in_child([&] { return refused_with(moved, "关键目录 workspaces 复制失败"); }));
  {
    pid_t backend = start_fake_backend(base, home_root / "workspaces" / "w1");
    print_row("move refused: backend running", entries, in_child([&] {
                return refused_with(moved, "后台服务仍在使用当前数据目录",
                                    zv::runtime::refuse_while_backend_runs);
              }));
    ::kill(backend, SIGKILL);
    ::waitpid(backend, nullptr, 0);
  }
  {
    HeldLease pip([] { return zv::data::RootLease::for_long_work(zv::data::LongWork::Pip); });
    print_row("move refused: pip running", entries,
              in_child([&] { return refused_with(moved, "正在运行 pip"); }));
  }
  {
    // Refused once its short wait for the writers is over.
    HeldLease writer([] { return zv::data::RootLease::for_writer(); });
    print_row("move refused: a writer holds the root", entries,
              in_child([&] { return refused_with(moved, "数据目录正在被其他操作使用"); }));
  }
  fs::remove_all(home_root);
  ::setenv("ZELMORVIN_ROOT", root.c_str(), 1);

  // A .env edit setting n and 4n new keys, from the page's message text on.
  Figures edits[2];
  for (int i = 0; i < 2; ++i) {
    size_t n = keys << (2 * i);
    std::string message = R"({"workspaceId":"w1","entries":[)";
    for (size_t k = 0; k < n; ++k) {
      message +=
          (k ? "," : "") + std::string(R"({"key":"KEY_)") + std::to_string(k) + R"(","value":"v"})";
    }
    message += "]}";
    fs::remove_all(root);
    edits[i] = in_child([&] {
      auto parsed = zv::parse_json(message);
      if (!parsed) return false;
      std::vector<zv::data::EnvEntry> entries_to_set;
      for (const auto& e : (*parsed)["entries"]) entries_to_set.push_back({e["key"], e["value"]});
      return zv::data::workspace_update_env("w1", entries_to_set).ok();
    });
    print_row(".env edit (message parse and edit)", n, edits[i]);
  }
  print_ratio(".env edit", edits[0], edits[1]);

  // Listing n and 4n workspaces, each with its scaffold in place (a second listing).
  Figures lists[2];
  for (int i = 0; i < 2; ++i) {
    size_t n = spaces << (2 * i);
    fs::remove_all(root);
    fs::create_directories(root);
    std::string state = "{\n  \"configVersion\": 1,\n  \"workspaces\": [";
    for (size_t w = 0; w < n; ++w) {
      state += (w ? ",\n" : "\n") + std::string("    {\"id\": \"w") + std::to_string(w) +
               "\", \"name\": \"W\"}";
    }
    state += "\n  ]\n}";
    FILE* f = std::fopen((root / "state.json").c_str(), "w");
    std::fwrite(state.data(), 1, state.size(), f);
    std::fclose(f);
    auto listed = [n] {
      auto r = zv::data::list_workspaces();
      return r && r->size() == n;
    };
    print_row("workspace list, making every scaffold", n, in_child(listed));
    lists[i] = in_child(listed);
    print_row("workspace list, scaffolds in place", n, lists[i]);
  }
  print_ratio("workspace list", lists[0], lists[1]);

  // JSON documents of n and 4n keys: one object, one checked for repeated keys, a list of
  // small objects, and objects of 400 keys nested 500 levels deep (the limit is 512).
  struct JsonShape {
    const char* what;
    std::string (*text)(size_t n);
    zv::JsonLimits limits;
  };
  const JsonShape shapes[] = {
      {"JSON object parse",
       [](size_t n) {
         std::string t = "{";
         for (size_t i = 0; i < n; ++i) t += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":1";
         return t + "}";
       },
       {}},
      {"JSON object parse, repeated keys refused",
       [](size_t n) {
         std::string t = "{";
         for (size_t i = 0; i < n; ++i) t += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":1";
         return t + "}";
       },
       {.unique_keys = true}},
      {"JSON list of objects parse",
       [](size_t n) {
         std::string t = "[";
         for (size_t i = 0; i < n; ++i)
           t += (i ? "," : "") + std::string(R"({"key":"K","value":"v"})");
         return t + "]";
       },
       {}},
      {"JSON nested objects parse",
       [](size_t n) {
         const size_t per_level = n / 500;
         std::string t;
         for (size_t level = 0; level < 500; ++level) {
           t += "{";
           for (size_t i = 0; i < per_level; ++i) t += "\"k" + std::to_string(i) + "\":1,";
           t += "\"next\":";
         }
         return t + "0" + std::string(500, '}');
       },
       {.unique_keys = true}},
  };
  for (const auto& shape : shapes) {
    Figures parses[2];
    for (int i = 0; i < 2; ++i) {
      const size_t n = json_keys << (2 * i);
      const std::string text = shape.text(n);
      parses[i] = in_child([&] { return zv::parse_json(text, shape.limits).ok(); });
      print_row(shape.what, n, parses[i]);
    }
    print_ratio(shape.what, parses[0], parses[1]);
  }
  fs::remove_all(base);
  return 0;
}
