// pip_install, pip_uninstall and zelmorvin_version through the dispatcher, with a scripted
// interpreter in <root>/venv so argument lists, environments and failures can be checked fast.
#include <gtest/gtest.h>

#include "core/text.hpp"
#include "core/utf8.hpp"
#include "runtime_python/fake_venv.hpp"
#include "support/invoke.hpp"

namespace zv::test {
namespace {

using PipCommands = FakeVenvTest;

Json stage(const char* label, int percent) {
  return Json{{"kind", "stage"}, {"stage", label}, {"percent", percent}, {"text", nullptr}};
}
Json line(const std::string& text) {
  return Json{{"kind", "line"}, {"stage", nullptr}, {"percent", nullptr}, {"text", text}};
}

TEST_F(PipCommands, InstallRunsTheStepsInOrderAndReportsEachOne) {
  EnvVar leaked("VIRTUAL_ENV", "/somewhere/else");
  RecordingSink sink;
  auto r = invoke("pip_install",
                  {{"venvDir", venv_},
                   {"packageSpec", "zelmorvin"},
                   {"indexUrl", "http://127.0.0.1:9/simple/"}},
                  &sink);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r,
            "=== pip upgrade (best-effort) ===\nupgrade output\n\n\n"
            "=== pip install ===\nSuccessfully installed\n\n\n"
            "=== verify ===\nimport zelmorvin.velsario.bridge: OK\nzelmorvin version: 1.2.3\n");

  std::vector<Json> events;
  for (const auto& [name, payload] : sink.events) {
    EXPECT_EQ(name, "pip_install_event");
    events.push_back(payload);
  }
  std::vector<Json> expected{stage("升级 pip（best-effort）", 40),
                             line("\n=== pip upgrade (best-effort) ===\n"),
                             line("upgrade output\n"),
                             stage("安装 zelmorvin（pip）", 70),
                             line("\n=== pip install ===\n"),
                             line("Successfully installed\n"),
                             stage("验证安装", 95),
                             line("\n=== verify ===\n"),
                             line("import zelmorvin.velsario.bridge: OK\n"),
                             line("zelmorvin version: 1.2.3\n"),
                             stage("完成", 100)};
  EXPECT_EQ(events, expected);

  auto c = calls();
  ASSERT_EQ(c.size(), 3u);
  std::vector<std::string> tail{"-i", "http://127.0.0.1:9/simple/", "--trusted-host",
                                "127.0.0.1:9"};
  auto with_tail = [&](std::vector<std::string> head) {
    head.insert(head.end(), tail.begin(), tail.end());
    return Json(head);
  };
  // The best-effort upgrade tries each request once, with a short time-out.
  EXPECT_EQ(c[0]["argv"], with_tail({"-m", "pip", "install", "-U", "pip", "setuptools", "wheel",
                                     "--retries", "0", "--timeout", "10"}));
  EXPECT_EQ(c[1]["argv"], with_tail({"-m", "pip", "install", "-U", "zelmorvin"}));
  EXPECT_EQ(c[2]["argv"][0], "-c");
  for (const auto& call : c) {
    EXPECT_EQ(call["env"]["PYTHONUTF8"], "1");
    EXPECT_EQ(call["env"]["PYTHONIOENCODING"], "utf-8");
    EXPECT_TRUE(call["env"]["PYTHONPATH"].is_null());
    EXPECT_TRUE(call["env"]["VIRTUAL_ENV"].is_null());
  }
}

// The index decides the trusted host (the host alone) and how pip learns the index: on its
// command line, or, when the address carries a credential, in its environment only (every local
// user can read a command line; the environment only the same user can).
TEST_F(PipCommands, IndexChoiceDecidesTheTrustedHostAndWherePipGetsTheIndex) {
  struct Case {
    std::optional<std::string> index;
    std::vector<std::string> tail;
    bool in_environment = false;
  } cases[] = {
      {std::nullopt, {"-i", "https://mirrors.aliyun.com/pypi/simple/"}},
      {"", {"-i", ""}},
      {"https://mirror.example/simple/", {"-i", "https://mirror.example/simple/"}},
      {"mirror.example/simple", {"-i", "mirror.example/simple"}},
      {"http://user:s3cr3t@p4ss@127.0.0.1:9/simple/", {"--trusted-host", "127.0.0.1:9"}, true},
      {"http://tok3n@mirror.example/simple", {"--trusted-host", "mirror.example"}, true},
      {"https://__token__:glpat-abcdefghij0123456789@git.example/api/simple", {}, true},
      {"https://mirror.example/simple/?token=s3cr3t", {}, true},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(python_.string() + ".calls");
    Json payload{{"venvDir", venv_}, {"packageSpec", "zelmorvin==1.0"}};
    if (c.index) payload["indexUrl"] = *c.index;
    ASSERT_TRUE(invoke("pip_install", payload));
    std::vector<std::string> argv{"-m", "pip", "install", "-U", "zelmorvin==1.0"};
    argv.insert(argv.end(), c.tail.begin(), c.tail.end());
    auto pip_calls = calls();
    ASSERT_EQ(pip_calls.size(), 3u);
    EXPECT_EQ(pip_calls[1]["argv"], Json(argv)) << c.index.value_or("(none)");
    for (size_t i = 0; i < 2; ++i) {
      EXPECT_EQ(pip_calls[i]["env"]["PIP_INDEX_URL"],
                c.in_environment ? Json(*c.index) : Json(nullptr))
          << c.index.value_or("(none)");
    }
  }
}

// What pip prints of an index address reaches the page and the run log masked, also when the
// password arrives in two pieces.
TEST_F(PipCommands, WhatPipPrintsOfTheIndexIsMasked) {
  const std::string index = "http://user:s3cr3t@p4ss@127.0.0.1:9/simple/";
  RecordingSink sink;
  auto r = invoke("pip_install",
                  {{"venvDir", venv_}, {"packageSpec", "zelmorvin"}, {"indexUrl", index}}, &sink);
  ASSERT_TRUE(r) << r.error();
  std::string log = r->get<std::string>();
  std::string shown;
  for (const auto& [name, payload] : sink.events) {
    if (payload["text"].is_string()) shown += payload["text"].get<std::string>();
  }
  for (const std::string& text : {log, shown}) {
    EXPECT_NE(text.find("Looking in indexes: http://user:***@127.0.0.1:9/simple/\n"),
              std::string::npos)
        << text;
    for (const char* secret : {"s3c", "p4ss"}) EXPECT_EQ(text.find(secret), std::string::npos);
  }
}

TEST_F(PipCommands, FailedInstallEndsWithTheLogTailAtACharacterBoundary) {
  set_mode("fail");
  RecordingSink sink;
  auto r = invoke("pip_install", {{"venvDir", venv_}, {"packageSpec", "zelmorvin"}}, &sink);
  ASSERT_FALSE(r);
  const std::string head = "pip install failed: exit status: 1\n\n--- output tail ---\n";
  ASSERT_TRUE(starts_with(r.error(), head)) << r.error().substr(0, 200);
  std::string tail = r.error().substr(head.size());
  // The log ends with 9000 bytes of three-byte characters and "\n\n": the cut 6000 bytes from
  // the end falls inside a character, so the tail starts at the next one.
  EXPECT_EQ(tail.size(), 5999u);
  EXPECT_TRUE(is_valid_utf8(tail));
  EXPECT_TRUE(starts_with(tail, "中"));
  EXPECT_TRUE(ends_with(tail, "中\n\n"));
  // No verification ran and no further stage was announced.
  EXPECT_EQ(calls().size(), 2u);
  EXPECT_EQ(sink.events.back().second["stage"], nullptr);
  EXPECT_EQ(sink.events[3].second, stage("安装 zelmorvin（pip）", 70));
}

TEST_F(PipCommands, VerificationFailuresAndMissingVersion) {
  set_mode("nobridge");
  auto r = invoke("pip_install", {{"venvDir", venv_}, {"packageSpec", "zelmorvin"}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(),
            "zelmorvin 已安装，但缺少 Velsario 所需模块（zelmorvin.velsario.bridge）。\n"
            "这通常意味着你安装的 zelmorvin 版本过旧或来源不包含该模块。\n"
            "stdout:\nout\n\nstderr:\nModuleNotFoundError: zelmorvin.velsario.bridge\n");

  set_mode("noversion");
  RecordingSink sink;
  auto quiet = invoke("pip_install", {{"venvDir", venv_}, {"packageSpec", "zelmorvin"}}, &sink);
  ASSERT_TRUE(quiet) << quiet.error();
  EXPECT_TRUE(ends_with(quiet->get<std::string>(), "import zelmorvin.velsario.bridge: OK\n"));
  EXPECT_EQ(sink.events.back().second, stage("完成", 100));
  EXPECT_EQ(sink.events[sink.events.size() - 2].second,
            line("import zelmorvin.velsario.bridge: OK\n"));
}

TEST_F(PipCommands, UnsafeArgumentsAreRefusedBeforeAnythingRuns) {
  auto bad_spec = invoke("pip_install", {{"venvDir", venv_}, {"packageSpec", "-r/etc/passwd"}});
  ASSERT_FALSE(bad_spec);
  EXPECT_EQ(bad_spec.error(), "包说明无效（只接受包名、extras 与版本约束）: -r/etc/passwd");
  auto bad_name = invoke("pip_uninstall", {{"venvDir", venv_}, {"packageName", " --yes "}});
  ASSERT_FALSE(bad_name);
  EXPECT_EQ(bad_name.error(), "包名无效: --yes");

  std::string other = (base_ / "other-venv").string();
  write_file(base_ / "other-venv" / "bin" / "python", "");
  for (const char* command : {"pip_install", "pip_uninstall", "zelmorvin_version"}) {
    auto r = invoke(
        command, {{"venvDir", other}, {"packageSpec", "zelmorvin"}, {"packageName", "zelmorvin"}});
    ASSERT_FALSE(r) << command;
    EXPECT_TRUE(starts_with(r.error(), "虚拟环境目录无效")) << r.error();
  }
  EXPECT_TRUE(calls().empty());
}

TEST_F(PipCommands, Uninstall) {
  auto blank = invoke("pip_uninstall", {{"venvDir", venv_}, {"packageName", " \t"}});
  ASSERT_FALSE(blank);
  EXPECT_EQ(blank.error(), "package_name is empty");

  auto ok = invoke("pip_uninstall", {{"venvDir", venv_}, {"packageName", " zelmorvin "}});
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_EQ(*ok, "ok");
  auto c = calls();
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(c[0]["argv"], Json({"-m", "pip", "uninstall", "-y", "zelmorvin"}));
  EXPECT_TRUE(c[0]["env"]["PYTHONUTF8"].is_null());

  set_mode("fail");
  auto failed = invoke("pip_uninstall", {{"venvDir", venv_}, {"packageName", "zelmorvin"}});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "pip uninstall failed: exit status: 1");
}

TEST_F(PipCommands, NoInterpreterComesBeforeArgumentProblems) {
  std::filesystem::remove_all(root_ / "venv");
  const char* none =
      "未找到可用 Python 解释器（venv/bundled）。请重新安装 Zelmorvin 以恢复内置 Python。";
  auto uninstall = invoke("pip_uninstall", {{"venvDir", venv_}, {"packageName", "  "}});
  ASSERT_FALSE(uninstall);
  EXPECT_EQ(uninstall.error(), none);
  auto install = invoke("pip_install", {{"venvDir", venv_}, {"packageSpec", "zelmorvin"}});
  ASSERT_FALSE(install);
  EXPECT_EQ(install.error(), none);
  auto version = invoke("zelmorvin_version", {{"venvDir", venv_}});
  ASSERT_FALSE(version);
  EXPECT_EQ(version.error(), none);
}

TEST_F(PipCommands, VersionPrefersTheShippedRecord) {
  auto installed = invoke("zelmorvin_version", {{"venvDir", venv_}});
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(*installed, "1.2.3");

  auto record = server_ / "_internal" / "zelmorvin" / "_bundled_version.txt";
  write_file(record, " \n\t");
  EXPECT_EQ(*invoke("zelmorvin_version", {{"venvDir", venv_}}), "1.2.3");
  write_file(record, " 4.5.6\n");
  EXPECT_EQ(*invoke("zelmorvin_version", {{"venvDir", venv_}}), "4.5.6");

  std::filesystem::remove(record);
  set_mode("nobridge");
  auto broken = invoke("zelmorvin_version", {{"venvDir", venv_}});
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error(),
            "python failed: exit status: 1\nstdout:\nout\n\nstderr:\n"
            "ModuleNotFoundError: zelmorvin.velsario.bridge\n");
}

}  // namespace
}  // namespace zv::test
