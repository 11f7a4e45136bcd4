/*
 * Tests the .env editor at two levels. The pure functions edit_env_text, check_env_entries and
 * check_env_text are run against tables of inputs and exact expected outputs. EnvFileTest drives
 * workspace_update_env, workspace_write_file and export_env_backup on a temporary root, either
 * directly or by command name through test::invoke. The table cases fix how lines are matched,
 * rewritten, deleted and appended. The file cases check four things: a refused edit leaves the
 * file byte for byte, a new .env starts with kHeader, the control-character rule holds on both
 * write paths, and every .env or backup that is written ends with mode 0600.
 */
#include "data/env_editor.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "data/env_backup.hpp"
#include "support/invoke.hpp"
#include "support/temp_env.hpp"

namespace zv::data {
namespace {

namespace fs = std::filesystem;

// The comment block a scaffolded .env starts with. The first case shows that the editor keeps
// these lines untouched, like any other comment lines.
const std::string kHeader =
    "# Zelmorvin workspace environment (managed by Velsario)\n"
    "#\n"
    "# - Only keys you explicitly set in Velsario are written here.\n"
    "# - Clearing a value removes the key from this file.\n"
    "# - For the full template, see examples/.env.example\n";

// Behaviour the cases pin down. Keys are trimmed. A value that is empty or only blanks deletes
// every line with that key. A set rewrites every matching line in place, and a line that was
// indented loses its indent. Keys not found are appended, sorted by bytes. Comments, lines without
// '=' and values already in the file are kept as they stand. The key is the text before the first
// '='.
TEST(EnvEditTest, LineByLineRules) {
  struct Case {
    const char* name;
    std::string before;
    std::vector<EnvEntry> entries;
    std::string after;
  };
  // "crlf and trailing blank lines" shows that an edit that changes something writes LF line ends
  // and drops trailing blank lines. "blank keys ignored" and "no entries" return the text
  // unchanged, CRLF and missing final newline included. "everything deleted" leaves a single "\n",
  // not an empty file.
  const Case cases[] = {
      {"set and delete",
       kHeader + "FOO=1\n\nBAR = 2\n",
       {{"FOO", "5"}, {"BAR", "  "}},
       kHeader + "FOO=5\n"},  // the blank line ends the file
      {"every matching line", "A=1\nB=2\nA=3\n", {{"A", "x"}}, "A=x\nB=2\nA=x\n"},
      {"delete every matching line", "A=1\nB=2\nA=3\n", {{" A ", ""}}, "B=2\n"},
      {"new keys in byte order", "X=1\n", {{"ZED", "z"}, {"ALPHA", "a"}}, "X=1\nALPHA=a\nZED=z\n"},
      {"value kept with its blanks", "", {{"K", "  abc"}}, "K=  abc\n"},
      {"last value wins", "", {{"K", "1"}, {"K", "2"}}, "K=2\n"},
      {"blank keys ignored", "A=1\r\n\n\n", {{"  ", "x"}}, "A=1\r\n\n\n"},
      {"no entries", "no newline at end", {}, "no newline at end"},
      {"comment kept", "#FOO=1\n  FOO=2\n", {{"FOO", ""}}, "#FOO=1\n"},
      {"indented key rewritten", "  FOO=1\n", {{"FOO", "2"}}, "FOO=2\n"},
      {"crlf and trailing blank lines", "A=1\r\nB=2\r\n\n", {{"A", "3"}}, "A=3\nB=2\n"},
      {"blank line before new key kept", "A=1\n\n", {{"C", "3"}}, "A=1\n\nC=3\n"},
      {"line without = kept", "just words\nA=1", {{"A", "2"}}, "just words\nA=2\n"},
      {"value not parsed", "A=\"quoted\" # c\n", {{"B", "1"}}, "A=\"quoted\" # c\nB=1\n"},
      {"everything deleted", "A=1\n", {{"A", ""}}, "\n"},
      {"key is text before first =", "A=b=c\n", {{"A", "d=e"}}, "A=d=e\n"},
  };
  // SCOPED_TRACE tags any failure with the case name, so one loop can cover the whole table.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // edit_env_text assumes the entries have already passed check_env_entries. These inputs are
    // all accepted by that check.
    EXPECT_EQ(edit_env_text(c.before, c.entries), c.after);
  }
}

// A single bad entry makes the whole batch fail, as in the last case, where "OK" is valid. Keys
// are refused if they contain '=', a space or a newline, start with a digit, or start with '#'.
// Values are refused if they contain CR or LF.
TEST(EnvEditTest, KeysAndValuesThatCouldInjectLinesAreRefused) {
  const std::vector<EnvEntry> bad[] = {
      {{"A", "1\nEVIL=1"}}, {{"A", "1\rEVIL=1"}}, {{"A=B", "1"}},  {{"A B", "1"}},
      {{"1A", "1"}},        {{"#A", "1"}},        {{"A\nB", "1"}}, {{"OK", "1"}, {"BAD KEY", ""}},
  };
  // The result converts to false on refusal, and its error() holds the reason.
  for (const auto& entries : bad) EXPECT_FALSE(check_env_entries(entries));
  // Every other character that one of the readers (Python's splitlines among them) ends a
  // line at.
  for (const char* brk :
       {"\v", "\f", "\x1c", "\x1d", "\x1e", "\xc2\x85", "\xe2\x80\xa8", "\xe2\x80\xa9"}) {
    // Each break character is placed mid-value with a key=value text after it, the form a line
    // injection would take.
    EXPECT_FALSE(check_env_entries({{"V", std::string("safe") + brk + "INJ=evil"}})) << brk;
  }
  // A key is trimmed before it is checked, so " _Ok9 " passes. An entry whose key is all blanks is
  // skipped value and all, so even its "\n" value is not refused.
  EXPECT_TRUE(check_env_entries({{" _Ok9 ", "value with = and # and spaces"}, {"  ", "\n"}}));
  // A tab and the two multi-byte sequences here are not line ends, so they stay allowed in a
  // value.
  EXPECT_TRUE(check_env_entries({{"T", "tab\tand \xe2\x80\xa7 and \xc2\xa0 stay"}}));
}

// Escape sequences and other controls (C0, DEL, C1, separators, byte order mark, bidirectional
// controls) have no place in a value: only a tab does.
TEST(EnvEditTest, ControlCharactersOtherThanTabAreRefused) {
  // Collects every sequence the value rule must refuse: each C0 byte except tab, DEL, and each C1
  // control written as its two-byte UTF-8 form (0xC2 followed by 0x80 to 0x9F).
  std::vector<std::string> controls;
  for (int c = 0; c < 0x20; ++c) {
    if (c != '\t') controls.push_back(std::string(1, static_cast<char>(c)));
  }
  controls.push_back("\x7f");
  for (int c = 0x80; c <= 0x9f; ++c) controls.push_back(std::string("\xc2") + static_cast<char>(c));
  // The multi-byte sequences the comment above the test lists: separators, byte order mark and
  // bidirectional controls.
  for (const char* c : {"\xe2\x80\xa8", "\xe2\x80\xa9", "\xef\xbb\xbf", "\xe2\x80\xae",
                        "\xe2\x80\x8f", "\xe2\x81\xa6", "\xd8\x9c"}) {
    controls.push_back(c);
  }
  for (const std::string& control : controls) {
    // The control sits between ordinary text, followed by the tail of an escape sequence. Only the
    // error prefix is fixed, because the reason text varies with the character (NUL, line break or
    // other control).
    auto r = check_env_entries({{"V", "a" + control + "[31mb"}});
    ASSERT_FALSE(r) << testing::PrintToString(control);
    EXPECT_TRUE(r.error().starts_with("invalid .env value for V: ")) << r.error();
  }
  // The exact message for a plain escape sequence, which is the wording the file commands pass
  // through.
  EXPECT_EQ(check_env_entries({{"V", "\x1b[2J"}}).error(),
            "invalid .env value for V: control characters other than tab are not allowed");
  EXPECT_TRUE(check_env_entries({{"V", "\ttabs\tstay\t"}}));

  // The same rule for a whole .env written as text; line ends (LF, CRLF) are what they are.
  EXPECT_TRUE(check_env_text("# c\r\nA=1\tx\nB=2\n\nC=\xc2\xa0"));
  // check_env_text applies the same rule to a whole file, where LF is a line end and allowed. "\n"
  // is skipped because here it only starts a new line.
  for (const std::string& control : controls) {
    if (control == "\n") continue;
    EXPECT_FALSE(check_env_text("A=1\nB=x" + control + "y\n")) << testing::PrintToString(control);
  }
  // A CR that is not followed by LF counts as a control, not a line end.
  EXPECT_FALSE(check_env_text("A=1\r"));
}

// env() is workspace "dev"'s .env under the temporary root. A test may start with no such file.
class EnvFileTest : public test::TempEnvTest {
 protected:
  fs::path env() const { return root_ / "workspaces/dev/.env"; }
};

// Updating a workspace that has no .env scaffolds it. The command answers null, the file holds the
// header plus the one entry, identity/SOUL.md is created as well, and the file's permission bits
// come out as 0600.
TEST_F(EnvFileTest, UpdateScaffoldsThenEdits) {
  auto r = test::invoke("workspace_update_env",
                        {{"workspaceId", "dev"},
                         {"entries", Json::array({{{"key", "API_PORT"}, {"value", "18901"}}})}});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, Json(nullptr));
  EXPECT_EQ(read_file(env()), kHeader + "API_PORT=18901\n");
  EXPECT_TRUE(fs::exists(root_ / "workspaces/dev/identity/SOUL.md"));
  struct stat st;
  ASSERT_EQ(::stat(env().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Checks run before anything is written, so the valid B is not written either. A workspace id
// containing a path separator is refused by the id's character rule before any path is built.
TEST_F(EnvFileTest, RefusedEditLeavesFileUntouched) {
  write_file(env(), "A=1\n");
  auto r = workspace_update_env("dev", {{"B", "2"}, {"C", "x\nINJECTED=1"}});
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("line breaks"), std::string::npos) << r.error();
  EXPECT_EQ(read_file(env()), "A=1\n");

  r = workspace_update_env("../dev", {{"B", "2"}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "workspace id can only contain a-z, A-Z, 0-9, _ and -");
}

// The rule reaches a .env through both commands: entry by entry in workspace_update_env, and as
// whole text in workspace_write_file when the path is .env. In both cases the file keeps its old
// text.
TEST_F(EnvFileTest, ControlCharactersReachNoEnvFile) {
  write_file(env(), "A=1\n");
  auto edited = test::invoke(
      "workspace_update_env",
      {{"workspaceId", "dev"}, {"entries", Json::array({{{"key", "B"}, {"value", "\x1b[2Jx"}}})}});
  ASSERT_FALSE(edited);
  EXPECT_EQ(edited.error(),
            "invalid .env value for B: control characters other than tab are not allowed");
  // A whole-file write holds to the editor's rule: U+2028 is a line end to some readers.
  for (const char* content : {"A=1\nB=\x1b]0;x\x07\n", "A=1\nB=x\xe2\x80\xa8INJECTED=1\n"}) {
    auto written =
        test::invoke("workspace_write_file",
                     {{"workspaceId", "dev"}, {"relativePath", ".env"}, {"content", content}});
    ASSERT_FALSE(written) << content;
    EXPECT_EQ(written.error(),
              "invalid .env content: control characters other than tab are not allowed");
  }
  EXPECT_EQ(read_file(env()), "A=1\n");

  // A CRLF file with a tab passes the text check and is stored byte for byte.
  ASSERT_TRUE(test::invoke(
      "workspace_write_file",
      {{"workspaceId", "dev"}, {"relativePath", ".env"}, {"content", "A=1\r\nB=\tx\n"}}));
  EXPECT_EQ(read_file(env()), "A=1\r\nB=\tx\n");
  // Other files hold what the page writes.
  ASSERT_TRUE(test::invoke(
      "workspace_write_file",
      {{"workspaceId", "dev"}, {"relativePath", "notes.txt"}, {"content", "\x1b[1mbold"}}));
}

TEST_F(EnvFileTest, BackupToGivenPathAndToDownloads) {
  auto missing = export_env_backup("dev", std::nullopt);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No .env file found in workspace");

  write_file(env(), "SECRET=1\n");
  fs::path dest = base_ / "out/sub/backup.env";
  auto given = export_env_backup("dev", dest.string());
  ASSERT_TRUE(given) << given.error();
  EXPECT_EQ(*given, dest.string());
  EXPECT_EQ(read_file(dest), "SECRET=1\n");

  auto r = test::invoke("export_env_backup", {{"workspaceId", "dev"}});
  ASSERT_TRUE(r) << r.error();
  fs::path path = r->get<std::string>();
  EXPECT_EQ(path.parent_path(), home_ / "Downloads");
  std::string name = path.filename().string();
  EXPECT_TRUE(name.starts_with("zelmorvin-env-backup-") && name.ends_with(".env")) << name;
  EXPECT_EQ(read_file(path), "SECRET=1\n");
  for (const fs::path& p : {dest, path}) {
    struct stat st;
    ASSERT_EQ(::stat(p.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << p;
  }
}

}  // namespace
}  // namespace zv::data
