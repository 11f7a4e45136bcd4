#pragma once
// A release server for the self-update tests: a minisign key pair made with the `minisign`
// tool, a folder served on 127.0.0.1 holding latest.json and the signed package.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "core/base64.hpp"
#include "core/json.hpp"
#include "core/subprocess.hpp"
#include "support/http_test_server.hpp"

namespace zv::test {

// How a published package is signed.
struct PackageSigning {
  bool other_key = false;  // signed with the other key, not the release key
  bool legacy = false;     // signed without prehashing
  // The trusted comment; none: the publisher's, naming the version published.
  std::optional<std::string> trusted_comment;
};

class ReleaseServer {
 public:
  // Keys and served files live under `dir`.
  explicit ReleaseServer(std::filesystem::path dir) : dir_(std::move(dir)) {
    std::filesystem::create_directories(dir_ / "www");
    key_ = make_key("release");
    other_key_ = make_key("other");
    server_ = std::make_unique<HttpTestServer>(
        "127.0.0.1", std::vector<std::string>{
                         "python3", std::string(ZV_SOURCE_DIR) + "/tests/fixtures/serve_folder.py",
                         (dir_ / "www").string()});
  }

  // The configured form of a public key: the key file's text in Base64.
  const std::string& pubkey() const { return key_.pubkey; }
  const std::string& other_pubkey() const { return other_key_.pubkey; }
  // The release key's file as minisign wrote it.
  const std::string& pubkey_file() const { return key_.pubkey_file; }
  std::string manifest_url() const { return server_->url("/api/latest.json"); }
  std::string url(const std::string& path) const { return server_->url(path); }

  // The trusted comment a publisher signs a release's package with.
  static std::string release_comment(const std::string& version) {
    return "timestamp:1764576000\tfile:package.bin\tversion:" + version;
  }

  // Publishes `package` as `version`: the package, its signature and the manifest.
  void publish(const std::string& version, const std::string& package,
               PackageSigning signing = {}) {
    write(dir_ / "www" / "package.bin", package);
    signature_ = sign(dir_ / "www" / "package.bin", signing.other_key ? other_key_ : key_,
                      signing.legacy, signing.trusted_comment.value_or(release_comment(version)));
    write_manifest(
        {{"version", version},
         {"notes", "修复与改进"},
         {"pub_date", "2026-12-01T08:00:00Z"},
         {"platforms",
          {{target_, {{"url", url("/package.bin")}, {"signature", base64_encode(signature_)}}}}}});
  }

  // Rewrites the trusted comment of the published signature, its global signature left as it
  // was: what someone who changes the version a package was signed for would serve.
  void forge_trusted_comment(const std::string& comment) {
    size_t start = signature_.find("\ntrusted comment: ") + 1;
    size_t end = signature_.find('\n', start);
    std::string forged =
        signature_.substr(0, start) + "trusted comment: " + comment + signature_.substr(end);
    Json manifest = this->manifest();
    manifest["platforms"][target_]["signature"] = base64_encode(forged);
    write_manifest(manifest);
  }

  // Replaces the served package after it was signed.
  void tamper(const std::string& package) { write(dir_ / "www" / "package.bin", package); }

  void write_manifest(const Json& manifest) {
    std::filesystem::create_directories(dir_ / "www" / "api");
    write(dir_ / "www" / "api" / "latest.json", manifest.dump(2));
  }
  Json manifest() const { return Json::parse(read(dir_ / "www" / "api" / "latest.json")); }

  void set_target(std::string target) { target_ = std::move(target); }

  // minisign's own verdict on a file and signature text.
  std::string signature_file(const std::string& data, bool legacy = false) {
    write(dir_ / "data.bin", data);
    return sign(dir_ / "data.bin", key_, legacy, "release of the test");
  }

 private:
  struct Key {
    std::filesystem::path secret;
    std::string pubkey;
    std::string pubkey_file;
  };

  static void write(const std::filesystem::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
  }
  static std::string read(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  static void run(std::vector<std::string> argv) {
    SpawnOptions o;
    o.argv = std::move(argv);
    auto out = run_capture(o);
    ASSERT_TRUE(out) << out.error();
    ASSERT_TRUE(out->status.success()) << out->err << out->out;
  }

  Key make_key(const std::string& name) {
    Key key;
    key.secret = dir_ / (name + ".key");
    auto pub = dir_ / (name + ".pub");
    run({"minisign", "-G", "-W", "-f", "-p", pub.string(), "-s", key.secret.string()});
    key.pubkey_file = read(pub);
    key.pubkey = base64_encode(key.pubkey_file);
    return key;
  }

  std::string sign(const std::filesystem::path& file, const Key& key, bool legacy,
                   const std::string& trusted_comment) {
    auto sig = file.string() + ".minisig";
    std::vector<std::string> argv = {"minisign", "-S",           "-s", key.secret.string(),
                                     "-m",       file.string(),  "-x", sig,
                                     "-t",       trusted_comment};
    if (legacy) argv.insert(argv.begin() + 2, "-l");
    run(argv);
    return read(sig);
  }

  std::filesystem::path dir_;
  Key key_, other_key_;
  std::string signature_;  // of the package published last
  std::unique_ptr<HttpTestServer> server_;
  std::string target_ = "linux-x86_64";
};

}  // namespace zv::test
