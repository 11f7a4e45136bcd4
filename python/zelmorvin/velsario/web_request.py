"""HTTP for the bridge: http and https only, one time limit for each call as a whole (a peer
that sends a byte now and then cannot stretch it), bodies limited while they are read, a URL's
userinfo never sent, and credentials never carried to another host."""

import json
import os
import re
import threading
import time
import urllib.error
import urllib.parse
import urllib.request

from .given_url import shown_link
from .local_files import parse_json, size_text
from .shown_text import holds_control, remember_secret

USER_AGENT = "zelmorvin-bridge/1.0"
# What the application holds of any answer it reads whole.
MAX_HELD_BODY_BYTES = 64 << 20
_CHUNK_BYTES = 64 << 10
# As many as the application's own client follows; a chain past them is a loop.
MAX_REDIRECTS = 10
# Tests make every limit small with this variable (seconds).
LIMIT_VARIABLE = "VELSARIO_REQUEST_LIMIT_SECONDS"


class NetworkError(Exception):
    """The request could not be sent or answered (no HTTP status)."""


class _TimedOut(Exception):
    pass


class _RefusedRedirect(urllib.error.URLError):
    pass


def time_limit(seconds):
    """A call's limit: `seconds`, or the smaller one a test set."""
    try:
        override = float(os.environ.get(LIMIT_VARIABLE, ""))
    except ValueError:
        return seconds
    return min(seconds, override) if override > 0 else seconds


def base_url(variable, default):
    """A platform's base address: `default`, or the one the variable names (private
    deployments, tests)."""
    return (os.environ.get(variable) or default).rstrip("/")


def key_problem(value, what):
    """Why a key cannot go into a request header (a line break pasted with it, above all), or
    None. The key is masked from now on, and never named in the answer."""
    remember_secret(value)
    if value and (holds_control(value) or not value.isascii() or " " in value):
        return (f"{what} holds a line break, a space, a control or a non-ASCII character: "
                "enter it again without them")
    return None


def checked_url(url):
    """The URL to send: http(s) with a host and a valid port, without its userinfo (the password
    in it is masked from then on). A URL that is none of this is a NetworkError."""
    try:
        parts = urllib.parse.urlsplit(str(url).strip())
    except ValueError:
        # Python's words would quote the host, with a user part that may stand in it.
        raise NetworkError("invalid URL: its host cannot be read") from None
    try:
        parts.port  # noqa: B018 (raises for a port that is no number or out of range)
    except ValueError:
        raise NetworkError("invalid URL: its port is no number from 0 to 65535") from None
    if parts.scheme.lower() not in ("http", "https"):
        raise NetworkError(f"unsupported URL scheme: {parts.scheme or '(none)'}")
    # Readers differ on a backslash before the host ("http://h\\@evil"): which host is meant
    # is unclear.
    if holds_control(url.strip(), tab_allowed=False) or any(c in parts.netloc for c in " \\"):
        raise NetworkError("invalid URL: it holds a control character, or a space or a backslash "
                           "in its host")
    userinfo, _, host = parts.netloc.rpartition("@")
    if userinfo:
        remember_secret(parts.password)
        remember_secret(userinfo)
    if not parts.hostname:
        raise NetworkError("invalid URL: no host")
    if not host.isascii():
        port = "" if parts.port is None else f":{parts.port}"
        host = ascii_host(parts.hostname) + port
    return urllib.parse.urlunsplit((parts.scheme, host, escaped(parts.path),
                                    escaped(parts.query), ""))


def ascii_host(hostname):
    """A host name as a name server and the Host header take it: an internationalised one in its
    ASCII form (IDNA, which reads the ideographic and full-width dots as dots too)."""
    try:
        return hostname.encode("idna").decode("ascii")
    except UnicodeError:
        raise NetworkError("invalid URL: its host cannot be read") from None


def escaped(text):
    """A link's path or query with its spaces and non-ASCII characters percent-encoded (UTF-8),
    as a browser sends a link typed so: a request line holds neither."""
    return re.sub(r"[^\x21-\x7e]+", lambda found: urllib.parse.quote(found.group()), text)


def shown_url(url):
    """The URL as errors name it: without its userinfo and its query (which may carry session
    codes), and, as a link the user typed is quoted, with what stands before an "@" in it masked
    (a password holding a "/" reads as a path)."""
    parts = urllib.parse.urlsplit(url)
    host = parts.netloc.rpartition("@")[2]
    return shown_link(urllib.parse.urlunsplit((parts.scheme, host, parts.path, "", "")))


def joined_url(base, suffix):
    """`base` with `suffix` added to its path, before its query: ".../v1?k=1" + "/models" gives
    ".../v1/models?k=1". `base` is checked as checked_url checks it."""
    parts = urllib.parse.urlsplit(checked_url(base))
    return urllib.parse.urlunsplit((parts.scheme, parts.netloc, parts.path.rstrip("/") + suffix,
                                    parts.query, ""))


def url_path(url):
    return urllib.parse.urlsplit(checked_url(url)).path


def _origin(url):
    """Where a URL leads, without its path and query (they may carry a token)."""
    parts = urllib.parse.urlsplit(url)
    try:
        port = parts.port or {"http": 80, "https": 443}.get(parts.scheme.lower())
    except ValueError:
        port = None
    return f"{parts.scheme.lower()}://{parts.hostname or ''}:{port or ''}"


def _unfollowed(code, target, reason=""):
    """A redirect this client does not follow, named as the application's own client names one:
    its status and where it led, an origin at most."""
    scheme = urllib.parse.urlsplit(target).scheme.lower()
    where = (_origin(target) if scheme in ("http", "https") else
             f"a {scheme or 'relative'}: URL (only http and https are followed)")
    return _RefusedRedirect(f"redirect not followed: the server answered HTTP {code} with a "
                            f"redirect to {where}{reason}")


def _unfollowed_answer(code, headers):
    """A 3xx answer that reached the end of the chain: a redirect without a place to go, or of
    a kind this client never follows."""
    where = " without a Location" if not (headers.get("location") or headers.get("uri")) else \
        ", a status this client does not follow"
    return _RefusedRedirect(f"redirect not followed: the server answered HTTP {code}{where}")


class _CarefulRedirects(urllib.request.HTTPRedirectHandler):
    """Follows at most MAX_REDIRECTS redirects, only to http(s) without userinfo, and never
    carries credentials to another host. A redirect it does not follow fails the request: urllib
    would answer it as the redirect's own status, which reads as success."""

    # urllib's own loop checks would end a loop before ours does, as such an answer.
    max_repeats = max_redirections = MAX_REDIRECTS + 1

    def redirect_request(self, req, fp, code, msg, headers, newurl):
        target = urllib.parse.urlsplit(newurl)
        if target.scheme.lower() not in ("http", "https"):
            raise _unfollowed(code, newurl)
        if "@" in target.netloc:
            raise _unfollowed(code, newurl, ", which names a user")
        redirects = getattr(req, "redirects_followed", 0)
        if redirects >= MAX_REDIRECTS:
            raise _unfollowed(code, newurl, f" after {MAX_REDIRECTS} redirects")
        follow = super().redirect_request(req, fp, code, msg, headers, newurl)
        if follow is not None:
            follow.redirects_followed = redirects + 1
            if target.netloc != urllib.parse.urlsplit(req.full_url).netloc:
                for name in ("Authorization", "X-api-key"):
                    follow.remove_header(name)
        return follow

    def http_error_302(self, req, fp, code, msg, headers):
        try:
            return super().http_error_302(req, fp, code, msg, headers)
        except urllib.error.HTTPError as e:
            if e.fp is not fp:
                raise  # the answer of a later hop: an answer
            # urllib refused it: a scheme it never follows, or a method it does not send on.
            target = urllib.parse.urljoin(req.full_url,
                                          headers.get("location") or headers.get("uri") or "")
            web = urllib.parse.urlsplit(target).scheme.lower() in ("http", "https")
            reason = f" (a {req.get_method()} request is not sent on by HTTP {code})" if web else ""
            raise _unfollowed(code, target, reason) from None

    http_error_301 = http_error_303 = http_error_307 = http_error_308 = http_error_302


_OPENER = urllib.request.build_opener(_CarefulRedirects)


def _read_body(response, deadline, max_bytes):
    length = response.headers.get("Content-Length", "")
    if length.isdigit() and int(length) > max_bytes:
        raise NetworkError(f"answer larger than {size_text(max_bytes)}")
    read = getattr(response, "read1", response.read)
    chunks, size = [], 0
    while True:
        if time.monotonic() >= deadline:
            raise _TimedOut()
        chunk = read(_CHUNK_BYTES)
        if not chunk:
            return b"".join(chunks)
        size += len(chunk)
        if size > max_bytes:
            raise NetworkError(f"answer larger than {size_text(max_bytes)}")
        chunks.append(chunk)


def _exchange(request, deadline, max_bytes, outcome):
    try:
        timeout = max(0.001, deadline - time.monotonic())
        try:
            with _OPENER.open(request, timeout=timeout) as response:
                outcome["answer"] = response.status, _read_body(response, deadline, max_bytes)
        except urllib.error.HTTPError as e:
            with e:
                if 300 <= e.code < 400:
                    # Not followed (no Location, or a status never followed): no answer at all.
                    raise _unfollowed_answer(e.code, e.headers)
                outcome["answer"] = e.code, _read_body(e, deadline, max_bytes)
    except (_TimedOut, TimeoutError):
        # The socket waits the time left at most: its time-out is the call's. Told by the
        # caller, as when this thread is still waiting.
        pass
    except NetworkError as e:
        outcome["error"] = str(e)
    except urllib.error.URLError as e:
        if not isinstance(e.reason, TimeoutError):
            outcome["error"] = str(e.reason)
    except Exception as e:  # noqa: BLE001 (every failure of a request is told the same way)
        outcome["error"] = str(e) or type(e).__name__


def http_request(method, url, headers=None, json_body=None, *, limit,
                 max_bytes=MAX_HELD_BODY_BYTES):
    """One request, ended after `limit` seconds however the peer behaves (name resolution
    included); answers (status, body bytes) for any HTTP status."""
    url = checked_url(url)
    all_headers = {"User-Agent": USER_AGENT, "Accept": "application/json"}
    all_headers.update(headers or {})
    for name, value in all_headers.items():
        if holds_control(value) or not value.isascii():
            raise NetworkError(f"the {name} header holds a control or non-ASCII character")
    data = None
    if json_body is not None:
        data = json.dumps(json_body).encode("utf-8")
        all_headers["Content-Type"] = "application/json"
    request = urllib.request.Request(url, data=data, headers=all_headers, method=method)
    deadline = time.monotonic() + limit
    outcome = {}
    # The request runs beside this thread, which stops waiting at the deadline whatever the
    # request is blocked in; a run ends soon after, taking the request with it.
    worker = threading.Thread(target=_exchange, args=(request, deadline, max_bytes, outcome),
                              daemon=True)
    worker.start()
    worker.join(max(0.0, deadline - time.monotonic()))
    if "answer" in outcome:
        return outcome["answer"]
    if "error" in outcome:
        raise NetworkError(f"request to {shown_url(url)} failed: {outcome['error']}")
    raise NetworkError(f"request to {shown_url(url)} timed out after {limit:g} s")


def http_json(method, url, headers=None, json_body=None, *, limit):
    """(status, parsed JSON or None)."""
    status, body = http_request(method, url, headers, json_body, limit=limit)
    return status, parse_json(body)
