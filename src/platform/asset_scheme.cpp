#include "platform/asset_scheme.hpp"

#include <gio/gio.h>
#include <libsoup/soup.h>
#include <sys/stat.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "core/executor.hpp"
#include "platform/asset_files.hpp"
#include "platform/ui_thread.hpp"
#include "shell/program_replace.hpp"

namespace zv::platform {
namespace {

constexpr const char* kScheme = "asset";
// A closed range is read into memory; longer ones are cut to this many bytes (the Content-Range
// says so and the media element asks for the rest).
constexpr uint64_t kMaxClosedRange = 16ull << 20;

struct AssetAnswer {
  int status = 200;
  std::string error;  // set: the request fails
  std::string content_type;
  uint64_t total = 0;
  std::optional<ByteRange> range;
  GInputStream* stream = nullptr;  // owned
  uint64_t length = 0;
};

std::string read_head(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string head(64, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<size_t>(in.gcount()));
  return head;
}

AssetAnswer answer_for(const std::string& url_path, const std::string& range_header,
                       const std::vector<std::string>& scope) {
  AssetAnswer answer;
  auto path = asset_file_path(url_path, scope);
  if (!path) {
    answer.error = path.error();
    return answer;
  }
  struct stat st {};
  if (::stat(path->c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    answer.error = "asset not found: " + path->string();
    return answer;
  }
  answer.total = static_cast<uint64_t>(st.st_size);
  answer.content_type = asset_media_type(*path, read_head(path->string()));
  auto range = parse_byte_range(range_header, answer.total);
  if (!range) {
    answer.status = 416;
    return answer;
  }
  answer.range = *range;
  GFile* file = g_file_new_for_path(path->c_str());
  GFileInputStream* stream = g_file_read(file, nullptr, nullptr);
  g_object_unref(file);
  if (!stream) {
    answer.error = "asset cannot be read: " + path->string();
    return answer;
  }
  uint64_t first = answer.range ? answer.range->first : 0;
  uint64_t last = answer.range ? answer.range->last : (answer.total ? answer.total - 1 : 0);
  if (first > 0 && !g_seekable_seek(G_SEEKABLE(stream), static_cast<goffset>(first), G_SEEK_SET,
                                    nullptr, nullptr)) {
    g_object_unref(stream);
    answer.error = "asset cannot be read: " + path->string();
    return answer;
  }
  if (!answer.range || last + 1 == answer.total) {
    answer.stream = G_INPUT_STREAM(stream);
    answer.length = answer.total - first;
    if (answer.range) answer.status = 206;
    return answer;
  }
  // A closed range ends before the file does: read it, so the answer stops where it should.
  last = std::min(last, first + kMaxClosedRange - 1);
  answer.range->last = last;
  gsize size = static_cast<gsize>(last - first + 1);
  gchar* bytes = static_cast<gchar*>(g_malloc(size));
  gsize read = 0;
  g_input_stream_read_all(G_INPUT_STREAM(stream), bytes, size, &read, nullptr, nullptr);
  g_object_unref(stream);
  answer.range->last = first + read - (read ? 1 : 0);
  answer.stream = g_memory_input_stream_new_from_data(bytes, static_cast<gssize>(read), g_free);
  answer.length = read;
  answer.status = 206;
  return answer;
}

void finish(WebKitURISchemeRequest* request, AssetAnswer answer) {
  if (!answer.error.empty()) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, answer.error.c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Accept-Ranges", "bytes");
  if (answer.status == 416) {
    std::string unsatisfied = "bytes */" + std::to_string(answer.total);
    soup_message_headers_append(headers, "Content-Range", unsatisfied.c_str());
    answer.stream = g_memory_input_stream_new();
  } else {
    soup_message_headers_append(headers, "Content-Type", answer.content_type.c_str());
    soup_message_headers_append(headers, "Content-Length", std::to_string(answer.length).c_str());
  }
  if (answer.status == 206) {
    std::string range = "bytes " + std::to_string(answer.range->first) + "-" +
                        std::to_string(answer.range->last) + "/" + std::to_string(answer.total);
    soup_message_headers_append(headers, "Content-Range", range.c_str());
  }
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(answer.stream, static_cast<gint64>(answer.length));
  webkit_uri_scheme_response_set_status(
      response, answer.status,
      answer.status == 206 ? "Partial Content"
                           : (answer.status == 416 ? "Range Not Satisfiable" : "OK"));
  if (answer.status != 416)
    webkit_uri_scheme_response_set_content_type(response, answer.content_type.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(answer.stream);
}

void on_asset_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto& scope = *static_cast<const std::vector<std::string>*>(data);
  // The URI as written: the path part keeps its percent-encoding.
  std::string uri = webkit_uri_scheme_request_get_uri(request);
  std::string path;
  if (size_t start = uri.find("://"); start != std::string::npos) {
    size_t slash = uri.find('/', start + 3);
    path = slash == std::string::npos ? "/" : uri.substr(slash);
  }
  std::string range;
  if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request))
    if (const char* value = soup_message_headers_get_one(headers, "Range")) range = value;
  g_object_ref(request);
  blocking_pool().submit([request, path, range, &scope] {
    auto answer = answer_for(path, range, scope);
    post_to_ui([request, answer]() mutable {
      finish(request, std::move(answer));
      g_object_unref(request);
    });
  });
}

// Adds `item` to a list variable unless it is there already.
void add_to_list_variable(const char* name, const std::string& item, char separator) {
  const char* current = std::getenv(name);
  std::string value = current ? current : "";
  std::string padded = separator + value + separator;
  if (padded.find(separator + item + separator) != std::string::npos) return;
  ::setenv(name, (value.empty() ? item : value + separator + item).c_str(), 1);
}

}  // namespace

void prepare_asset_media(const std::vector<std::string>& scope) {
  std::filesystem::path dir = shell::running_program_path().parent_path() / "gstreamer";
  if (!std::filesystem::exists(dir / "libgstzvasset.so")) dir = ZV_GST_PLUGIN_BUILD_DIR;
  add_to_list_variable("GST_PLUGIN_PATH", dir.string(), ':');
  add_to_list_variable("WEBKIT_GST_ALLOWED_URI_PROTOCOLS", "asset", ',');
  std::string patterns;
  for (const auto& pattern : scope) patterns += pattern + "\n";
  ::setenv("ZELMORVIN_ASSET_SCOPE", patterns.c_str(), 1);
}

void register_asset_scheme(const std::vector<std::string>& scope) {
  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(context, kScheme, on_asset_request,
                                         const_cast<std::vector<std::string>*>(&scope), nullptr);
  // Secure like app://, so its pages show these images and media without mixed-content blocks.
  webkit_security_manager_register_uri_scheme_as_secure(
      webkit_web_context_get_security_manager(context), kScheme);
}

}  // namespace zv::platform
