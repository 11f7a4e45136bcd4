"""What a run prints: one JSON document on standard output, or a failure on standard error."""

import json
import sys

from .shown_text import masked, shown

# A list answer is cut at this many entries: more than any real list holds, few enough that the
# page never receives a flood.
MAX_LIST_ENTRIES = 5000
# Fields that carry a problem's words (ours or a peer's): no control character acts in them.
PROBLEM_FIELDS = ("error", "detail", "message")


class BridgeFailure(Exception):
    """Ends the run with a non-zero exit; the message goes to standard error, shown safely."""


def _safe(value, key=None):
    """Every text of an answer with the secrets this run knows masked (the application masks
    every other shape, and cuts a problem's words, once it has read the answer)."""
    if isinstance(value, dict):
        return {k: _safe(v, k) for k, v in value.items()}
    if isinstance(value, list):
        return [_safe(v) for v in value]
    if isinstance(value, str):
        return shown(value) if key in PROBLEM_FIELDS else masked(value)
    return value


def _text(text):
    """`text` as UTF-8 can carry it: a name that was no valid text (a path's odd bytes, a lone
    escaped surrogate) keeps U+FFFD in their place, as the application shows such paths."""
    return text.encode("utf-16", "surrogatepass").decode("utf-16", "replace")


def emit(document):
    sys.stdout.write(_text(json.dumps(_safe(document), ensure_ascii=False)) + "\n")


def fail_output(text):
    sys.stderr.write(_text(shown(text)) + "\n")
