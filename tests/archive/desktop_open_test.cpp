/*
 * Tests the desktop helpers that open a URL, open a file and reveal an item in its folder. The
 * external opener and the D-Bus tool are replaced by shell scripts named in environment variables,
 * and each script records its arguments instead of opening anything. SetUp installs both recorders
 * for every test, and a test that needs a failing or missing program swaps one in with a scoped
 * EnvVar. A refused call is checked by the absence of opener.args, because a refused input must
 * never start the opener.
 */
#include "data/desktop_open.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/invoke.hpp"
#include "support/temp_env.hpp"
#include "support/wait_until.hpp"

namespace zv::data {
namespace {

namespace fs = std::filesystem;

// Fake opener and D-Bus tool that write their arguments to a file instead of opening anything.
class DesktopOpenTest : public test::TempEnvTest {
 protected:
  // Both recorders exit 0, so by default the opener and the file manager call succeed.
  void SetUp() override {
    TempEnvTest::SetUp();
    opener_var_.emplace("ZELMORVIN_OPENER", make_recorder("opener", 0).string());
    gdbus_var_.emplace("ZELMORVIN_GDBUS", make_recorder("gdbus", 0).string());
  }
  void TearDown() override {
    // Drops the two guards before the base fixture's own tear-down, in the reverse of the order
    // SetUp made them.
    opener_var_.reset();
    gdbus_var_.reset();
    TempEnvTest::TearDown();
  }

  fs::path make_recorder(const std::string& name, int exit_code) {
    // The script prints each argument on its own line into name.tmp and then renames it to
    // name.args. For "opener" that is base_/opener.tmp, then base_/opener.args, then exit with
    // exit_code. Because of the rename, a reader that sees the .args file sees it complete.
    fs::path script = base_ / (name + ".sh");
    write_file(script, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + (base_ / name).string() +
                           ".tmp\"\nmv \"" + (base_ / name).string() + ".tmp\" \"" +
                           (base_ / name).string() + ".args\"\nexit " + std::to_string(exit_code) +
                           "\n");
    // Without the execute bit the helper could not start the script.
    fs::permissions(script, fs::perms::owner_all);
    return script;
  }

  // The arguments a recorder got, once the detached child has written them.
  std::string recorded(const std::string& name) {
    fs::path file = base_ / (name + ".args");
    // The opener runs in a detached child, so the file appears some time after the call returns,
    // and the test polls for it.
    test::wait_until([&] { return fs::exists(file); });
    return read_file(file);
  }

  std::optional<test::EnvVar> opener_var_, gdbus_var_;
};

TEST_F(DesktopOpenTest, UrlsOfAllowedSchemesOnly) {
  // The scheme is matched without regard to case, and the URL reaches the opener exactly as
  // written.
  auto ok = test::invoke("open_external_url", {{"url", "HTTPS://example.org/a?b=c"}});
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_EQ(*ok, nullptr);
  EXPECT_EQ(recorded("opener"), "HTTPS://example.org/a?b=c\n");
  // Refused inputs include a local file scheme, a script scheme, an argument-like leading dash, an
  // empty string, a network-share scheme and a bare executable path.
  for (const char* url :
       {"file:///etc/passwd", "javascript:alert(1)", "-x", "", "smb://host/x", "/usr/bin/xterm"}) {
    SCOPED_TRACE(url);
    auto refused = open_external_url(url);
    ASSERT_FALSE(refused);
    // rfind with position 0 returns 0 only when the error starts with the prefix.
    EXPECT_EQ(refused.error().rfind("Failed to open URL: ", 0), 0u);
  }
  EXPECT_TRUE(open_external_url("mailto:someone@example.org"));
}

// Control characters (C0 with tab, DEL, C1, separators, byte order mark, bidirectional controls)
// never reach the opener; written percent-encoded they are an ordinary part of the URL.
TEST_F(DesktopOpenTest, UrlsWithControlCharactersAreRefused) {
  std::vector<std::string> controls;
  // Bytes 1 to 0x1f cover the C0 set, tab included.
  for (int c = 1; c < 0x20; ++c) controls.push_back(std::string(1, static_cast<char>(c)));
  controls.push_back("\x7f");
  // C1 controls are tried in their two-byte UTF-8 form, with the 0xc2 lead byte.
  for (int c = 0x80; c <= 0x9f; ++c) controls.push_back(std::string("\xc2") + static_cast<char>(c));
  for (const char* c : {"\xe2\x80\xa8", "\xe2\x80\xa9", "\xef\xbb\xbf", "\xe2\x80\xae",
                        "\xe2\x80\x8e", "\xe2\x81\xa7", "\xd8\x9c"}) {
    controls.push_back(c);
  }
  for (const std::string& control : controls) {
    // Each control is tried in four places: inside the path, at its end, before the scheme, and
    // inside a mailto query, where a raw line break would start a new header.
    for (const std::string& url :
         {"https://example.org/a" + control + "b", "https://example.org/" + control,
          control + "https://x.org/", "mailto:a@b.org?subject=x" + control + "Bcc: c@d.org"}) {
      auto refused = test::invoke("open_external_url", {{"url", url}});
      ASSERT_FALSE(refused) << testing::PrintToString(url);
      EXPECT_TRUE(refused.error().starts_with("Failed to open URL: ")) << refused.error();
    }
  }
  // The CR LF case pins the exact error text.
  EXPECT_EQ(open_external_url("https://example.org/\r\nX-Evil: 1").error(),
            "Failed to open URL: control characters are not allowed in a URL");
  EXPECT_FALSE(fs::exists(base_ / "opener.args"));

  // The percent-encoded forms, and raw non-ASCII UTF-8 that is no control, pass through to the
  // opener unchanged.
  ASSERT_TRUE(open_external_url("https://example.org/%0d%0a%1b%09?q=\xc2\xa0\xe4\xb8\xad"));
  EXPECT_EQ(recorded("opener"), "https://example.org/%0d%0a%1b%09?q=\xc2\xa0\xe4\xb8\xad\n");
}

// A raw blank would split the URL for a reader of the opener's command line, and a mailto link
// that attaches a file would send it wherever the page says.
TEST_F(DesktopOpenTest, BlanksAndMailtoAttachmentsAreRefused) {
  // The attachment field is refused when written in any case, when percent-encoded, after a second
  // '?', and after a ';' separator.
  const char* refused[] = {
      "https://example.org/a b",
      "https://example.org/ ",
      "mailto:a@b.org?attach=/etc/passwd",
      "mailto:a@b.org?subject=hi&ATTACHMENT=%2Fhome%2Fu%2F.ssh%2Fid_rsa",
      "mailto:a@b.org?%61ttach=x",
      "mailto:a@b.org?body=x?attach=y",
      "MAILTO:a@b.org?subject=x;Attach=y",
  };
  for (const char* url : refused) {
    auto r = test::invoke("open_external_url", {{"url", url}});
    ASSERT_FALSE(r) << url;
    EXPECT_TRUE(r.error().starts_with("Failed to open URL: ")) << r.error();
  }
  EXPECT_FALSE(fs::exists(base_ / "opener.args"));

  // Only a field named so attaches: the word in a text, or in an http URL, is no attachment.
  ASSERT_TRUE(open_external_url("mailto:a@b.org?subject=attach%20this&body=attach=me"));
  EXPECT_EQ(recorded("opener"), "mailto:a@b.org?subject=attach%20this&body=attach=me\n");
  // The old record is removed so that the next wait sees the second call, not the first.
  fs::remove(base_ / "opener.args");
  ASSERT_TRUE(open_external_url("https://example.org/?attach=x&q=a%20b"));
  EXPECT_EQ(recorded("opener"), "https://example.org/?attach=x&q=a%20b\n");
}

TEST_F(DesktopOpenTest, FilesMustExist) {
  auto missing = test::invoke("open_file_with_default", {{"path", "/no/such/file"}});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "File does not exist: /no/such/file");
  auto gone = test::invoke("show_item_in_folder", {{"path", "/no/such/file"}});
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error(), "Path does not exist: /no/such/file");
  EXPECT_FALSE(fs::exists(base_ / "opener.args"));

  write_file(base_ / "doc.txt", "x");
  ASSERT_TRUE(open_file_with_default((base_ / "doc.txt").string()));
  EXPECT_EQ(recorded("opener"), (base_ / "doc.txt").string() + "\n");

  test::EnvVar broken("ZELMORVIN_OPENER", "/no/such/opener");
  auto failed = open_file_with_default((base_ / "doc.txt").string());
  ASSERT_FALSE(failed);
  // A missing opener yields the operating system's spawn error, here errno 2.
  EXPECT_EQ(failed.error(), "Failed to open file: No such file or directory (os error 2)");
}

TEST_F(DesktopOpenTest, RevealAsksTheFileManagerElseOpensTheFolder) {
  fs::create_directories(base_ / "some dir");
  // The trailing slash is dropped, and the blank is percent-encoded in the file URI passed to
  // ShowItems.
  ASSERT_TRUE(show_item_in_folder((base_ / "some dir/").string()));
  std::string call = recorded("gdbus");
  EXPECT_NE(call.find("org.freedesktop.FileManager1.ShowItems\n"), std::string::npos) << call;
  EXPECT_NE(call.find("['file://" + base_.string() + "/some%20dir']"), std::string::npos) << call;
  EXPECT_FALSE(fs::exists(base_ / "opener.args"));

  // When the D-Bus tool exits 1, the helper falls back to the opener on the item's parent folder.
  test::EnvVar failing("ZELMORVIN_GDBUS", make_recorder("gdbus", 1).string());
  write_file(base_ / "some dir/item.txt", "x");
  ASSERT_TRUE(show_item_in_folder((base_ / "some dir/item.txt").string()));
  EXPECT_EQ(recorded("opener"), (base_ / "some dir").string() + "\n");
}

}  // namespace
}  // namespace zv::data
