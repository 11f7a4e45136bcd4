"""What the bridge shows of text it did not write itself (a peer's answer, an exception's words,
a URL): secrets masked first, control characters made harmless, and only then cut to length, so
a cut never leaves the start of a secret behind.

Secrets are masked by value (every secret the run was given or read is remembered here) and by
shape (credentials after an authorization scheme, a URL's userinfo, fields named like secrets,
tokens known by their issuer's prefix). Escapes are decoded first ("\\u002d", "%2D"), so an
escaped secret is seen for what it is."""

import base64
import re
import urllib.parse

MASK = "***"
SHOWN_LIMIT = 300
# Shorter values are no real secret, and masking them would garble every text.
MIN_REMEMBERED_CHARS = 4

# Of a secret's base64 text, a middle shorter than this could stand for anything.
MIN_ENCODED_CHARS = 8

_remembered = set()


def _base64_middles(value):
    """What stays the same of `value`'s base64 text wherever it stands in the encoded bytes
    (alone, or inside "user:key"): the groups of whole bytes of `value` at each of the three
    alignments, in the standard and the URL alphabet."""
    data = value.encode("utf-8", "surrogatepass")
    middles = set()
    for shift in range(3):
        aligned = b"\0" * shift + data
        middle = aligned[3 if shift else 0: len(aligned) // 3 * 3]
        text = base64.b64encode(middle).decode("ascii")
        if len(text) >= MIN_ENCODED_CHARS:
            middles.update({text, text.replace("+", "-").replace("/", "_")})
    return middles


def remember_secret(value):
    """Masks `value` in every text shown from now on, also where a peer quotes it in base64."""
    if value and len(value) >= MIN_REMEMBERED_CHARS:
        _remembered.add(value)
        _remembered.update(_base64_middles(value))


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
_USERINFO = re.compile(r"(?i)(?<![a-z0-9+.\-])([a-z][a-z0-9+.\-]*+://)(?:[^/\s?#@]*+@)++")
_SCHEME_CREDENTIAL = re.compile(r"(?i)\b(bearer|basic)(\s*+[:=]?\s*+)(?!\*\*\*)[^\s\"',;]++")
# `name = value`, the name quoted or not. Only a secret's name takes its value along: any other
# value is read on, for a secret named inside it ("error: token=..."). A name starts a word, and
# quantifiers never give back, so a long text costs time in proportion to its length.
_FIELD_NAME = re.compile(r"""(["']?)(?<![A-Za-z0-9_.\-])([A-Za-z0-9_.\-]++)\1\s*+[:=：]\s*+""")
# A value that starts with an authorization scheme keeps the scheme readable ("Basic ***").
_FIELD_VALUE = re.compile(r"""(?!(?i:bearer|basic)\b|\*\*\*)("[^"]*+"|'[^']*+'|[^\s"',;&}]++)""")
_SECRET_WORD = re.compile(r"(?i)api[_\-]?key|secret|passw(?:or)?d|passphrase|token(?!s)|"
                          r"authorization|credential|signature|cookie|pwd|access[_\-]?key")
_KEY_WORD = re.compile(r"(?:^|[_.\-])(?i:key)$|[a-z0-9]Key$|^(?i:key)$")
# A text is looked at this far past what is shown; when it is cut, this much of its masked end
# is never shown, so no secret up to this long shows a start the cut left unmasked.
_MASK_MARGIN = 4096
# However much masking shortens a text, no more of it than this is looked at.
_MAX_LOOKED_AT = 256 * 1024


def _masked_fields(text):
    parts, kept, at = [], 0, 0
    while field := _FIELD_NAME.search(text, at):
        at = field.end()
        name = field.group(2)
        if not (_SECRET_WORD.search(name) or _KEY_WORD.search(name)):
            continue
        value = _FIELD_VALUE.match(text, at)
        if value:
            quote = value.group(1)[0] if value.group(1)[0] in "\"'" else ""
            parts += [text[kept:at], quote + MASK + quote]
            kept = at = value.end()
    return "".join(parts) + text[kept:]


def masked(text):
    """`text` with its escapes decoded and every secret it shows replaced by ***."""
    text = _decoded(str(text))
    for value in sorted(_remembered, key=len, reverse=True):
        text = text.replace(value, MASK)
    text = _USERINFO.sub(lambda m: m.group(1) + MASK + "@", text)
    text = _SCHEME_CREDENTIAL.sub(lambda m: m.group(1) + m.group(2) + MASK, text)
    text = _masked_fields(text)
    for token in _TOKENS:
        text = token.sub(lambda m: m.group(1) + MASK, text)
    return text


def without_controls(text):
    """Line breaks and tabs read as spaces; any other control character as U+FFFD."""
    return "".join(" " if ch in "\t\n\r\v\f\x85\u2028\u2029" else "\ufffd" if is_control(ch)
                   else ch for ch in text)


def shown(text, limit=SHOWN_LIMIT):
    """Outside text as an error may carry it: masked, one line, at most `limit` characters."""
    text = str(text)
    looked_at = limit + _MASK_MARGIN
    while True:
        part = masked(text[:looked_at])
        cut = looked_at < len(text)
        # Masking shortens a text (an escape, a long secret): then more of it is looked at.
        if not cut or len(part) >= limit + _MASK_MARGIN or looked_at >= _MAX_LOOKED_AT:
            break
        looked_at *= 4
    if cut:
        # A secret the cut went through is not masked: its start stays out of what is shown.
        part = part[: max(0, len(part) - _MASK_MARGIN)]
    part = without_controls(part).strip()
    return part if len(part) <= limit else part[:limit] + "…"
