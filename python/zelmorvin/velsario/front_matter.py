"""The front matter of a SKILL.md: a small YAML subset (mappings, lists, scalars, inline lists
and block scalars), read within a size and a nesting bound so that no skill can stall or break
the reading of the others."""

import json
import re

# The front matter is read from at most this much of the file's start.
MAX_FRONT_MATTER_BYTES = 64 * 1024
# Real front matter nests a few levels.
MAX_DEPTH = 32


_LINE_END = re.compile(r"\r\n|\r|\n")


class FrontMatterError(Exception):
    """The front matter cannot be read within its bounds."""


def _within(depth):
    if depth > MAX_DEPTH:
        raise FrontMatterError(f"front matter nests deeper than {MAX_DEPTH} levels")


def _json_depth(value):
    deepest, stack = 0, [(value, 1)]
    while stack:
        item, depth = stack.pop()
        if isinstance(item, (dict, list)):
            deepest = max(deepest, depth)
            stack.extend((v, depth + 1) for v in (item.values() if isinstance(item, dict)
                                                  else item))
    return deepest


def _inline_json(text, depth):
    try:
        value = json.loads(text)
    except RecursionError:
        raise FrontMatterError(f"front matter nests deeper than {MAX_DEPTH} levels") from None
    _within(depth + _json_depth(value) - 1)
    return value


def _scalar(text, depth):
    text = text.strip()
    if not text:
        return None
    if text[0] == '"':
        try:
            return _inline_json(text, depth)
        except ValueError:
            return text.strip('"')
    if text[0] == "'" and text.endswith("'") and len(text) >= 2:
        return text[1:-1].replace("''", "'")
    if text.startswith("[") and text.endswith("]"):
        _within(depth + 1)
        inner = text[1:-1].strip()
        return [_scalar(part, depth + 1) for part in inner.split(",")] if inner else []
    if text.startswith("{") and text.endswith("}"):
        try:
            return _inline_json(text, depth + 1)
        except ValueError:
            return text
    if " #" in text:
        text = text.split(" #", 1)[0].rstrip()
    lowered = text.lower()
    if lowered in ("true", "yes"):
        return True
    if lowered in ("false", "no"):
        return False
    if lowered in ("null", "~"):
        return None
    if re.fullmatch(r"[-+]?\d+", text):
        return int(text)
    if re.fullmatch(r"[-+]?(\d+\.\d*|\.\d+)([eE][-+]?\d+)?", text):
        return float(text)
    return text


def _indent(line):
    return len(line) - len(line.lstrip(" "))


def _parse_block(lines, start, indent, depth):
    """Parses lines at `indent` from `start`, `depth` levels down; answers (value, next index)."""
    _within(depth)
    i = start
    while i < len(lines) and not lines[i].strip():
        i += 1
    if i < len(lines) and lines[i].lstrip().startswith("- ") or \
            (i < len(lines) and lines[i].strip() == "-"):
        items = []
        while i < len(lines):
            line = lines[i]
            if not line.strip():
                i += 1
                continue
            if _indent(line) != indent or not line.lstrip().startswith("-"):
                break
            rest = line.lstrip()[1:]
            item_indent = indent + 1 + (len(rest) - len(rest.lstrip(" ")))
            rest = rest.strip()
            if re.match(r"^[^\s:'\"][^:]*:(\s|$)", rest):
                # A mapping item: its first key shares the dash's line.
                sub = [" " * item_indent + rest]
                j = i + 1
                while j < len(lines) and (not lines[j].strip() or _indent(lines[j]) > indent):
                    sub.append(lines[j])
                    j += 1
                value, _ = _parse_block(sub, 0, item_indent, depth + 1)
                items.append(value)
                i = j
            else:
                items.append(_scalar(rest, depth))
                i += 1
        return items, i
    mapping = {}
    while i < len(lines):
        line = lines[i]
        if not line.strip() or line.lstrip().startswith("#"):
            i += 1
            continue
        if _indent(line) < indent:
            break
        if _indent(line) > indent or ":" not in line:
            i += 1
            continue
        key, rest = line.strip().split(":", 1)
        key = key.strip().strip("'\"")
        rest = rest.strip()
        i += 1
        if rest in ("|", ">", "|-", ">-", "|+", ">+"):
            block = []
            while i < len(lines) and (not lines[i].strip() or _indent(lines[i]) > indent):
                block.append(lines[i].strip())
                i += 1
            joiner = "\n" if rest.startswith("|") else " "
            mapping[key] = joiner.join(block).strip()
        elif rest:
            mapping[key] = _scalar(rest, depth)
        else:
            j = i
            while j < len(lines) and not lines[j].strip():
                j += 1
            if j < len(lines) and (_indent(lines[j]) > indent or
                                   (_indent(lines[j]) == indent and
                                    lines[j].lstrip().startswith("-"))):
                mapping[key], i = _parse_block(lines, j, _indent(lines[j]), depth + 1)
            else:
                mapping[key] = None
    return mapping, i


def parse_front_matter(text, whole=True):
    """The front matter's mapping ({} when there is none). `text` is the file's start: `whole`
    false says the file goes on past it, so front matter still open at its end is too long.
    Raises FrontMatterError beyond the bounds."""
    # Only these end a line: a U+2028, a form feed or a NEL pasted into a value stays in it,
    # where splitlines() would start a key of its own.
    lines = _LINE_END.split(text.lstrip("\ufeff"))
    if not lines or lines[0].strip() != "---":
        return {}
    try:
        end = next(i for i in range(1, len(lines)) if lines[i].strip() == "---")
    except StopIteration:
        if whole:
            return {}
        raise FrontMatterError(f"front matter longer than {MAX_FRONT_MATTER_BYTES >> 10} KiB"
                               ) from None
    value, _ = _parse_block([line.replace("\t", "  ") for line in lines[1:end]], 0, 0, 1)
    return value if isinstance(value, dict) else {}
