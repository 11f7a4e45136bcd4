// Every place that shows or shares text from a child or a file, a row each, is handed every shape
// a secret takes (support/secret_shapes.hpp) the way it reaches that place, and shows none of
// them: what the page is shown (pip's output, the message of a backend that exited at once, the
// service log, a failed bridge run, a failed version check, an interpreter's version text), what
// is shared (the diagnostic bundle, a log export) and what the program's own logs keep.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "archive/zip_tools.hpp"
#include "bridge/python_module_runner.hpp"
#include "data/app_log.hpp"
#include "data/frontend_log.hpp"
#include "data/log_export.hpp"
#include "data/onboarding_log.hpp"
#include "runtime/installed_version.hpp"
#include "runtime/pip_stream.hpp"
#include "runtime/python_detect.hpp"
#include "runtime/service_log.hpp"
#include "runtime/service_start.hpp"
#include "support/fake_backend.hpp"
#include "support/free_port.hpp"
#include "support/invoke.hpp"
#include "support/secret_shapes.hpp"
#include "support/shipped_server.hpp"
#include "support/wait_until.hpp"

namespace zv::runtime {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kLastLine = "visible line";

class ShownTextsTest : public test::ShippedServerTest {
 protected:
  void SetUp() override {
    test::ShippedServerTest::SetUp();
    for (size_t i = 0; i < test::secret_shapes().size(); ++i) {
      text_ += "line " + test::fill_shape(test::secret_shapes()[i], i) + "\n";
    }
    text_ += std::string(kLastLine) + "\n";
    text_file_ = base_ / "text";
    write_file(text_file_, text_);
    workspace_ = root_ / "workspaces" / "ws";
    test::write_workspace_port(workspace_, port_.port());
  }

  // A program that prints the text on both its streams and fails.
  void install_printer(const fs::path& where) {
    write_file(where, "#!/bin/sh\ncat '" + text_file_.string() + "'\ncat '" + text_file_.string() +
                          "' >&2\nexit 3\n");
    ::chmod(where.c_str(), 0755);
  }
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    for (size_t at = 0; at < text_.size();) {
      const size_t end = text_.find('\n', at);
      out.push_back(text_.substr(at, end - at));
      at = end + 1;
    }
    return out;
  }

  std::string text_;
  fs::path text_file_;
  fs::path workspace_;
  test::HeldPort port_;
};

TEST_F(ShownTextsTest, NoPlaceShowsASecret) {
  const std::string venv = (root_ / "venv").string();
  const fs::path python = root_ / "venv" / "bin" / "python";
  struct Place {
    const char* name;
    std::function<std::string()> shown;
  };
  const Place places[] = {
      {"pip's output, streamed and logged",
       [&] {
         std::string log;
         std::string page;
         SpawnOptions command;
         command.argv = {
             "/bin/sh", "-c",
             "cat '" + text_file_.string() + "'; cat '" + text_file_.string() + "' >&2"};
         auto ran = run_streaming(command, "pip install", log,
                                  [&](const std::string& piece) { page += piece; });
         EXPECT_TRUE(ran) << ran.error();
         return page + log;
       }},
      {"the message of a backend that exited at once",
       [&] {
         install_printer(server_ / "zelmorvin-server");
         port_.release();
         auto started = zelmorvin_service_start(venv, "ws", test::wait_until_exited);
         EXPECT_FALSE(started);
         return started ? std::string() : started.error();
       }},
      {"the service log",
       [&] {
         write_file(workspace_ / "logs" / "zelmorvin-serve.log", text_);
         auto log = zelmorvin_service_log("ws", std::nullopt);
         EXPECT_TRUE(log) << log.error();
         return log ? log->content : std::string();
       }},
      {"a bridge run that failed",
       [&] {
         install_printer(python);
         auto ran = bridge::run_python_module_json(venv, "zelmorvin.velsario.bridge", {});
         EXPECT_FALSE(ran);
         return ran ? std::string() : ran.error();
       }},
      {"a version check that failed",
       [&] {
         install_printer(python);
         auto version = zelmorvin_version(venv);
         EXPECT_FALSE(version);
         return version ? std::string() : version.error();
       }},
      {"an interpreter's version text",
       [&] {
         install_printer(python);
         std::string shown;
         for (const PythonCandidate& c : detect_python()) shown += c.version_text;
         return shown;
       }},
      {"the diagnostic bundle",
       [&] {
         write_file(workspace_ / "logs" / "zelmorvin-serve.log", text_);
         write_file(workspace_ / "data" / "llm_debug" / "call.json", text_);
         const fs::path dest = base_ / "bundle.zip";
         auto r = test::invoke("export_diagnostic_bundle",
                               {{"workspaceId", "ws"}, {"destPath", dest.string()}});
         EXPECT_TRUE(r) << r.error();
         std::string shown;
         const Json listing = test::list_zip(dest);
         for (const auto& [name, entry] : listing.items()) {
           shown += entry["data"].get<std::string>();
         }
         return shown;
       }},
      {"a log export",
       [&] {
         auto path = data::save_log_export("export.log", text_);
         EXPECT_TRUE(path) << path.error();
         return path ? read_file(*path) : std::string();
       }},
      {"the front end's log",
       [&] {
         EXPECT_TRUE(data::append_frontend_log(lines()));
         return read_file(root_ / "logs" / "frontend.log");
       }},
      {"an onboarding log",
       [&] {
         auto path = data::start_onboarding_log("2025-01-01");
         EXPECT_TRUE(path) << path.error();
         if (!path) return std::string();
         EXPECT_TRUE(data::append_onboarding_log_lines(*path, lines()));
         return read_file(*path);
       }},
      {"the start-up log",
       [&] {
         data::log_to_file(text_);
         return read_file(root_ / "logs" / "autostart.log");
       }},
  };
  for (const Place& place : places) {
    SCOPED_TRACE(place.name);
    const std::string shown = place.shown();
    EXPECT_EQ(test::shown_secret(shown), "");
    EXPECT_NE(shown.find(kLastLine), std::string::npos) << "lost the text";
  }
}

}  // namespace
}  // namespace zv::runtime
