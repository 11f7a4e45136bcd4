"""A link the user typed, as the bridge is given it (--url, --base-url, --domain).

A command line is readable by every user of the machine, and a link may carry a password or a
token wherever a mistyped one puts it: the application gives each link whole in the
environment, in VELSARIO_<FLAG> (VELSARIO_URL, VELSARIO_BASE_URL, VELSARIO_DOMAIN), never as a
word of the command line; a flag given on the command line (a run by hand) is taken first. What
of a link may be a credential (link_credentials) is masked in everything the run shows from
then on, and a message quotes a link as shown_link shows it."""

import os
import re
import urllib.parse

from .output import BridgeFailure
from .shown_text import MASK, remember_secret

URL_FLAGS = ("url", "base_url", "domain")

# What names a scheme at the start of a link, however mistyped: "<letters>:" or "<letters>："
# followed by slashes or backslashes, "<letters>//", or a leading "//".
_SCHEME = re.compile(r"[/\\]{2,}|[A-Za-z][A-Za-z0-9+.\-]*(?:[:：][/\\]+|[/\\]{2,})")


def _credential_spans(text):
    """The spans of `text` (without the white space around it) that may be a credential: what
    stands between the part that names a scheme and the last "@", and what follows the first "?"
    or "#" after that part. The application reads a link the same way (link_credentials in
    src/bridge/url_argument.cpp)."""
    named = _SCHEME.match(text)
    start = named.end() if named else 0
    spans = []
    at = text.rfind("@", start)
    if at > start:
        spans.append((start, at))
    query = min((i for i in (text.find("?", start), text.find("#", start)) if i >= 0),
                default=-1)
    if 0 <= query < len(text) - 1:
        spans.append((query + 1, len(text)))
    return spans


def link_credentials(text):
    """The parts of the link `text` that may be a credential: those _credential_spans finds, and
    of the one before the "@", what follows its first ":" (a password)."""
    text = text.strip()
    parts = []
    for begin, end in _credential_spans(text):
        parts.append(text[begin:end])
        if end < len(text) and ":" in parts[-1]:
            password = parts[-1].partition(":")[2]
            if password:
                parts.append(password)
    return parts


def shown_link(text):
    """A link as a message quotes it: as it was typed (without the white space around it), with
    each part that may be a credential as ***."""
    text = text.strip()
    masked = [False] * len(text)
    for begin, end in _credential_spans(text):
        masked[begin:end] = [True] * (end - begin)
    shown, hiding = [], False
    for ch, hidden in zip(text, masked):
        if hidden and not hiding:
            shown.append(MASK)
        elif not hidden:
            shown.append(ch)
        hiding = hidden
    return "".join(shown)


def given_url(value, dest):
    """The link given for the flag `dest` (its argparse name): the flag's value, else the one the
    environment holds, else None. What of it may be a credential is masked from now on."""
    if value is None:
        value = os.environ.get(f"VELSARIO_{dest.upper()}")
    if value is not None:
        for part in link_credentials(value):
            remember_secret(part)
    return value


def with_given_urls(args, required):
    """`args` (parsed flags) with each link flag taken from the environment where the command line
    has none; a flag in `required` that neither gives is a BridgeFailure."""
    for dest in URL_FLAGS:
        if hasattr(args, dest):
            setattr(args, dest, given_url(getattr(args, dest), dest))
            if getattr(args, dest) is None and dest in required:
                flag = "--" + dest.replace("_", "-")
                raise BridgeFailure(f"{args.command} needs {flag} (or VELSARIO_{dest.upper()})")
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
