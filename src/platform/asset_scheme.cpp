#include "platform/asset_scheme.hpp"

#include <gio/gio.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "core/executor.hpp"
#include "platform/asset_answer.hpp"
#include "platform/ui_thread.hpp"
#include "platform/web_context.hpp"
#include "shell/program_replace.hpp"

namespace zv::platform {
namespace {

constexpr const char* kScheme = "asset";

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
    // A URI with no slash after the host is served as the root "/"; a URI with no "://" leaves the
    // path empty.
    path = slash == std::string::npos ? "/" : uri.substr(slash);
  }
  std::string range;
  if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request))
    if (const char* value = soup_message_headers_get_one(headers, "Range")) range = value;
  // Kept alive until the posted task finishes the request and drops this reference.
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
  // Padding both sides with the separator makes the check match whole items only: with "a:bc",
  // item "b" is sought as ":b:" in ":a:bc:" and is not found.
  std::string padded = separator + value + separator;
  if (padded.find(separator + item + separator) != std::string::npos) return;
  ::setenv(name, (value.empty() ? item : value + separator + item).c_str(), 1);
}

}  // namespace

void prepare_asset_media(const std::vector<std::string>& scope) {
  std::filesystem::path dir = shell::running_program_path().parent_path() / "gstreamer";
  // When no plugin file lies beside the program, the build directory is used instead.
  if (!std::filesystem::exists(dir / "libgstzvasset.so")) dir = ZV_GST_PLUGIN_BUILD_DIR;
  add_to_list_variable("GST_PLUGIN_PATH", dir.string(), ':');
  add_to_list_variable("WEBKIT_GST_ALLOWED_URI_PROTOCOLS", "asset", ',');
  std::string patterns;
  // Each pattern ends with a newline, so the variable carries the list one pattern per line.
  for (const auto& pattern : scope) patterns += pattern + "\n";
  ::setenv("ZELMORVIN_ASSET_SCOPE", patterns.c_str(), 1);
}

void register_asset_scheme(const std::vector<std::string>& scope) {
  WebKitWebContext* context = app_web_context();
  webkit_web_context_register_uri_scheme(context, kScheme, on_asset_request,
                                         const_cast<std::vector<std::string>*>(&scope), nullptr);
  // Secure like app://, so its pages show these images and media without mixed-content blocks.
  webkit_security_manager_register_uri_scheme_as_secure(
      webkit_web_context_get_security_manager(context), kScheme);
}

}  // namespace zv::platform
