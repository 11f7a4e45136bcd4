"""A URL the application hands the bridge as a flag (--url, --base-url, --domain).

A command line is readable by every user of the machine, so the parts of a URL that may hold a
secret travel in the environment, as the API key does: its user part (before the host, with its
"@") in VELSARIO_<FLAG>_USER, and its query and fragment (from the first "?" or "#", with it) in
VELSARIO_<FLAG>_QUERY; the flag holds the rest. The URL is put back together here exactly as it
was given, and those parts are masked in everything the run shows."""

import os
import urllib.parse

from .output import BridgeFailure
from .shown_text import remember_secret

URL_FLAGS = ("url", "base_url", "domain")


def _secret_part(variable):
    part = os.environ.get(variable, "")
    remember_secret(part)
    remember_secret(part.strip("@?#"))
    return part


def given_url(value, dest):
    """The URL given for the flag `dest` (its argparse name), whole again."""
    stem = f"VELSARIO_{dest.upper()}"
    user, query = _secret_part(f"{stem}_USER"), _secret_part(f"{stem}_QUERY")
    if user:
        head, slashes, rest = value.partition("//")
        if not slashes:
            raise BridgeFailure(f"--{dest.replace('_', '-')} names no host for its user part")
        value = head + slashes + user + rest
    return value + query


def with_given_urls(args):
    """`args` (parsed flags) with each URL flag whole again."""
    for dest in URL_FLAGS:
        value = getattr(args, dest, None)
        if value is not None:
            setattr(args, dest, given_url(value, dest))
    return args


def shown_source(url):
    """A source as the program records and shows it: without the user part of its URL, and with
    its query and fragment masked (they may carry a token); a path as it is."""
    text = url.strip()
    try:
        parts = urllib.parse.urlsplit(text)
    except ValueError:
        return text
    if not parts.scheme and not parts.netloc:
        return text
    host = parts.netloc.rpartition("@")[2]
    return urllib.parse.urlunsplit((parts.scheme, host, parts.path, "***" if parts.query else "",
                                    "***" if parts.fragment else ""))
