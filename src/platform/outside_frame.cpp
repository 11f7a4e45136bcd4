/*
 * Builds the frame document from a request query: the src parameter is parsed and checked, its
 * origin becomes the only frame source of the policy, and the URL and optional title are escaped
 * into a single full-size iframe.
 */
#include "platform/outside_frame.hpp"

#include <glib.h>

#include <algorithm>
#include <memory>

namespace zv::platform {

namespace {

struct UriDeleter {
  void operator()(GUri* uri) const { g_uri_unref(uri); }
};
struct TableDeleter {
  void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};

std::string escaped(const char* text) {
  char* markup = g_markup_escape_text(text, -1);
  std::string out = markup;
  g_free(markup);
  return out;
}

// A host a policy source can name as it is: a DNS name or an IPv4 address.
bool plain_host(std::string_view host) {
  // Only lowercase letters, digits, dots and hyphens, so IPv6 literals and any other character are
  // refused; the caller lowercases first.
  return !host.empty() && host.front() != '.' && host.front() != '-' &&
         std::all_of(host.begin(), host.end(), [](char c) {
           return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
         });
}

struct Origin {
  std::string origin;  // scheme://host[:port], for the policy
  std::string url;     // the whole address, as the frame loads it
};

Result<Origin> checked_origin(const char* src) {
  GError* error = nullptr;
  // The encoded flag keeps percent escapes as written, so the URL handed to the frame is the one
  // received.
  std::unique_ptr<GUri, UriDeleter> uri(g_uri_parse(src, G_URI_FLAGS_ENCODED, &error));
  if (!uri) {
    std::string why = error->message;
    g_error_free(error);
    return fail("the frame's address is not a URL: " + why);
  }
  std::string scheme = g_uri_get_scheme(uri.get());
  if (scheme != "http" && scheme != "https")
    return fail("the frame's address is not an http(s) URL");
  if (g_uri_get_userinfo(uri.get())) return fail("the frame's address names a user");
  const char* host_text = g_uri_get_host(uri.get());
  std::string host = host_text ? host_text : "";
  std::transform(host.begin(), host.end(), host.begin(),
                 [](unsigned char c) { return static_cast<char>(g_ascii_tolower(c)); });
  if (!plain_host(host)) return fail("the frame's address has no plain host name");
  std::string origin = scheme + "://" + host;
  if (int port = g_uri_get_port(uri.get()); port > 0) origin += ":" + std::to_string(port);
  char* whole = g_uri_to_string(uri.get());
  Origin out{origin, whole};
  g_free(whole);
  return out;
}

}  // namespace

Result<FrameDocument> outside_frame_document(std::string_view query) {
  GError* error = nullptr;
  std::unique_ptr<GHashTable, TableDeleter> params(g_uri_parse_params(
      query.data(), static_cast<gssize>(query.size()), "&", G_URI_PARAMS_WWW_FORM, &error));
  if (!params) {
    std::string why = error->message;
    g_error_free(error);
    return fail("the frame's query is not readable: " + why);
  }
  auto* src = static_cast<const char*>(g_hash_table_lookup(params.get(), "src"));
  if (!src) return fail("the frame names no address");
  ZV_TRY(target, checked_origin(src));
  auto* title = static_cast<const char*>(g_hash_table_lookup(params.get(), "title"));
  FrameDocument doc;
  // Only the target origin may be framed; 'unsafe-inline' is there for the document's own style
  // element.
  doc.csp = "default-src 'none'; style-src 'unsafe-inline'; frame-src " + target.origin;
  // Both attribute values go through markup escaping, so a quote in the URL or title cannot end
  // the attribute; a missing title gives an empty one.
  doc.html =
      "<!doctype html><html><head><meta charset=\"utf-8\"><style>html,body,iframe{margin:0;"
      "border:0;width:100%;height:100%;display:block;overflow:hidden}</style></head><body>"
      "<iframe src=\"" +
      escaped(target.url.c_str()) + "\" title=\"" + escaped(title ? title : "") +
      "\"></iframe></body></html>";
  return doc;
}

}  // namespace zv::platform
