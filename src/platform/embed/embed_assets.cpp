// Build-time tool: turns files into C++ sources that the program links.
//
//   embed_assets table DIR CONFIG.json OUT.cpp FUNCTION
//       every file under DIR but hidden ones becomes an entry of an AssetTable (sorted by
//       path), its bytes Brotli-compressed, identical contents stored once; each HTML entry
//       carries the content security policy of CONFIG completed with the hashes of the page's
//       inline scripts.
//   embed_assets blob FILE OUT.cpp FUNCTION
//       FILE's bytes as `std::string_view FUNCTION()`.
#include <brotli/encode.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + p.string());
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string sha256_raw(const std::string& data) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest);
  return std::string(reinterpret_cast<char*>(digest), sizeof digest);
}

std::string base64(const std::string& raw) {
  std::string out(4 * ((raw.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(raw.data()), raw.size());
  out.resize(n);
  return out;
}

std::string brotli(const std::string& data) {
  std::string out(BrotliEncoderMaxCompressedSize(data.size()) + 1024, '\0');
  size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                             data.size(), reinterpret_cast<const uint8_t*>(data.data()), &size,
                             reinterpret_cast<uint8_t*>(out.data())))
    throw std::runtime_error("brotli compression failed");
  out.resize(size);
  return out;
}

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// Texts of the inline <script> elements (those without a src attribute), exactly as written.
std::vector<std::string> inline_scripts(const std::string& html) {
  std::vector<std::string> scripts;
  const std::string low = lower(html);
  size_t pos = 0;
  while ((pos = low.find("<script", pos)) != std::string::npos) {
    size_t tag_end = low.find('>', pos);
    if (tag_end == std::string::npos) break;
    size_t close = low.find("</script", tag_end);
    if (close == std::string::npos) break;
    std::string attrs = low.substr(pos + 7, tag_end - pos - 7);
    bool has_src = attrs.find("src=") != std::string::npos;
    if (!has_src) scripts.push_back(html.substr(tag_end + 1, close - tag_end - 1));
    pos = close;
  }
  return scripts;
}

std::string content_security_policy(const nlohmann::json& config,
                                    const std::vector<std::string>& hashes) {
  std::string policy;
  for (const auto& directive : config.at("security").at("csp")) {
    std::string name = directive.at(0);
    std::string line = name;
    for (const auto& source : directive.at(1)) line += " " + source.get<std::string>();
    if (name == "script-src")
      for (const auto& h : hashes) line += " '" + h + "'";
    if (!policy.empty()) policy += "; ";
    policy += line;
  }
  return policy;
}

// A C++ string literal, split into lines; printable ASCII stays readable.
void write_literal(std::ostream& out, const std::string& bytes) {
  out << "\"";
  size_t col = 0;
  for (unsigned char c : bytes) {
    if (col >= 100) {
      out << "\"\n    \"";
      col = 0;
    }
    if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\' && c != '?') {
      out << c;
      col += 1;
    } else {
      char buf[5];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out << buf;
      col += 4;
    }
  }
  out << "\"";
}

std::string quoted(const std::string& text) {
  std::ostringstream s;
  write_literal(s, text);
  return s.str();
}

void write_if_changed(const fs::path& path, const std::string& text) {
  if (fs::exists(path) && read_file(path) == text) return;
  std::ofstream(path, std::ios::binary) << text;
}

int make_table(const fs::path& dir, const fs::path& config_path, const fs::path& out_path,
               const std::string& function) {
  auto config = nlohmann::json::parse(read_file(config_path));
  std::vector<std::pair<std::string, fs::path>> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    // Hidden files are the build's bookkeeping (the front end's input stamp), not the page's.
    if (!entry.is_regular_file() || entry.path().filename().string().starts_with('.')) continue;
    files.emplace_back("/" + fs::relative(entry.path(), dir).generic_string(), entry.path());
  }
  std::sort(files.begin(), files.end());

  std::map<std::string, size_t> blob_of_digest;
  std::vector<std::string> blobs;
  std::ostringstream table;
  for (const auto& [path, file] : files) {
    std::string data = read_file(file);
    auto [it, fresh] = blob_of_digest.emplace(sha256_raw(data), blobs.size());
    if (fresh) blobs.push_back(brotli(data));
    std::string csp;
    std::string ext = lower(file.extension().string());
    if (ext == ".html" || ext == ".htm") {
      std::vector<std::string> hashes;
      for (const auto& script : inline_scripts(data))
        hashes.push_back("sha256-" + base64(sha256_raw(script)));
      csp = content_security_policy(config, hashes);
    }
    table << "      {" << quoted(path) << ", blob(kBlob" << it->second << "), " << quoted(csp)
          << "},\n";
  }

  std::ostringstream out;
  out << "// Generated by embed_assets from " << dir.generic_string() << "; do not edit.\n"
      << "#include \"platform/asset_table.hpp\"\n\nnamespace zv::platform {\nnamespace {\n\n"
      << "template <size_t N>\nconstexpr std::string_view blob(const char (&bytes)[N]) {\n"
      << "  return std::string_view(bytes, N - 1);\n}\n\n";
  for (size_t i = 0; i < blobs.size(); ++i) {
    out << "constexpr char kBlob" << i << "[] =\n    ";
    write_literal(out, blobs[i]);
    out << ";\n\n";
  }
  out << "constexpr EmbeddedAsset kEntries[] = {\n"
      << table.str() << "};\n\n}  // namespace\n\n"
      << "const AssetTable& " << function << "() {\n"
      << "  static const AssetTable table{kEntries};\n  return table;\n}\n\n}  // namespace "
         "zv::platform\n";
  write_if_changed(out_path, out.str());
  return 0;
}

int make_blob(const fs::path& file, const fs::path& out_path, const std::string& function) {
  std::ostringstream out;
  out << "// Generated by embed_assets from " << file.filename().generic_string()
      << "; do not edit.\n#include <string_view>\n\nnamespace zv::platform {\n\n"
      << "std::string_view " << function << "() {\n  static constexpr char bytes[] =\n      ";
  write_literal(out, read_file(file));
  out << ";\n  return std::string_view(bytes, sizeof bytes - 1);\n}\n\n}  // namespace "
         "zv::platform\n";
  write_if_changed(out_path, out.str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 5 && args[0] == "table")
      return make_table(args[1], args[2], args[3], args[4]);
    if (args.size() == 4 && args[0] == "blob") return make_blob(args[1], args[2], args[3]);
    std::cerr << "usage: embed_assets table DIR CONFIG OUT FUNCTION | blob FILE OUT FUNCTION\n";
    return 2;
  } catch (const std::exception& e) {
    std::cerr << "embed_assets: " << e.what() << "\n";
    return 1;
  }
}
