#pragma once
// A release server for the self-update tests: a minisign key pair made with the `minisign`
// tool, a folder served on 127.0.0.1 holding latest.json and the signed package.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "core/base64.hpp"
#include "core/json.hpp"
#include "core/subprocess.hpp"
#include "support/http_test_server.hpp"

namespace zv::test {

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

  // Publishes `package` as `version`: the package, its signature (made with the release key,
  // or the other key) and the manifest. `legacy` signs without prehashing.
  void publish(const std::string& version, const std::string& package, bool other_key = false,
               bool legacy = false) {
    write(dir_ / "www" / "package.bin", package);
    std::string signature =
        sign(dir_ / "www" / "package.bin", other_key ? other_key_ : key_, legacy);
    write_manifest(
        {{"version", version},
         {"notes", "修复与改进"},
         {"pub_date", "2026-12-01T08:00:00Z"},
         {"platforms",
          {{target_, {{"url", url("/package.bin")}, {"signature", base64_encode(signature)}}}}}});
  }

  // Replaces the served package after it was signed.
  void tamper(const std::string& package) { write(dir_ / "www" / "package.bin", package); }

  void write_manifest(const Json& manifest) {
    std::filesystem::create_directories(dir_ / "www" / "api");
    write(dir_ / "www" / "api" / "latest.json", manifest.dump(2));
  }

  void set_target(std::string target) { target_ = std::move(target); }

  // minisign's own verdict on a file and signature text.
  std::string signature_file(const std::string& data, bool legacy = false) {
    write(dir_ / "data.bin", data);
    return sign(dir_ / "data.bin", key_, legacy);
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

  std::string sign(const std::filesystem::path& file, const Key& key, bool legacy) {
    auto sig = file.string() + ".minisig";
    std::vector<std::string> argv = {
        "minisign", "-S", "-s", key.secret.string(),  "-m", file.string(),
        "-x",       sig,  "-t", "release of the test"};
    if (legacy) argv.insert(argv.begin() + 2, "-l");
    run(argv);
    return read(sig);
  }

  std::filesystem::path dir_;
  Key key_, other_key_;
  std::unique_ptr<HttpTestServer> server_;
  std::string target_ = "linux-x86_64";
};

}  // namespace zv::test
