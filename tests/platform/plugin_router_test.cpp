/*
 * Drives PluginRouter with an AppContext built from the fixture assets, a FakePluginHost and a
 * RecordingSink standing in for the calling page. Each call splits a "plugin:x|y" name and routes
 * it as if from a given window label, marked as coming from an own page or not, then waits for the
 * answer. The tests cover the permission table, the refusal texts, and commands for app, event,
 * window, webview, dialog, fs, autostart and process, by checking what reached the host or the
 * page. The write permission comes only from a path returned by a save dialog. window_page_url
 * reduces window addresses to pages of the application.
 */
#include "platform/plugin_router.hpp"

#include <gtest/gtest.h>

#include "fake_plugin_host.hpp"
#include "platform/window_page_url.hpp"
#include "plugin_call.hpp"
#include "support/invoke.hpp"
#include "support/temp_env.hpp"

namespace zv::platform {
const AssetTable& fixture_assets();
}  // namespace zv::platform

namespace zv::test {
namespace {

using platform::check_plugin_grant;

// Members are built in declaration order, so router comes last, after the context and host it is
// given. Each test gets fresh instances of all of them.
class PluginRouterTest : public TempEnvTest {
 protected:
  Result<Json> call(const std::string& name, Json payload = Json::object(),
                    const std::string& label = "main", bool local_page = true) {
    // Passing &page makes the RecordingSink the calling page, so events emitted to the caller land
    // in page.events.
    return call_plugin(router, name, std::move(payload), label, local_page, &page);
  }
  // Turns a successful result into "(no error)", so an EXPECT_EQ on the error text prints a
  // readable mismatch instead of throwing.
  static std::string error_of(const Result<Json>& r) { return r ? "(no error)" : r.error(); }

  platform::AppContext context = platform::build_app_context(platform::fixture_assets());
  FakePluginHost host;
  RecordingSink page;
  platform::PluginRouter router{context, host, shell::UpdaterSettings{}};
};

TEST_F(PluginRouterTest, EveryGrantedCommandIsForBothWindowsAndOwnPagesOnly) {
  // at(0) throws if the configuration has no capability; the first capability holds the whole
  // plug-in table.
  const Json& permissions = context.capabilities.at(0).permissions;
  size_t commands = 0;
  for (const auto& [plugin, names] : permissions.items()) {
    for (const Json& name : names) {
      std::string cmd = name.get<std::string>();
      ++commands;
      EXPECT_TRUE(check_plugin_grant(context, "main", true, plugin, cmd)) << plugin << "|" << cmd;
      EXPECT_TRUE(check_plugin_grant(context, "org-editor-popup", true, plugin, cmd))
          << plugin << "|" << cmd;
      // Close variants of the two granted labels are refused, so labels must match exactly, not by
      // prefix.
      for (const char* other : {"pet_window", "main2", "org-editor-popup-2", ""})
        EXPECT_FALSE(check_plugin_grant(context, other, true, plugin, cmd)) << other;
      EXPECT_FALSE(check_plugin_grant(context, "main", false, plugin, cmd)) << plugin << "|" << cmd;
    }
  }
  // Pins the size of the table, so any grant added or removed shows up here.
  EXPECT_EQ(commands, 115u);  // the whole table of the configuration
}

TEST_F(PluginRouterTest, RefusalsRejectWithTheReason) {
  struct Case {
    const char* label;
    bool local;
    const char* cmd;
    const char* error;
  } cases[] = {
      {"main", true, "plugin:window|set_title",
       "plugin:window|set_title not allowed: the command is not granted to the application's "
       "windows"},
      {"main", true, "plugin:window|minimize", "not granted"},
      {"main", true, "plugin:fs|read_text_file", "not granted"},
      {"main", true, "plugin:shell|open", "not granted"},
      {"pet_window", true, "plugin:app|version",
       "plugin:app|version not allowed: window \"pet_window\" has no plug-in permissions"},
      {"main", false, "plugin:app|version",
       "plugin:app|version not allowed: only the application's own pages may call it"},
      {"org-editor-popup", false, "plugin:window|set_theme", "own pages"},
  };
  // The first case compares the whole text; the other cases only need their fragment to appear in
  // the error.
  for (const auto& c : cases) {
    auto r = call(c.cmd, Json::object(), c.label, c.local);
    ASSERT_FALSE(r) << c.cmd;
    EXPECT_NE(r.error().find(c.error), std::string::npos) << r.error();
  }
  // Refused theme calls never reach the host.
  EXPECT_TRUE(host.themes.empty());
  // Granted, but not offered by this shell: still a clear rejection.
  EXPECT_EQ(error_of(call("plugin:menu|new")),
            "plugin:menu|new is not available in this desktop shell");
}

TEST_F(PluginRouterTest, ApplicationAndEvents) {
  EXPECT_EQ(call("plugin:app|version").value(), Json("1.27.5"));
  EXPECT_EQ(call("plugin:app|name", {}, "org-editor-popup").value(), Json("Zelmorvin Desktop"));
  EXPECT_EQ(call("plugin:app|identifier").value(), Json("com.zelmorvin.velsario"));
  // listen answers with a numeric id; listen and unlisten reach neither the host nor the page.
  EXPECT_TRUE(call("plugin:event|listen", {{"event", "x"}}).value().is_number());
  EXPECT_TRUE(call("plugin:event|unlisten", {{"event", "x"}, {"eventId", 1}}));

  ASSERT_TRUE(call("plugin:event|emit", {{"event", "org:saved"}, {"payload", {{"id", 3}}}}));
  ASSERT_EQ(page.events.size(), 1u);
  // emit goes back to the calling page, not to the host.
  EXPECT_EQ(page.events[0], (std::pair<std::string, Json>{"org:saved", {{"id", 3}}}));

  ASSERT_TRUE(call("plugin:event|emit_to",
                   {{"target", {{"kind", "WebviewWindow"}, {"label", "org-editor-popup"}}},
                    {"event", "refresh"}}));
  // The target can be a plain label string, and an event name may use '/', ':', '_' and '-'.
  ASSERT_TRUE(
      call("plugin:event|emit_to", {{"target", "main"}, {"event", "a/b:c_d-e"}, {"payload", 1}}));
  ASSERT_EQ(host.emitted_to.size(), 2u);
  EXPECT_EQ(host.emitted_to[0],
            (std::tuple<std::string, std::string, Json>{"org-editor-popup", "refresh", nullptr}));
  EXPECT_EQ(std::get<0>(host.emitted_to[1]), "main");

  EXPECT_FALSE(call("plugin:event|emit", {{"event", "bad name\"); alert(1"}}));
  EXPECT_FALSE(call("plugin:event|emit", Json::object()));
  // The two refused emits added nothing to the page.
  EXPECT_EQ(page.events.size(), 1u);
}

TEST_F(PluginRouterTest, WindowsFocusThemeAndQueries) {
  host.labels = {"main", "org-editor-popup"};
  EXPECT_EQ(call("plugin:window|get_all_windows").value(), (Json{"main", "org-editor-popup"}));
  ASSERT_TRUE(call("plugin:window|set_focus", {{"label", "org-editor-popup"}}));
  EXPECT_EQ(host.focused, (std::vector<std::string>{"org-editor-popup"}));

  // The theme applies to the calling window: "org-editor-popup" here and "main" in the next call.
  // A null theme reaches the host as std::nullopt, and an unknown theme such as "sepia" is refused
  // before the host is called.
  ASSERT_TRUE(call("plugin:window|set_theme", {{"theme", "dark"}}, "org-editor-popup"));
  ASSERT_TRUE(call("plugin:window|set_theme", {{"theme", nullptr}}));
  EXPECT_FALSE(call("plugin:window|set_theme", {{"theme", "sepia"}}));
  ASSERT_EQ(host.themes.size(), 2u);
  EXPECT_EQ(host.themes[0],
            (std::pair<std::string, std::optional<std::string>>{"org-editor-popup", "dark"}));
  EXPECT_EQ(host.themes[1],
            (std::pair<std::string, std::optional<std::string>>{"main", std::nullopt}));

  // Without a label the query is about the calling window; a "label" argument selects another
  // window.
  EXPECT_EQ(call("plugin:window|inner_size").value(),
            (Json{{"label", "main"}, {"query", "inner_size"}}));
  EXPECT_EQ(call("plugin:window|is_visible", {{"label", "org-editor-popup"}}).value()["label"],
            "org-editor-popup");
}

TEST_F(PluginRouterTest, OrganisationEditorPopupShowsTheApplicationPage) {
  Json options = {{"label", "org-editor-popup"},
                  {"url", "/#/org-editor"},
                  {"title", "组织编辑器"},
                  {"width", 1400},
                  {"height", 900},
                  {"center", true},
                  {"decorations", true},
                  {"resizable", true}};
  ASSERT_TRUE(call("plugin:webview|create_webview_window", {{"options", options}}));
  ASSERT_EQ(host.created.size(), 1u);
  const auto& w = host.created[0];
  EXPECT_EQ(w.label, "org-editor-popup");
  // "/#/org-editor" becomes a page of the application, "index.html#/org-editor". visible is true
  // although the options never set it.
  EXPECT_EQ(w.url, "index.html#/org-editor");
  EXPECT_EQ(w.title, "组织编辑器");
  EXPECT_EQ(std::pair(w.width, w.height), std::pair(1400, 900));
  EXPECT_TRUE(w.center && w.decorations && w.resizable && w.visible);

  auto again = call("plugin:webview|create_webview_window", {{"options", options}});
  EXPECT_EQ(error_of(again), "a window with label `org-editor-popup` already exists");
  for (const char* url :
       {"https://example.com/", "file:///etc/passwd", "//evil.example/x", "javascript:alert(1)"}) {
    options["label"] = "other";
    options["url"] = url;
    EXPECT_FALSE(call("plugin:webview|create_webview_window", {{"options", options}})) << url;
  }
  options["url"] = "index.html";
  for (Json label : {Json("bad label"), Json(7), Json(nullptr)}) {
    options["label"] = label;
    EXPECT_FALSE(call("plugin:webview|create_webview_window", {{"options", options}})) << label;
  }
  EXPECT_FALSE(call("plugin:webview|create_webview_window", {{"options", "x"}}));
  // None of the refused creations reached the host.
  EXPECT_EQ(host.created.size(), 1u);
  // Values of the wrong type fall back to the defaults instead of failing the desktop.
  Json odd = {{"label", "odd"}, {"url", 5},         {"title", false},
              {"width", 1e300}, {"height", "tall"}, {"resizable", "no"}};
  ASSERT_TRUE(call("plugin:webview|create_webview_window", {{"options", odd}}));
  EXPECT_EQ(host.created[1].url, "index.html");
  EXPECT_EQ(host.created[1].title, "odd");
  // A width of 1e300 is clamped to 16384, and a height given as the string "tall" falls back to
  // 600.
  EXPECT_EQ(std::pair(host.created[1].width, host.created[1].height), std::pair(16384, 600));
  // "no" is a string, not a boolean, so resizable keeps its default of true.
  EXPECT_TRUE(host.created[1].resizable);
}

TEST(WindowPageUrl, OnlyPagesOfTheApplication) {
  struct Case {
    const char* url;
    const char* page;  // null: refused
  } cases[] = {
      {"", "index.html"},
      {"#/org-editor", "index.html#/org-editor"},
      {"/#/org-editor", "index.html#/org-editor"},
      {"index.html#/org-editor", "index.html#/org-editor"},
      {"./index.html?x=1", "index.html?x=1"},
      {"app://localhost/#/org-editor", "index.html#/org-editor"},
      {"app://localhost", "index.html"},
      {"app://localhost.evil.example/", nullptr},
      {"http://127.0.0.1:18900/", nullptr},
      {"asset://localhost/%2Fetc%2Fpasswd", nullptr},
      {"//example.com/", nullptr},
  };
  for (const auto& c : cases) {
    auto page = platform::window_page_url(c.url);
    if (!c.page) {
      EXPECT_FALSE(page) << c.url;
      continue;
    }
    ASSERT_TRUE(page) << c.url << ": " << page.error();
    EXPECT_EQ(*page, c.page) << c.url;
  }
}

// The test shows that a file may be written only at a path that a save dialog answered with. Paths
// from an open dialog grant nothing.
TEST_F(PluginRouterTest, TextFilesOnlyToPathsTheSaveDialogReturned) {
  fs::path chosen = base_ / "exports" / "org chart 组织.morvin-org";
  fs::path other = base_ / "exports" / "other.json";
  fs::create_directories(chosen.parent_path());

  // Before any dialog, the write is refused and no file is created.
  auto refused = call("plugin:fs|write_text_file", {{"path", other.string()}, {"contents", "x"}});
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("refused"), std::string::npos);
  EXPECT_FALSE(fs::exists(other));

  // An open dialog's answer grants nothing.
  host.dialog_answer = {other.string()};
  EXPECT_EQ(call("plugin:dialog|open", {{"options", {{"multiple", false}}}}).value(),
            Json(other.string()));
  EXPECT_FALSE(call("plugin:fs|write_text_file", {{"path", other.string()}, {"contents", "x"}}));
  EXPECT_FALSE(fs::exists(other));

  host.dialog_answer = {chosen.string()};
  Json save_options = {
      {"title", "导出"},
      {"defaultPath", "org.morvin-org"},
      {"filters", {{{"name", "Organisation"}, {"extensions", {"morvin-org", "json"}}}}}};
  EXPECT_EQ(call("plugin:dialog|save", {{"options", save_options}}).value(), Json(chosen.string()));
  ASSERT_EQ(host.file_dialogs.size(), 2u);
  // The open dialog was recorded first, so index 1 holds the save dialog.
  const auto& seen = host.file_dialogs[1];
  EXPECT_TRUE(seen.save);
  EXPECT_EQ(seen.title, "导出");
  ASSERT_EQ(seen.filters.size(), 1u);
  EXPECT_EQ(seen.filters[0].extensions, (std::vector<std::string>{"morvin-org", "json"}));

  ASSERT_TRUE(call("plugin:fs|write_text_file",
                   {{"path", chosen.string()}, {"contents", "{\"节点\": 1}"}}));
  EXPECT_EQ(read_file(chosen), "{\"节点\": 1}");
  // The same path written again, spelled with a redundant component.
  std::string spelled = (chosen.parent_path() / "." / chosen.filename()).string();
  // A path with a redundant "." component still matches the granted path, so paths are compared
  // after dot components are dropped.
  ASSERT_TRUE(call("plugin:fs|write_text_file", {{"path", spelled}, {"contents", "2"}}));
  EXPECT_EQ(read_file(chosen), "2");
  // Leaving out "contents" is refused even for a granted path.
  EXPECT_FALSE(call("plugin:fs|write_text_file", {{"path", chosen.string()}}));

  // Cancelled dialogs answer null; several paths come as a list.
  host.dialog_answer = {};
  // An empty answer means the dialog was cancelled, and the command answers JSON null.
  EXPECT_EQ(call("plugin:dialog|save").value(), Json(nullptr));
  host.dialog_answer = {"/a", "/b"};
  EXPECT_EQ(call("plugin:dialog|open", {{"options", {{"multiple", true}}}}).value(),
            (Json{"/a", "/b"}));
}

TEST_F(PluginRouterTest, MessageDialogsAnswerTheChoice) {
  host.message_answer = false;
  // ask shows Yes/No buttons and confirm shows OK/Cancel; each answers the host's message_answer.
  EXPECT_EQ(call("plugin:dialog|ask", {{"message", "继续？"}, {"kind", "warning"}}).value(),
            Json(false));
  host.message_answer = true;
  EXPECT_EQ(call("plugin:dialog|confirm", {{"message", "ok?"}}).value(), Json(true));
  EXPECT_TRUE(call("plugin:dialog|message", {{"message", "done"}}));
  ASSERT_EQ(host.message_dialogs.size(), 3u);
  EXPECT_EQ(host.message_dialogs[0].buttons, platform::MessageButtons::YesNo);
  EXPECT_EQ(host.message_dialogs[0].message, "继续？");
  EXPECT_EQ(host.message_dialogs[1].buttons, platform::MessageButtons::OkCancel);
  EXPECT_EQ(host.message_dialogs[2].buttons, platform::MessageButtons::Ok);
}

TEST_F(PluginRouterTest, ProcessAndLaunchAtLogin) {
  // Redirects the XDG configuration directory into the temporary base, so the autostart .desktop
  // entry is written under the test directory.
  EnvVar config_home("XDG_CONFIG_HOME", (base_ / "config").string());
  EXPECT_EQ(call("plugin:autostart|is_enabled").value(), Json(false));
  ASSERT_TRUE(call("plugin:autostart|enable"));
  EXPECT_EQ(call("plugin:autostart|is_enabled").value(), Json(true));
  EXPECT_TRUE(fs::exists(base_ / "config" / "autostart" / "zelmorvin-velsario.desktop"));
  ASSERT_TRUE(call("plugin:autostart|disable"));
  EXPECT_EQ(call("plugin:autostart|is_enabled").value(), Json(false));

  ASSERT_TRUE(call("plugin:process|exit", {{"code", 3}}));
  ASSERT_TRUE(call("plugin:process|exit", {{"code", "three"}}));
  ASSERT_TRUE(call("plugin:process|restart"));
  // A code that is not a number falls back to 0, and restart asks for exit 0 with relaunch set.
  EXPECT_EQ(host.exits, (std::vector<std::pair<int, bool>>{{3, false}, {0, false}, {0, true}}));
}

}  // namespace
}  // namespace zv::test
