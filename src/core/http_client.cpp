#include "core/http_client.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>

#include "core/size_text.hpp"
#include "core/text.hpp"

namespace zv {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kMaxRedirects = 10;

// What may follow a redirect to another origin: headers that carry nothing of the caller's
// identity. Everything else (Authorization, Cookie, Proxy-Authorization, API keys and tokens
// under any name) stays with the origin the caller named.
constexpr std::string_view kHeadersForAnyOrigin[] = {
    "accept", "accept-encoding", "accept-language", "cache-control", "pragma", "user-agent",
};

const std::optional<std::string> kNoBody;

void global_init_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct UrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;
using Url = std::unique_ptr<CURLU, UrlDeleter>;

std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

std::string_view trim_blanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) {
    s.remove_suffix(1);
  }
  return s;
}

std::string duration_text(std::chrono::milliseconds d) {
  if (d.count() % 1000 == 0) return std::to_string(d.count() / 1000) + " s";
  return std::to_string(d.count()) + " ms";
}

std::string body_limit_text(uint64_t limit) {
  return "response body larger than the limit of " + size_text(limit);
}

// One transfer (one hop of a redirect chain) and what the callbacks learn about it.
struct Transfer {
  CURL* easy = nullptr;
  bool follow_redirects = true;
  bool head_request = false;  // a HEAD: no answer carries a body
  const std::function<bool(const HttpResponse&)>* on_head = nullptr;
  const std::function<bool(std::string_view)>* on_chunk = nullptr;
  std::optional<Clock::time_point> head_deadline;
  std::chrono::milliseconds head_timeout{};
  std::optional<std::chrono::milliseconds> idle_timeout;
  std::optional<uint64_t> max_body;

  HttpResponse head;
  bool head_done = false;
  bool is_redirect_hop = false;  // a 3xx we are going to follow: its body is not delivered
  bool stopped_by_caller = false;
  uint64_t body_bytes = 0;
  Clock::time_point last_body;
  std::optional<std::string> own_error;  // a limit of ours ended the transfer
};

// Answers that never carry a body, whatever length their head declares (that of the resource).
bool has_no_body(long status, bool head_request) {
  return head_request || (status >= 100 && status < 200) || status == 204 || status == 304;
}

bool is_followed_status(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::optional<std::string> location_of(const HttpResponse& head) {
  for (const auto& [name, value] : head.headers) {
    if (name == "location" && !value.empty()) return value;
  }
  return std::nullopt;
}

size_t on_header_line(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  std::string_view line(data, n);
  // Trailer lines after the body belong to no head we report.
  if (t->head_done) return n;
  if (line.starts_with("HTTP/")) {
    // A new response head (after 1xx or a previous hop): start over.
    t->head = HttpResponse{};
    t->head_done = false;
    return n;
  }
  std::string_view content = trim_blanks(line);
  if (!content.empty()) {
    if ((line.front() == ' ' || line.front() == '\t') && !t->head.headers.empty()) {
      // Obsolete line folding: continues the previous value.
      t->head.headers.back().second += " ";
      t->head.headers.back().second += content;
      return n;
    }
    auto colon = content.find(':');
    if (colon == std::string_view::npos) return n;
    t->head.headers.emplace_back(lower(trim_blanks(content.substr(0, colon))),
                                 std::string(trim_blanks(content.substr(colon + 1))));
    return n;
  }
  // End of a head.
  long status = 0;
  curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
  if (status >= 100 && status < 200) return n;
  t->head.status = status;
  t->head_done = true;
  // The body's pauses count from the end of its head (a redirect's too: the clock never
  // measures from before the transfer began).
  t->last_body = Clock::now();
  t->is_redirect_hop =
      t->follow_redirects && is_followed_status(status) && location_of(t->head).has_value();
  // The body of a redirect is not needed: the next hop starts now.
  if (t->is_redirect_hop) return 0;
  if (t->on_head && !(*t->on_head)(t->head)) {
    t->stopped_by_caller = true;
    return 0;
  }
  // Refused before any of the body is read.
  if (auto length = content_length(t->head);
      length && t->max_body && *length > *t->max_body && !has_no_body(status, t->head_request)) {
    t->own_error = body_limit_text(*t->max_body);
    return 0;
  }
  return n;
}

size_t on_body_data(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  // Of a body past the limit, the caller gets exactly the limit, then the error.
  const bool over = t->max_body && n > *t->max_body - t->body_bytes;
  const size_t taken = over ? static_cast<size_t>(*t->max_body - t->body_bytes) : n;
  t->body_bytes += taken;
  t->last_body = Clock::now();
  if (taken > 0 && t->on_chunk && !(*t->on_chunk)(std::string_view(data, taken))) {
    t->stopped_by_caller = true;
    return CURL_WRITEFUNC_ERROR;
  }
  if (over) {
    t->own_error = body_limit_text(*t->max_body);
    return CURL_WRITEFUNC_ERROR;
  }
  return n;
}

// libcurl calls this often while data flows and about once a second while none does.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  const auto now = Clock::now();
  if (!t->head_done && t->head_deadline && now >= *t->head_deadline) {
    t->own_error = "no complete response head within " + duration_text(t->head_timeout);
    return 1;
  }
  if (t->head_done && t->idle_timeout && now - t->last_body >= *t->idle_timeout) {
    t->own_error = "no data received for " + duration_text(*t->idle_timeout);
    return 1;
  }
  return 0;
}

std::string curl_error_text(CURLcode code, const char* buffer) {
  if (buffer && *buffer) return buffer;
  return curl_easy_strerror(code);
}

// A time-out of a request that had gone out and has no time limit of its own (so not the
// connection's) is the low-speed limit's.
bool ended_by_low_speed(CURL* h, CURLcode code, const HttpRequest& r) {
  if (code != CURLE_OPERATION_TIMEDOUT || r.timeout || !r.low_speed) return false;
  curl_off_t sent_at = 0;
  return curl_easy_getinfo(h, CURLINFO_PRETRANSFER_TIME_T, &sent_at) == CURLE_OK && sent_at > 0;
}

std::string low_speed_text(const LowSpeedLimit& limit) {
  return "transfer slower than " + size_text(limit.bytes_per_second) + "/s for " +
         duration_text(limit.window);
}

struct Hop {
  std::string method;
  std::string url;
  const std::optional<std::string>* body;
};

void configure(CURL* h, const HttpRequest& r, const Hop& hop, curl_slist* headers,
               std::optional<std::chrono::milliseconds> remaining, char* error_buffer) {
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_buffer);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_URL, hop.url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  // Redirects are followed here, hop by hop, so every target is checked.
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  if (!r.use_proxy) curl_easy_setopt(h, CURLOPT_NOPROXY, "*");
  if (r.user_agent) curl_easy_setopt(h, CURLOPT_USERAGENT, r.user_agent->c_str());
  if (remaining) {
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS,
                     static_cast<long>(std::max<int64_t>(1, remaining->count())));
  } else if (r.low_speed) {
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(r.low_speed->bytes_per_second));
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(r.low_speed->window.count()));
  }
  if (r.connect_timeout) {
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(r.connect_timeout->count()));
  }
  const std::optional<std::string>& body = *hop.body;
  if (hop.method == "HEAD" && !body) {
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  } else if (hop.method == "GET" && !body) {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  } else {
    if (body) {
      curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
      curl_easy_setopt(h, CURLOPT_POSTFIELDS, body->data());
    }
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, hop.method.c_str());
  }
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
}

bool is_for_any_origin(const std::string& lowered_name) {
  return std::find(std::begin(kHeadersForAnyOrigin), std::end(kHeadersForAnyOrigin),
                   lowered_name) != std::end(kHeadersForAnyOrigin);
}

// Request headers as given (after a redirect to another origin only those for any origin);
// libcurl's own additions for a body (a form content type and "Expect: 100-continue") are
// suppressed unless the caller set them.
Result<Slist> build_headers(const HttpRequest& r, bool has_body, bool other_origin) {
  Slist list;
  auto append = [&](const std::string& line) {
    curl_slist* next = curl_slist_append(list.get(), line.c_str());
    if (next) (void)list.release();  // appended in place: `next` is the same list
    list.reset(next);
    return next != nullptr;
  };
  bool has_content_type = false;
  bool has_expect = false;
  for (const auto& [name, value] : r.headers) {
    // The list holds C strings: a NUL would cut the header, not be sent.
    constexpr std::string_view kNotInName(":\r\n \t\0", 6);
    constexpr std::string_view kNotInValue("\r\n\0", 3);
    if (name.empty() || name.find_first_of(kNotInName) != std::string::npos ||
        value.find_first_of(kNotInValue) != std::string::npos) {
      return fail("invalid header: " + name);
    }
    const std::string key = lower(name);
    if (other_origin && !is_for_any_origin(key)) continue;
    has_content_type |= key == "content-type";
    has_expect |= key == "expect";
    // "Name;" is libcurl's way of sending a header with an empty value.
    if (!append(value.empty() ? name + ";" : name + ": " + value)) return fail("out of memory");
  }
  if (has_body && !has_content_type && !append("Content-Type:")) return fail("out of memory");
  if (!has_expect && !append("Expect:")) return fail("out of memory");
  return list;
}

// Method and body of the next hop, the way browsers treat redirects.
Hop next_hop(const Hop& hop, long status, std::string url) {
  Hop next{hop.method, std::move(url), hop.body};
  if ((status == 303 && hop.method != "HEAD") ||
      ((status == 301 || status == 302) && hop.method == "POST")) {
    next.method = "GET";
    next.body = &kNoBody;
  }
  return next;
}

// Spaces and non-ASCII characters are percent-encoded, as browsers do; every check of a URL
// and the request itself use this one parse.
constexpr unsigned kUrlFlags = CURLU_NON_SUPPORT_SCHEME | CURLU_ALLOW_SPACE | CURLU_URLENCODE;

Status set_url(CURLU* u, const std::string& url) {
  CURLUcode rc = curl_url_set(u, CURLUPART_URL, url.c_str(), kUrlFlags);
  if (rc != CURLUE_OK) return fail(curl_url_strerror(rc));
  return {};
}

Result<std::string> full_url(CURLU* u) {
  char* text = nullptr;
  CURLUcode rc = curl_url_get(u, CURLUPART_URL, &text, 0);
  if (rc != CURLUE_OK || !text) return fail(curl_url_strerror(rc));
  std::string out(text);
  curl_free(text);
  return out;
}

Result<Url> parse_url(const std::string& url) {
  global_init_once();
  Url u(curl_url());
  if (!u) return fail("out of memory");
  ZV_CHECK(set_url(u.get(), url));
  return u;
}

// A URL as requested: user information in it is dropped, so it never becomes credentials.
struct Target {
  std::string url;
  std::string scheme;  // lower case
  std::string origin;  // scheme://host:port, the port spelled out
};

bool is_web_scheme(const std::string& scheme) {
  return scheme == "http" || scheme == "https";
}

// A redirect this client does not follow, named by its status and where it led: an origin at
// most, since the path and query of a Location may carry a token.
std::string unfollowed_redirect(long status, const std::string& where) {
  return "redirect not followed: the server answered HTTP " + std::to_string(status) +
         " with a redirect to " + where;
}

Result<Target> target_of(CURLU* u) {
  for (CURLUPart part : {CURLUPART_USER, CURLUPART_PASSWORD, CURLUPART_OPTIONS}) {
    curl_url_set(u, part, nullptr, 0);
  }
  ZV_TRY(url, full_url(u));
  std::string scheme;
  std::string origin;
  for (auto [part, flags] : {std::pair{CURLUPART_SCHEME, 0u}, std::pair{CURLUPART_HOST, 0u},
                             std::pair{CURLUPART_PORT, unsigned{CURLU_DEFAULT_PORT}}}) {
    char* text = nullptr;
    if (curl_url_get(u, part, &text, flags) == CURLUE_OK && text) {
      origin += lower(text);
      if (part == CURLUPART_SCHEME) scheme = lower(text);
      curl_free(text);
    }
    origin += part == CURLUPART_SCHEME ? "://" : part == CURLUPART_HOST ? ":" : "";
  }
  return Target{std::move(url), std::move(scheme), std::move(origin)};
}

Result<Target> target_of(const std::string& url) {
  // The parser lets C1 controls, separators and bidirectional marks through to the request line.
  if (holds_control_character(url, Tab::Refused)) {
    return fail("invalid URL: control characters are not allowed");
  }
  ZV_TRY(u, parse_url(url));
  return target_of(u.get());
}

// A Location value (absolute or relative) against the URL that answered it.
Result<Target> resolve_reference(const std::string& base, const std::string& reference) {
  ZV_TRY(u, parse_url(base));
  ZV_CHECK(set_url(u.get(), reference));
  return target_of(u.get());
}

Result<HttpResponse> run(const HttpRequest& request, std::optional<uint64_t> max_body,
                         const std::function<bool(const HttpResponse&)>* on_head,
                         const std::function<bool(std::string_view)>* on_chunk) {
  global_init_once();
  const auto started = Clock::now();
  ZV_TRY(first, target_of(request.url));
  Hop hop{request.method.empty() ? "GET" : request.method, std::move(first.url), &request.body};
  // Once the chain has left the caller's origin, the caller's credentials stay behind for good.
  bool left_origin = false;
  for (int redirects = 0;; ++redirects) {
    Easy easy(curl_easy_init());
    if (!easy) return fail("failed to initialise the HTTP client");
    ZV_TRY(headers, build_headers(request, hop.body->has_value(), left_origin));
    std::optional<std::chrono::milliseconds> remaining;
    if (request.timeout) {
      remaining = *request.timeout - std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::steady_clock::now() - started);
      if (remaining->count() <= 0) return fail("Timeout was reached");
    }
    char error_buffer[CURL_ERROR_SIZE] = {};
    configure(easy.get(), request, hop, headers.get(), remaining, error_buffer);

    Transfer t;
    t.easy = easy.get();
    t.follow_redirects = request.follow_redirects;
    t.head_request = hop.method == "HEAD";
    t.on_head = on_head;
    t.on_chunk = on_chunk;
    t.head_timeout = request.head_timeout;
    if (!request.timeout) t.head_deadline = started + request.head_timeout;
    t.idle_timeout = request.idle_timeout;
    t.max_body = max_body;
    curl_easy_setopt(easy.get(), CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy.get(), CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(easy.get(), CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(easy.get(), CURLOPT_HEADERFUNCTION, on_header_line);
    curl_easy_setopt(easy.get(), CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, on_body_data);
    curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, &t);

    CURLcode code = curl_easy_perform(easy.get());
    if (t.own_error) return fail(*t.own_error);
    if (t.stopped_by_caller) return std::move(t.head);
    if (!t.is_redirect_hop) {
      // libcurl refuses a head line past its limit as if memory had run out.
      if (code == CURLE_OUT_OF_MEMORY && !t.head_done) {
        return fail("response header too large (a header line passes " +
                    size_text(CURL_MAX_HTTP_HEADER) + ")");
      }
      if (ended_by_low_speed(easy.get(), code, request))
        return fail(low_speed_text(*request.low_speed));
      if (code != CURLE_OK) return fail(curl_error_text(code, error_buffer));
      if (!t.head_done) return fail("no response head received");
      return std::move(t.head);
    }
    auto target = resolve_reference(hop.url, *location_of(t.head));
    if (!target) return fail(unfollowed_redirect(t.head.status, "an invalid URL"));
    if (!is_web_scheme(target->scheme)) {
      return fail(unfollowed_redirect(
          t.head.status, "a " + target->scheme + ": URL (only http and https are followed)"));
    }
    if (redirects + 1 > kMaxRedirects) {
      return fail(unfollowed_redirect(t.head.status, target->origin) + " after " +
                  std::to_string(kMaxRedirects) + " redirects");
    }
    if (request.redirect_allowed && !request.redirect_allowed(target->url)) {
      return fail(unfollowed_redirect(t.head.status, target->origin) +
                  ", outside what this request may reach");
    }
    hop = next_hop(hop, t.head.status, std::move(target->url));
    left_origin = left_origin || target->origin != first.origin;
    if (left_origin) hop.body = &kNoBody;
  }
}

std::optional<std::string> url_part(const std::string& url, CURLUPart part) {
  auto u = parse_url(url);
  if (!u) return std::nullopt;
  char* text = nullptr;
  if (curl_url_get(u->get(), part, &text, 0) != CURLUE_OK || !text) return std::nullopt;
  std::string out(text);
  curl_free(text);
  return out;
}

}  // namespace

Result<HttpResponse> http_request(const HttpRequest& request, bool* head_received) {
  if (head_received) *head_received = false;
  std::function<bool(const HttpResponse&)> note_head = [&](const HttpResponse&) {
    if (head_received) *head_received = true;
    return true;
  };
  std::string body;
  std::function<bool(std::string_view)> collect = [&](std::string_view chunk) {
    body.append(chunk);
    return true;
  };
  ZV_TRY(response,
         run(request, request.max_body_bytes.value_or(kMaxHeldBodyBytes), &note_head, &collect));
  response.body = std::move(body);
  return response;
}

Result<HttpResponse> http_request_streaming(const HttpRequest& request,
                                            const std::function<bool(const HttpResponse&)>& on_head,
                                            const std::function<bool(std::string_view)>& on_chunk) {
  return run(request, request.max_body_bytes, &on_head, &on_chunk);
}

std::optional<uint64_t> content_length(const HttpResponse& head) {
  for (const auto& [name, value] : head.headers) {
    if (name != "content-length" || value.empty() || value.size() > 19) continue;
    if (!std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }))
      continue;
    return std::stoull(value);
  }
  return std::nullopt;
}

std::optional<std::string> url_scheme(const std::string& url) {
  auto scheme = url_part(url, CURLUPART_SCHEME);
  if (!scheme) return std::nullopt;
  return lower(*scheme);
}

std::optional<std::string> url_host(const std::string& url) {
  auto host = url_part(url, CURLUPART_HOST);
  if (host && host->size() >= 2 && host->front() == '[' && host->back() == ']') {
    return host->substr(1, host->size() - 2);
  }
  return host;
}

bool url_has_userinfo(const std::string& url) {
  return url_part(url, CURLUPART_USER).has_value() || url_part(url, CURLUPART_PASSWORD).has_value();
}

std::string url_encode_component(std::string_view text) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

}  // namespace zv
