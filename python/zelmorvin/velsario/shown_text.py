"""What the bridge shows of text it did not write itself (a peer's answer, an exception's words,
a URL): the secrets this run was given or read masked by value, control characters made
harmless, its lines kept as they were, and nothing cut.

Every text the bridge prints passes the application's one masker before the page sees it: that
masker hides every credential by its shape (fields named like secrets, authorization schemes, a
URL's userinfo, command lines, blocks over several lines, tokens known by their prefix), and cuts
a long text only after it masked it. What only this run knows is masked here, before the text
leaves: the keys and app secrets it reads from a workspace and the passwords in its endpoints'
URLs never reach the application, which could not find them otherwise (least of all escaped or
in base64)."""

import base64
import json
import re
import urllib.parse

MASK = "***"
# A value shorter than this many characters is never masked by value: a placeholder ("1",
# "sk-test") would turn up as *** in every ordinary text. The application masks by value with the
# same rule and the same minimum (kMinSecretValueChars, src/data/masking/secret_values.hpp); a
# value has no upper length in either. Both run tests/fixtures/masking_by_value_cases.json.
MIN_SECRET_VALUE_CHARS = 8

# Of a secret's base64 text, a middle shorter than this could stand for anything.
MIN_ENCODED_CHARS = 8

_LINE_BREAK = re.compile(r"[\r\n]")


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


def _json_escaped(value, slash, ascii_only):
    """`value` as a JSON string's content, "/" as "\\/" with `slash`."""
    text = json.dumps(value, ensure_ascii=ascii_only)[1:-1]
    return text.replace("/", "\\/") if slash else text


def _forms(value):
    """The forms a program writes `value` in inside another text: escaped in JSON (once or twice,
    "/" as "\\/" or not, other characters as "\\u" escapes or not), URL-encoded (upper- or
    lower-case hex, "/" kept or not, a blank as "+") and in base64."""
    forms = {value}
    for slash in (False, True):
        for ascii_only in (False, True):
            once = _json_escaped(value, slash, ascii_only)
            forms.update({once, _json_escaped(once, slash, ascii_only)})
    encoded = urllib.parse.quote(value, safe="")
    forms.update({encoded, re.sub(r"%[0-9A-F]{2}", lambda m: m.group(0).lower(), encoded),
                  urllib.parse.quote(value, safe="/"), urllib.parse.quote_plus(value, safe="")})
    return forms | _base64_middles(value)


class KnownValues:
    """Secrets known by their value, found in a text in each of their forms (see _forms)."""

    def __init__(self, values=()):
        self._forms = set()
        for value in values:
            self.add(value)

    def add(self, value):
        """Knows `value` from now on, each when it is long enough to be a real secret: over
        several lines, line by line, and whole in the forms that write it on one line (escaped,
        encoded), as the application masks it, never across a line break."""
        if not value:
            return
        for part in [value] + (_LINE_BREAK.split(value) if _LINE_BREAK.search(value) else []):
            # Blanks alone are no secret, however many.
            if len(part) >= MIN_SECRET_VALUE_CHARS and part.strip(" \t\r\n\v\f"):
                self._forms.update(f for f in _forms(part) if not _LINE_BREAK.search(f))

    def __bool__(self):
        return bool(self._forms)

    def found_in(self, text):
        """Whether `text` holds a known value in one of its forms."""
        return any(form in text for form in self._forms)

    def spans(self, text):
        """Where the known values stand in `text`: [start, end) in order, matches that overlap
        or touch joined into one."""
        found = []
        for form in self._forms:
            at = text.find(form)
            while at >= 0:
                found.append((at, at + len(form)))
                at = text.find(form, at + 1)
        found.sort()
        spans = []
        for start, end in found:
            if spans and start <= spans[-1][1]:
                spans[-1][1] = max(spans[-1][1], end)
            else:
                spans.append([start, end])
        return spans

    def mask(self, text):
        """`text` with each of its spans replaced by ***: the text as it was, some ranges
        hidden; never a character repeated or moved."""
        out, copied = [], 0
        for start, end in self.spans(text):
            out += [text[copied:start], MASK]
            copied = end
        return "".join(out) + text[copied:]


_remembered = KnownValues()


def remember_secret(value):
    """Masks `value` in every text shown from now on (see KnownValues.add)."""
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


_BACKSLASH_ESCAPE = re.compile(r"\\u([0-9a-fA-F]{4})|\\x([0-9a-fA-F]{2})|\\(/)")


def _decoded(text):
    def char(match):
        return match.group(3) or chr(int(match.group(1) or match.group(2), 16))
    text = _BACKSLASH_ESCAPE.sub(char, text)
    if "%" in text:
        text = urllib.parse.unquote(text, errors="replace")
    # Escaped surrogate pairs become one character; a lone half becomes U+FFFD.
    return text.encode("utf-16", "surrogatepass").decode("utf-16", "replace")


def masked(text):
    """`text` with every secret this run knows replaced by ***, also where it stands escaped
    ("\\u002d", "%2D": the text is then shown decoded). A text without one is left as it is."""
    text = str(text)
    if not _remembered:
        return text
    text = _remembered.mask(text)
    decoded = _decoded(text)
    return _remembered.mask(decoded) if _remembered.found_in(decoded) else text


# Characters that end a line, whatever they are called: read as the line break they are.
_LINE_ENDS = "\x85\u2028\u2029"


def without_controls(text):
    """Line breaks and tabs kept (the other line separators as line breaks, form and line feeds
    as spaces); any other control character as U+FFFD."""
    return "".join("\n" if ch in _LINE_ENDS else " " if ch in "\v\f"
                   else ch if ch in "\t\n\r" else "\ufffd" if is_control(ch)
                   else ch for ch in text)


def on_one_line(text):
    """A name or a label as a list shows it: every line break and tab a space, any other control
    character as U+FFFD."""
    return "".join(" " if ch in "\t\n\r\v\f" or ch in _LINE_ENDS
                   else "\ufffd" if is_control(ch) else ch for ch in text)


def shown(text):
    """Outside text as an error may carry it: masked by value, no control character acting."""
    return without_controls(masked(text)).strip()
