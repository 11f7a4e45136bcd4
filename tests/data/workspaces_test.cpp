/*
 * Exercises workspace creation, selection and listing, and the scaffold written into each
 * workspace folder at root_/workspaces/<id>. create_workspace validates and trims the id, records
 * the workspace in state.json (read back with read_state_file) and scaffolds the folder.
 * set_current_workspace and list_workspaces work from that record and rebuild missing scaffold
 * files without touching existing ones. The scaffold tests pin the exact files, the file modes,
 * the persona order and the endpoint JSON layout. The last test runs the same commands through the
 * dispatcher.
 */
#include "data/workspaces.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/json.hpp"
#include "data/state_file.hpp"
#include "data/workspace_scaffold.hpp"
#include "data/workspace_templates.hpp"
#include "support/invoke.hpp"
#include "support/temp_env.hpp"

namespace zv::data {
namespace {

namespace fs = std::filesystem;

class WorkspacesTest : public test::TempEnvTest {
 protected:
  fs::path ws(const std::string& id) const { return root_ / "workspaces" / id; }
};

TEST_F(WorkspacesTest, IdRules) {
  struct Case {
    std::string id;
    std::string error;  // empty: accepted
  };
  const std::string too_long = "workspace id too long (max 64 chars)";
  const std::string charset = "workspace id can only contain a-z, A-Z, 0-9, _ and -";
  const std::string no_alnum = "workspace id must contain at least one letter or digit";
  const std::string reserved = "workspace id conflicts with a reserved system name";
  // "中" is three bytes in UTF-8. Twenty-two of them make 66 bytes and trip the 64 limit though
  // they are only 22 characters, so the limit counts bytes and is checked before the charset rule.
  // Ten of them (30 bytes) fail only that charset rule.
  std::string zh10, zh22;
  for (int i = 0; i < 10; ++i) zh10 += "中";
  for (int i = 0; i < 22; ++i) zh22 += "中";
  // The ideographic space U+3000 counts as blank. Reserved names match as whole names, ignoring
  // case, so CON and lpt9 are refused while com0, console and con-1 pass.
  const Case cases[] = {
      {"", "workspace id is empty"},
      {" \t\u3000", "workspace id is empty"},
      {std::string(64, 'a'), ""},
      {std::string(65, 'a'), too_long},
      {zh22, too_long},
      {zh10, charset},
      {"a b", charset},
      {"../x", charset},
      {"___", no_alnum},
      {"--", no_alnum},
      {"x", ""},
      {"CON", reserved},
      {"lpt9", reserved},
      {"com1", reserved},
      {"com0", ""},
      {"console", ""},
      {"con-1", ""},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    auto r = create_workspace(c.id, "Name", false);
    if (c.error.empty()) {
      ASSERT_TRUE(r) << r.error();
      ++n;
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), c.error);
    }
  }
  // Only accepted ids may have been recorded, so the state holds exactly n workspaces.
  EXPECT_EQ(read_state_file().workspaces.size(), static_cast<size_t>(n));
  // A blank name is refused, though names are otherwise stored untrimmed, as " B " shows below.
  EXPECT_EQ(create_workspace("ok", " \n", false).error(), "workspace name is empty");
}

TEST_F(WorkspacesTest, CreateTrimsRecordsAndMakesTheFirstCurrent) {
  // The id "  dev " is trimmed to "dev", and the first workspace becomes current even with
  // setCurrent false.
  auto first = create_workspace("  dev ", "Dev", false);
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(
      Json(*first).dump(),
      Json({{"id", "dev"}, {"name", "Dev"}, {"path", ws("dev").string()}, {"isCurrent", true}})
          .dump());
  EXPECT_TRUE(fs::is_directory(ws("dev/data")));

  auto second = create_workspace("b", " B ", false);
  ASSERT_TRUE(second);
  // Once a current workspace exists, a new one takes over only when setCurrent is true, as "c"
  // does.
  EXPECT_FALSE(second->is_current);
  auto third = create_workspace("c", "C", true);
  ASSERT_TRUE(third);
  EXPECT_TRUE(third->is_current);

  AppStateFile s = read_state_file();
  EXPECT_EQ(s.current_workspace_id, "c");
  ASSERT_EQ(s.workspaces.size(), 3u);
  EXPECT_EQ(s.workspaces[1].name, " B ");
}

TEST_F(WorkspacesTest, DuplicateIdTouchesNothing) {
  ASSERT_TRUE(create_workspace("dev", "Dev", true));
  std::string before = read_file(root_ / "state.json");
  fs::remove_all(ws("dev"));
  // " dev" matches "dev" after trimming; the refusal leaves state.json unchanged byte for byte and
  // does not recreate the removed folder.
  auto r = create_workspace(" dev", "Other", true);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "workspace id already exists");
  EXPECT_EQ(read_file(root_ / "state.json"), before);
  EXPECT_FALSE(fs::exists(ws("dev")));
}

TEST_F(WorkspacesTest, SetCurrentNeedsAnExactListedIdAndRestoresTheFolder) {
  ASSERT_TRUE(create_workspace("Dev", "Dev", true));
  ASSERT_TRUE(create_workspace("other", "Other", false));
  // Unlike create, this lookup neither trims nor folds case: a prefix, a different case or a
  // leading space all miss.
  for (std::string id : {"De", "dev", " Dev", "missing"}) {
    auto r = set_current_workspace(id);
    ASSERT_FALSE(r) << id;
    EXPECT_EQ(r.error(), "workspace id not found");
  }
  fs::remove_all(ws("other"));
  // Selecting a workspace whose folder was removed rebuilds its scaffold.
  ASSERT_TRUE(set_current_workspace("other"));
  EXPECT_EQ(get_current_workspace_id(), "other");
  EXPECT_TRUE(fs::exists(ws("other/identity/SOUL.md")));
}

TEST_F(WorkspacesTest, ListingScaffoldsAndKeepsUserFiles) {
  // With no workspace yet, listing returns an empty list, not an error.
  EXPECT_EQ(list_workspaces()->size(), 0u);
  ASSERT_TRUE(create_workspace("a", "A", true));
  ASSERT_TRUE(create_workspace("b", "B", false));
  write_file(ws("a/identity/SOUL.md"), "mine");
  fs::remove(ws("a/identity/personas/business.md"));
  auto list = list_workspaces();
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[0].id, "a");
  EXPECT_TRUE((*list)[0].is_current);
  EXPECT_FALSE((*list)[1].is_current);
  EXPECT_EQ(read_file(ws("a/identity/SOUL.md")), "mine");
  // Listing restores the removed persona but keeps the user's SOUL.md text.
  EXPECT_TRUE(fs::exists(ws("a/identity/personas/business.md")));
}

TEST_F(WorkspacesTest, ListingSkipsIdsTheRulesRefuse) {
  write_file(root_ / "state.json",
             R"({"workspaces": [{"id": "../../escape", "name": "x"}, {"id": "ok", "name": "y"}]})");
  auto list = list_workspaces();
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 1u);
  EXPECT_EQ((*list)[0].id, "ok");
  // A refused id is left out of the list, and no folder is made for it at base_/escape.
  EXPECT_FALSE(fs::exists(base_ / "escape"));
}

TEST_F(WorkspacesTest, ScaffoldContents) {
  fs::path dir = ws("s");
  ASSERT_TRUE(ensure_workspace_scaffold(dir));
  EXPECT_EQ(read_file(dir / ".env"),
            "# Zelmorvin workspace environment (managed by Velsario)\n"
            "#\n"
            "# - Only keys you explicitly set in Velsario are written here.\n"
            "# - Clearing a value removes the key from this file.\n"
            "# - For the full template, see examples/.env.example\n");
  // The .env must be readable and writable by its owner only.
  struct stat st;
  ASSERT_EQ(::stat((dir / ".env").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  EXPECT_TRUE(read_file(dir / "identity/SOUL.md").starts_with("# Soul Overview\n"));
  EXPECT_TRUE(
      read_file(dir / "identity/AGENT.md").starts_with("# Zelmorvin Behavior Specification\n"));
  EXPECT_TRUE(read_file(dir / "identity/USER.md").starts_with("# User Profile\n"));
  std::string memory = read_file(dir / "identity/MEMORY.md");
  EXPECT_TRUE(memory.starts_with("# Core Memory\n"));
  for (const char* part : {"> 最后更新: [自动生成]", "## 用户偏好", "[待学习]", "## 重要规则",
                           "[待添加]", "## 关键事实", "[待记录]"}) {
    EXPECT_NE(memory.find(part), std::string::npos) << part;
  }
  EXPECT_TRUE(fs::is_regular_file(dir / "identity/prompts/policies.md"));
  for (const char* f : {"agent.core.md", "agent.tooling.md"}) {
    std::string text = read_file(dir / "identity/runtime" / f);
    ASSERT_FALSE(text.empty()) << f;
    // The runtime prompt files are written without a trailing newline.
    EXPECT_NE(text.back(), '\n') << f;
  }

  const std::pair<const char*, const char*> personas[] = {
      {"default", "# 默认助手\n\n> 预设角色: 有主见的智能伙伴\n"},
      {"business", "# 商务助理\n\n> 预设角色: 正式高效的商务助理\n"},
      {"tech_expert", "# 技术专家\n\n> 预设角色: 严谨深度的技术专家\n"},
      {"butler", "# 私人管家\n\n> 预设角色: 周到体贴的私人管家\n"},
      {"girlfriend", "# 女友感\n\n> 预设角色: 温柔关心的女友感助手\n"},
      {"boyfriend", "# 男友感\n\n> 预设角色: 阳光鼓励的男友感助手\n"},
      {"family", "# 家人感\n\n> 预设角色: 亲切唠叨的家人感助手\n"},
      {"witty_steward", "# "},
      {"user_custom", "# User Custom Persona\n"},
  };
  // Personas are matched to templates::kPersonas by index, so this table's count and order must
  // change together with that list.
  ASSERT_EQ(std::size(personas), templates::kPersonas.size());
  for (size_t i = 0; i < std::size(personas); ++i) {
    auto [id, head] = personas[i];
    EXPECT_EQ(templates::kPersonas[i].file, std::string(id) + ".md");
    std::string text = read_file(dir / "identity/personas" / (std::string(id) + ".md"));
    EXPECT_TRUE(text.starts_with(head)) << id;
    // user_custom has its own sections, so the persona section checks below skip it.
    if (std::string(id) == "user_custom") {
      EXPECT_NE(text.find("## 沟通风格偏好"), std::string::npos);
      EXPECT_NE(text.find("[尚未收集]"), std::string::npos);
      continue;
    }
    for (const char* section : {"## 性格特征", "## 沟通风格", "## 表情包配置", "## 提示词片段"}) {
      EXPECT_NE(text.find(section), std::string::npos) << id << " " << section;
    }
    // default carries a different proactive heading from the other personas.
    const char* proactive = std::string(id) == "default" ? "## 活人感配置" : "## 活人感默认配置";
    EXPECT_NE(text.find(proactive), std::string::npos) << id;
  }

  auto endpoints = parse_json(read_file(dir / "data/llm_endpoints.json"));
  ASSERT_TRUE(endpoints);
  std::vector<std::string> keys;
  for (const auto& [k, v] : endpoints->items()) keys.push_back(k);
  // Keys are compared as an ordered list, so the written JSON must keep this key order.
  EXPECT_EQ(keys, (std::vector<std::string>{"_doc", "_doc_fields", "_doc_examples", "endpoints",
                                            "compiler_endpoints", "_doc_stt_endpoints",
                                            "_doc_stt_examples", "stt_endpoints", "settings"}));
  EXPECT_EQ((*endpoints)["_doc_examples"].size(), 4u);
  EXPECT_EQ((*endpoints)["_doc_examples"][1]["extra_params"], Json({{"enable_thinking", true}}));
  EXPECT_EQ((*endpoints)["_doc_stt_examples"][1]["model"], "qwen3-asr-flash");
  EXPECT_EQ((*endpoints)["settings"].dump(),
            R"({"retry_count":2,"retry_delay_seconds":2,"health_check_interval":60,)"
            R"("fallback_on_error":true,"allow_failover_with_tool_context":false})");
}

TEST_F(WorkspacesTest, ScaffoldNeverOverwritesAndReportsTheFailingStep) {
  fs::path dir = ws("s");
  write_file(dir / ".env", "");
  fs::create_directories(dir / "identity");
  // A dangling symlink counts as present: the scaffold leaves it alone and does not create its
  // target outside.
  fs::create_symlink(base_ / "outside.md", dir / "identity/SOUL.md");  // dangling
  ASSERT_TRUE(ensure_workspace_scaffold(dir));
  EXPECT_EQ(read_file(dir / ".env"), "");
  EXPECT_FALSE(fs::exists(base_ / "outside.md"));

  fs::path blocked = ws("t");
  // A file where identity/personas should be makes creating that folder fail.
  write_file(blocked / "identity/personas", "a file in the way");
  auto r = ensure_workspace_scaffold(blocked);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("create identity/personas dir failed: ")) << r.error();
  // Steps before the failing one stay done, and later ones, such as identity/prompts, are not run.
  EXPECT_TRUE(fs::exists(blocked / "identity/MEMORY.md"));  // earlier steps stay done
  EXPECT_FALSE(fs::exists(blocked / "identity/prompts"));
}

TEST_F(WorkspacesTest, CommandsThroughTheDispatcher) {
  auto created =
      test::invoke("create_workspace", {{"id", "dev"}, {"name", "Dev"}, {"setCurrent", false}});
  ASSERT_TRUE(created) << created.error();
  EXPECT_EQ((*created)["isCurrent"], true);
  auto list = test::invoke("list_workspaces");
  ASSERT_TRUE(list);
  EXPECT_EQ(list->size(), 1u);
  // A successful set_current_workspace returns a JSON null.
  EXPECT_EQ(*test::invoke("set_current_workspace", {{"id", "dev"}}), Json(nullptr));
  EXPECT_EQ(test::invoke("set_current_workspace", {{"id", "nope"}}).error(),
            "workspace id not found");
}

}  // namespace
}  // namespace zv::data
