"""What the bridge shows of text it did not write itself (a peer's answer, an exception's words,
a URL): secrets masked first, control characters made harmless, and only then cut to length, so
a cut never leaves the start of a secret behind.

Secrets are masked by value (every secret the run was given or read is remembered here) and by
shape (credentials after an authorization scheme, a URL's userinfo, fields named like secrets,
tokens known by their issuer's prefix). Escapes are decoded first ("\\u002d", "%2D"), so an
escaped secret is seen for what it is."""

import re
import urllib.parse

MASK = "***"
SHOWN_LIMIT = 300
# Shorter values are no real secret, and masking them would garble every text.
MIN_REMEMBERED_CHARS = 4

_remembered = set()


def remember_secret(value):
    """Masks `value` in every text shown from now on."""
    if value and len(value) >= MIN_REMEMBERED_CHARS:
        _remembered.add(value)


def is_control(ch, tab_allowed=False):
    """A character that acts instead of showing itself: C0, DEL, C1, the line and paragraph
    separators, the byte order mark and the bidirectional controls."""
    code = ord(ch)
    if ch == "\t":
        return not tab_allowed
    return (code < 0x20 or 0x7F <= code <= 0x9F or code in (0x2028, 0x2029, 0xFEFF, 0x061C,
                                                            0x200E, 0x200F)
            or 0x202A <= code <= 0x202E or 0x2066 <= code <= 0x2069)


def holds_control(text, tab_allowed=False):
    return any(is_control(ch, tab_allowed) for ch in text)


_BACKSLASH_ESCAPE = re.compile(r"\\u([0-9a-fA-F]{4})|\\x([0-9a-fA-F]{2})")


def _decoded(text):
    def char(match):
        return chr(int(match.group(1) or match.group(2), 16))
    text = _BACKSLASH_ESCAPE.sub(char, text)
    if "%" in text:
        text = urllib.parse.unquote(text, errors="replace")
    # Escaped surrogate pairs become one character; a lone half becomes U+FFFD.
    return text.encode("utf-16", "surrogatepass").decode("utf-16", "replace")


_NAME_CHARS = r"A-Za-z0-9_\-"
_TOKEN_PREFIXES = [
    # (prefix, characters that follow, at least this many of them)
    ("sk-", _NAME_CHARS, 16), ("sk_live_", "A-Za-z0-9", 16), ("sk_test_", "A-Za-z0-9", 16),
    ("rk_live_", "A-Za-z0-9", 16), ("rk_test_", "A-Za-z0-9", 16),
    ("ghp_", "A-Za-z0-9", 20), ("gho_", "A-Za-z0-9", 20), ("ghu_", "A-Za-z0-9", 20),
    ("ghs_", "A-Za-z0-9", 20), ("ghr_", "A-Za-z0-9", 20), ("github_pat_", "A-Za-z0-9_", 20),
    ("glpat-", _NAME_CHARS, 20), ("xoxa-", _NAME_CHARS, 10), ("xoxb-", _NAME_CHARS, 10),
    ("xoxp-", _NAME_CHARS, 10), ("xoxr-", _NAME_CHARS, 10), ("xoxs-", _NAME_CHARS, 10),
    ("xapp-", _NAME_CHARS, 10), ("hf_", "A-Za-z0-9", 30), ("pypi-", _NAME_CHARS, 16),
    ("npm_", "A-Za-z0-9", 30), ("AIza", _NAME_CHARS, 30), ("eyJ", _NAME_CHARS + ".", 20),
]
_TOKENS = [re.compile(rf"(?<![{_NAME_CHARS}])({re.escape(prefix)})[{chars}]{{{least},}}")
           for prefix, chars, least in _TOKEN_PREFIXES]
# The userinfo runs to the last "@" before the host.
_USERINFO = re.compile(r"(?i)\b([a-z][a-z0-9+.\-]*+://)(?:[^/\s?#@]*+@)++")
_SCHEME_CREDENTIAL = re.compile(r"(?i)\b(bearer|basic)(\s*+[:=]?\s*+)(?!\*\*\*)[^\s\"',;]++")
# `name = value`, the name quoted or not; a value that starts with an authorization scheme
# keeps the scheme readable ("Basic ***"). Quantifiers never give back, so a long text costs
# time in proportion to its length.
_FIELD = re.compile(r"""(["']?)([A-Za-z0-9_.\-]++)\1\s*+[:=：]\s*+(?!(?i:bearer|basic)\b|\*\*\*)"""
                    r"""("[^"]*+"|'[^']*+'|[^\s"',;&}]++)""")
_SECRET_WORD = re.compile(r"(?i)api[_\-]?key|secret|passw(?:or)?d|passphrase|token(?!s)|"
                          r"authorization|credential|signature|cookie|pwd|access[_\-]?key")
_KEY_WORD = re.compile(r"(?:^|[_.\-])(?i:key)$|[a-z0-9]Key$|^(?i:key)$")
# Text past this much beyond what is shown is not looked at: a secret that starts within what
# is shown ends well before.
_MASK_MARGIN = 4096


def _masked_field(match):
    name, value = match.group(2), match.group(3)
    if not (_SECRET_WORD.search(name) or _KEY_WORD.search(name)):
        return match.group(0)
    masked_value = value[0] + MASK + value[0] if value[:1] in "\"'" else MASK
    return match.group(0)[: match.start(3) - match.start(0)] + masked_value


def masked(text):
    """`text` with its escapes decoded and every secret it shows replaced by ***."""
    text = _decoded(str(text))
    for value in sorted(_remembered, key=len, reverse=True):
        text = text.replace(value, MASK)
    text = _USERINFO.sub(lambda m: m.group(1) + MASK + "@", text)
    text = _SCHEME_CREDENTIAL.sub(lambda m: m.group(1) + m.group(2) + MASK, text)
    text = _FIELD.sub(_masked_field, text)
    for token in _TOKENS:
        text = token.sub(lambda m: m.group(1) + MASK, text)
    return text


def without_controls(text):
    """Line breaks and tabs read as spaces; any other control character as U+FFFD."""
    return "".join(" " if ch in "\t\n\r\v\f\x85\u2028\u2029" else "\ufffd" if is_control(ch)
                   else ch for ch in text)


def shown(text, limit=SHOWN_LIMIT):
    """Outside text as an error may carry it: masked, one line, at most `limit` characters."""
    text = without_controls(masked(str(text)[: limit + _MASK_MARGIN])).strip()
    return text if len(text) <= limit else text[:limit] + "…"
