/*
 * Runs the updater end to end against a local ReleaseServer. check_for_update reads the manifest
 * from the configured endpoints and checks the announced release's signature. download_update
 * fetches and verifies the package, and replace_program writes it over the program file that SetUp
 * creates. Tests republish releases to change what is served. Failure cases check the caller's
 * error and that the program is unchanged. announced() lets a test call download_update on a
 * release that the check refused, so both stages are shown to refuse on their own.
 */
#include "shell/self_update.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/text.hpp"
#include "shell/program_replace.hpp"
#include "support/release_server.hpp"
#include "support/temp_env.hpp"

namespace zv::test {
namespace {

using shell::check_for_update;
using shell::download_update;
using shell::replace_program;

// Its size, 32 + 300000 = 300032 bytes, is what the progress callbacks must add up to.
const std::string kNewProgram = "#!/bin/sh\necho 'version 1.28.0'\n" + std::string(300000, 'x');

class SelfUpdateTest : public TempEnvTest {
 protected:
  void SetUp() override {
    TempEnvTest::SetUp();
    release = std::make_unique<ReleaseServer>(base_ / "release");
    program = base_ / "app" / "zelmorvin-velsario";
    // The program gets mode 0750 so a test can see that replacement keeps the file's permissions.
    write_file(program, "#!/bin/sh\necho 'version 1.27.5'\n");
    ::chmod(program.c_str(), 0750);
    // The server's manifest is the only endpoint and its key the one trusted, so every check reads
    // what the test last published.
    settings.endpoints = {release->manifest_url()};
    settings.pubkey = release->pubkey();
    settings.current_version = "1.27.5";
    settings.target = "linux-x86_64";
    settings.program = program;
  }

  // The release the served manifest announces, as a check would take it.
  shell::UpdateRelease announced() const {
    // Parses without the version comparison or the signature check of check_for_update. On failure
    // it records a test failure and returns an empty release so the caller can go on.
    auto offered = shell::parse_update_manifest(release->manifest().dump(), settings.target);
    EXPECT_TRUE(offered) << offered.error();
    return offered ? *offered : shell::UpdateRelease{};
  }

  std::unique_ptr<ReleaseServer> release;
  fs::path program;
  shell::UpdaterSettings settings;
};

TEST_F(SelfUpdateTest, NewerReleaseIsDownloadedVerifiedAndInstalled) {
  release->publish("1.28.0", kNewProgram);
  auto offered = check_for_update(settings);
  ASSERT_TRUE(offered) << offered.error();
  ASSERT_TRUE(offered->has_value());
  EXPECT_EQ((*offered)->version, "1.28.0");
  EXPECT_EQ(shell::update_metadata_json(**offered, settings.current_version),
            (Json{{"version", "1.28.0"},
                  {"currentVersion", "1.27.5"},
                  {"date", "2026-12-01T08:00:00Z"},
                  {"body", "修复与改进"}}));

  std::optional<uint64_t> announced;
  uint64_t received = 0;
  int finished = 0;
  // The callbacks record the announced length, the sum of the received pieces and how often the
  // download finished. Each must match the package, and the finish must come exactly once.
  shell::DownloadProgress progress{[&](std::optional<uint64_t> n) { announced = n; },
                                   [&](uint64_t n) { received += n; }, [&] { ++finished; }};
  auto package = download_update(settings, **offered, progress);
  ASSERT_TRUE(package) << package.error();
  EXPECT_EQ(*package, kNewProgram);
  EXPECT_EQ(announced, kNewProgram.size());
  EXPECT_EQ(received, kNewProgram.size());
  EXPECT_EQ(finished, 1);

  // The mask 07777 keeps the permission and special bits and drops the file-type bits, so only the
  // mode set in SetUp is compared.
  ASSERT_TRUE(replace_program(program, *package));
  EXPECT_EQ(read_file(program), kNewProgram);
  struct stat st {};
  ASSERT_EQ(::stat(program.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0750u);
  // Nothing is left beside the program.
  EXPECT_EQ(std::distance(fs::directory_iterator(program.parent_path()), {}), 1);
}

TEST_F(SelfUpdateTest, UnsignedOrForeignPackagesInstallNothing) {
  // Each case fails either at the check or at the download. The error of whichever stage refused
  // is compared, and the program must be untouched either way.
  struct Case {
    const char* what;
    std::function<void()> publish;
    const char* error;
  } cases[] = {
      {"tampered package",
       [&] {
         release->publish("1.28.0", kNewProgram);
         release->tamper(kNewProgram + "\nrm -rf ~\n");
       },
       "does not match its contents"},
      {"signed with another key",
       [&] { release->publish("1.28.0", kNewProgram, {.other_key = true}); },
       "signed with another key"},
      {"signature missing",
       [&] {
         release->write_manifest(
             {{"version", "1.28.0"},
              {"platforms", {{"linux-x86_64", {{"url", release->url("/package.bin")}}}}}});
       },
       "carries no signature"},
  };
  for (auto& c : cases) {
    c.publish();
    std::string failure;
    auto offered = check_for_update(settings);
    if (!offered) {
      failure = offered.error();
    } else {
      ASSERT_TRUE(offered->has_value()) << c.what;
      auto package = download_update(settings, **offered, {});
      ASSERT_FALSE(package) << c.what;
      failure = package.error();
    }
    EXPECT_NE(failure.find(c.error), std::string::npos) << c.what << ": " << failure;
    EXPECT_EQ(read_file(program), "#!/bin/sh\necho 'version 1.27.5'\n") << c.what;
  }
  // The configured key is someone else's: the check already refuses the release, and so does
  // its download.
  release->publish("1.28.0", kNewProgram);
  // The release is signed correctly, but the trusted key is the other one. announced() skips the
  // check, so the download is tried on its own.
  settings.pubkey = release->other_pubkey();
  auto offered = check_for_update(settings);
  ASSERT_FALSE(offered);
  EXPECT_NE(offered.error().find("signed with another key"), std::string::npos);
  EXPECT_FALSE(download_update(settings, announced(), {}));
  EXPECT_EQ(read_file(program), "#!/bin/sh\necho 'version 1.27.5'\n");
}

// Only the version the signature covers installs: the trusted comment, which the global
// signature binds, names it. A package signed for an older release is refused whatever the
// manifest announces, at the check and again at the download.
TEST_F(SelfUpdateTest, TheVersionInstalledIsTheOneItsSignatureCovers) {
  const std::string old_program = read_file(program);
  struct Case {
    const char* what;
    const char* announced;
    std::string comment;
    std::string error;
    bool forged = false;  // the signed comment then rewritten to name the announced version
  } cases[] = {
      {"an older release announced as a newer one", "9.9.9",
       ReleaseServer::release_comment("1.20.0"),
       "the package is signed as version 1.20.0, not as the announced 9.9.9"},
      {"an older release whose signed version was rewritten", "9.9.9",
       ReleaseServer::release_comment("1.20.0"),
       "the update signature's trusted comment has been altered", true},
      {"a later release than announced", "1.28.0", ReleaseServer::release_comment("1.29.0"),
       "the package is signed as version 1.29.0, not as the announced 1.28.0"},
      {"the comment minisign writes by itself", "1.28.0", "timestamp:1764576000\tfile:package.bin",
       "the update's signature does not name the version it covers (its trusted comment has no "
       "\"version:\" field)"},
      {"a version inside another field", "1.28.0", "file:version:1.28.0",
       "the update's signature does not name the version it covers (its trusted comment has no "
       "\"version:\" field)"},
      {"two versions", "1.28.0", "version:1.28.0 version:1.20.0",
       "the update's signature names more than one version"},
      {"a version that is none", "1.28.0", "file:package.bin version:latest",
       "the update's signature names an invalid version: latest"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case republishes over the previous one. In the forged case the comment is rewritten
    // without re-signing, so the global signature fails before any version is compared.
    release->publish(c.announced, kNewProgram, {.trusted_comment = c.comment});
    if (c.forged) release->forge_trusted_comment(ReleaseServer::release_comment(c.announced));
    auto offered = check_for_update(settings);
    ASSERT_FALSE(offered);
    // Both stages give the same reason, so a download that skips the check is held to the same
    // rule.
    EXPECT_EQ(offered.error(), "update refused: " + c.error);
    auto package = download_update(settings, announced(), {});
    ASSERT_FALSE(package);
    EXPECT_EQ(package.error(), "update refused: " + c.error);
    EXPECT_EQ(read_file(program), old_program);
  }
  // The publisher's own forms: fields apart by spaces or tabs, a "v" on either side.
  for (const auto& [version, comment] :
       {std::pair{"v1.28.0", "file:zelmorvin-velsario version:1.28.0"},
        std::pair{"1.28.1", "version:v1.28.1\ttimestamp:1764576000"}}) {
    // The first release announces v1.28.0 against a signed 1.28.0. The second announces 1.28.1
    // against a signed v1.28.1 with a tab before the next field. Both must pass the check and the
    // download.
    SCOPED_TRACE(comment);
    release->publish(version, kNewProgram, {.trusted_comment = comment});
    auto offered = check_for_update(settings);
    ASSERT_TRUE(offered && offered->has_value()) << (offered ? "no update" : offered.error());
    auto package = download_update(settings, **offered, {});
    ASSERT_TRUE(package) << package.error();
    EXPECT_EQ(*package, kNewProgram);
  }
}

// A version not newer than the running one is no update; its package, signed as what it is,
// does not install either.
TEST_F(SelfUpdateTest, SameOrOlderVersionsAreNoUpdate) {
  // The versions are equal (with or without a leading v), older, a pre-release of the running
  // version (which ranks below it), and an older major. The check answers "no update" rather than
  // an error, and the direct download quotes the version as announced.
  for (const char* version : {"1.27.5", "v1.27.5", "1.27.4", "1.27.5-rc.1", "0.99.0"}) {
    release->publish(version, kNewProgram);
    auto offered = check_for_update(settings);
    ASSERT_TRUE(offered) << version << ": " << offered.error();
    EXPECT_FALSE(offered->has_value()) << version;
    auto package = download_update(settings, announced(), {});
    ASSERT_FALSE(package) << version;
    EXPECT_EQ(package.error(), "update refused: version " + std::string(version) +
                                   " is not newer than the running 1.27.5");
  }
  // A pre-release of a later patch counts as newer. A text that is not a version makes the check
  // fail instead of answering "no update".
  release->publish("1.27.6-beta.1", kNewProgram);
  EXPECT_TRUE(check_for_update(settings).value().has_value());
  release->publish("not-a-version", kNewProgram);
  EXPECT_FALSE(check_for_update(settings));
}

// What the feed says reaches the page without control characters; the notes keep their lines.
TEST_F(SelfUpdateTest, FeedTextsReachThePageWithoutControlCharacters) {
  release->publish("1.28.0", kNewProgram);
  Json manifest = release->manifest();
  // Traced against the expected body: the escape byte is removed but the "[31m" after it stays,
  // and CR LF becomes LF. The right-to-left override, the bell and the trailing NUL are removed,
  // and the tab stays.
  manifest["notes"] = "修复\x1b[31m与改进\r\n- 一\u202e二\n\x07- 三\t四" + std::string(1, '\0');
  // The trailing right-to-left mark and newline are dropped from the date, as the expected date
  // shows.
  manifest["pub_date"] = "2026-12-01T08:00:00Z\u200f\n";
  release->write_manifest(manifest);
  auto offered = check_for_update(settings);
  ASSERT_TRUE(offered && offered->has_value()) << (offered ? "no update" : offered.error());
  EXPECT_EQ(shell::update_metadata_json(**offered, settings.current_version),
            (Json{{"version", "1.28.0"},
                  {"currentVersion", "1.27.5"},
                  {"date", "2026-12-01T08:00:00Z"},
                  {"body", "修复[31m与改进\n- 一二\n- 三\t四"}}));

  // A version with a control character is none; the error shows it without.
  for (const char* version : {"1.28.0\u202e", "\x1b[2J1.28.0", "1.28.0\r\n"}) {
    manifest["version"] = version;
    release->write_manifest(manifest);
    auto refused = check_for_update(settings);
    ASSERT_FALSE(refused) << version;
    // The message repeats the version through the same filter, so the error text itself holds no
    // control character.
    EXPECT_EQ(refused.error(), "the update manifest's version is invalid: " +
                                   without_control_characters(version, Tab::Refused));
    EXPECT_FALSE(holds_control_character(refused.error(), Tab::Refused)) << refused.error();
  }
  manifest["version"] = "1.28.0";
  // U+2028, a line separator, in the download URL is enough to refuse the manifest.
  manifest["platforms"]["linux-x86_64"]["url"] = release->url("/package.bin\u2028");
  release->write_manifest(manifest);
  auto refused = check_for_update(settings);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "the update manifest's download URL holds control characters");
}

TEST_F(SelfUpdateTest, EndpointsAndPlatforms) {
  release->publish("1.28.0", kNewProgram);
  // The first endpoint fails, the next one answers; placeholders are filled in.
  settings.endpoints = {
      release->url("/missing.json"),
      release->url("/api/latest.json?v={{current_version}}&t={{target}}-{{arch}}")};
  auto offered = check_for_update(settings);
  ASSERT_TRUE(offered) << offered.error();
  EXPECT_TRUE(offered->has_value());

  // The published manifest has no linux-riscv64 entry, so this target is an error that names the
  // platform.
  settings.target = "linux-riscv64";
  auto other = check_for_update(settings);
  ASSERT_FALSE(other);
  EXPECT_NE(other.error().find("no release for platform linux-riscv64"), std::string::npos);

  // A file URL and an empty endpoint list both end in an error, not in "no update".
  settings.endpoints = {"file:///etc/passwd"};
  EXPECT_FALSE(check_for_update(settings));
  settings.endpoints = {};
  EXPECT_FALSE(check_for_update(settings));
}

// A package that declares more than a program can be is refused before it is read.
TEST_F(SelfUpdateTest, AnOversizedPackageIsRefusedUnread) {
  HttpTestServer server;
  shell::UpdateRelease offered;
  offered.version = "1.28.0";
  // (1 << 30) + 1 = 1073741825 bytes, one byte past the 1 GiB limit that the error names.
  offered.url = server.url("/declared?length=" + std::to_string((uint64_t{1} << 30) + 1));
  auto package = download_update(settings, offered, {});
  ASSERT_FALSE(package);
  EXPECT_EQ(package.error(),
            "update download failed: response body larger than the limit of 1 GiB");
}

// The package may sit behind redirects (the idle limit does not count the hop as a pause); a
// package that crawls ends at the settings' low-speed limit, naming it.
TEST_F(SelfUpdateTest, ThePackageIsFetchedThroughRedirectsAndNotForEverWhenItCrawls) {
  using namespace std::chrono_literals;
  release->publish("1.28.0", kNewProgram);
  auto published = check_for_update(settings);
  ASSERT_TRUE(published && published->has_value());
  HttpTestServer server;
  // Each permanent and temporary redirect code is tried. The target URL is encoded so that it
  // passes as a single query value.
  for (int code : {301, 302, 307, 308}) {
    shell::UpdateRelease moved = **published;
    moved.url = server.url("/redirect?code=" + std::to_string(code) +
                           "&to=" + url_encode_component(release->url("/package.bin")));
    auto package = download_update(settings, moved, {});
    ASSERT_TRUE(package) << code << ": " << package.error();
    EXPECT_EQ(*package, kNewProgram);
  }

  // The limit asks for 1024 bytes in each second. The stream's 100 bytes per second fall short, so
  // the download ends with the limit named in the error.
  settings.download_low_speed = {1024, 1s};
  shell::UpdateRelease crawling = **published;
  // 10 bytes every 100 ms; without a speed limit it would end after 30 s, unsigned.
  crawling.url = server.url("/stream?endless=1&ascii=1&piece=10&delay_ms=100&cap=3000");
  auto package = download_update(settings, crawling, {});
  ASSERT_FALSE(package);
  EXPECT_EQ(package.error(), "update download failed: transfer slower than 1 KiB/s for 1 s");
}

// Runs exec_program in a child process; its exit code, or -1.
int exec_in_child(const fs::path& program, const std::vector<std::string>& args) {
  // The exec runs in a forked child, so a successful exec replaces the child and not the test.
  // _exit(99) is reached only if exec_program returns, and it skips the test process's exit
  // handlers.
  pid_t pid = ::fork();
  if (pid == 0) {
    (void)shell::exec_program(program, args);
    ::_exit(99);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child ended by a signal gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(SelfUpdateTest, TheReplacedProgramIsWhatStartsAgain) {
  fs::path marker = base_ / "started";
  // The new program writes its $0 and arguments to the marker and exits 7. Since 7 differs from
  // the 99 of a failed exec, it shows the replaced file itself ran with the given arguments.
  std::string next = "#!/bin/sh\necho \"$0 $*\" > '" + marker.string() + "'\nexit 7\n";
  release->publish("1.28.0", next);
  auto offered = check_for_update(settings);
  ASSERT_TRUE(offered && offered->has_value());
  auto package = download_update(settings, **offered, {});
  ASSERT_TRUE(package) << package.error();
  ASSERT_TRUE(replace_program(program, *package));
  EXPECT_EQ(exec_in_child(program, {program.string(), "--background"}), 7);
  EXPECT_EQ(read_file(marker), program.string() + " --background\n");
  // Nothing exists at that path, so the exec fails and the child reaches _exit(99).
  EXPECT_EQ(exec_in_child(base_ / "missing", {"x"}), 99);
}

TEST(ProgramReplace, SystemInstallationsPointToThePackageManager) {
  // A copy under /usr/lib and any file in /usr/bin are refused with a pointer to the package
  // manager, and replace_program refuses them too.
  for (const char* path : {"/usr/lib/zelmorvin-velsario/zelmorvin-velsario", "/usr/bin/x"}) {
    auto refused = shell::check_program_replaceable(path);
    ASSERT_FALSE(refused) << path;
    EXPECT_NE(refused.error().find("package manager"), std::string::npos) << refused.error();
    EXPECT_FALSE(replace_program(path, "x"));
  }
  // An empty path and a path whose folder does not exist are refused as well. For /usr/local the
  // check must pass unless that folder is not writable for the user running the test.
  EXPECT_FALSE(shell::check_program_replaceable(""));
  EXPECT_FALSE(shell::check_program_replaceable("/nonexistent-folder-zv/program"));
  // /usr/local is the administrator's own, not the package manager's.
  EXPECT_TRUE(shell::check_program_replaceable("/usr/local/bin/program") ||
              ::access("/usr/local/bin", W_OK) != 0);
}

}  // namespace
}  // namespace zv::test
