"""Files of a workspace, read without surprises: never through a FIFO or a device, never more
than a cap, and JSON parsed within the interpreter's bounds."""

import errno
import json
import os
import stat

from .output import BridgeFailure

# .env and the other small files of a workspace: the application's own cap.
MAX_SMALL_FILE_BYTES = 4 * 1024 * 1024


def _read_regular(path, cap, dir_fd, follow):
    """(at most cap + 1 bytes of the file, None when nothing is at the path)."""
    flags = os.O_RDONLY | os.O_NONBLOCK | os.O_CLOEXEC | (0 if follow else os.O_NOFOLLOW)
    try:
        fd = os.open(path, flags, dir_fd=dir_fd)
    except FileNotFoundError:
        return None
    except OSError as e:
        reason = "a link" if not follow and e.errno == errno.ELOOP else e.strerror
        raise BridgeFailure(f"cannot read {path}: {reason}") from None
    try:
        if not stat.S_ISREG(os.fstat(fd).st_mode):
            raise BridgeFailure(f"cannot read {path}: not a regular file")
        chunks, size = [], 0
        while size <= cap:
            chunk = os.read(fd, cap + 1 - size)
            if not chunk:
                break
            chunks.append(chunk)
            size += len(chunk)
    except OSError as e:
        raise BridgeFailure(f"cannot read {path}: {e.strerror}") from None
    finally:
        os.close(fd)
    return b"".join(chunks)


def read_small_file(path, cap=MAX_SMALL_FILE_BYTES, dir_fd=None, follow=True):
    """The bytes of a small regular file, or None when nothing is at the path.

    Opened without blocking, so a FIFO in the file's place cannot hang the run, and refused
    unless it is a regular file of at most `cap` bytes (a link to /dev/zero must not fill
    memory); with `follow` false a link is refused too. `path` is taken relative to the open
    folder `dir_fd` when one is given. Any other failure is a BridgeFailure naming the file."""
    data = _read_regular(path, cap, dir_fd, follow)
    if data is not None and len(data) > cap:
        raise BridgeFailure(f"cannot read {path}: larger than {size_text(cap)}")
    return data


def read_file_start(path, cap, dir_fd=None, follow=True):
    """(the first `cap` bytes of a regular file, whether it goes on past them), or None when
    nothing is at the path; refused as read_small_file refuses."""
    data = _read_regular(path, cap, dir_fd, follow)
    return None if data is None else (data[:cap], len(data) > cap)


def size_text(size):
    return f"{size >> 20} MiB" if size >= 1 << 20 else f"{size >> 10} KiB"


def parse_json(data):
    """The document, or None when the bytes are no JSON (or nest beyond what can be read)."""
    try:
        return json.loads(data.decode("utf-8", "replace") if isinstance(data, bytes) else data)
    except (ValueError, RecursionError):
        return None


def read_json_file(path):
    """The parsed file, or None when it is missing or no JSON."""
    data = read_small_file(path)
    return None if data is None else parse_json(data)


def read_env_file(workspace_dir):
    """The workspace .env as a dict (comments, blank lines and malformed lines skipped).

    Lines end at a line feed only, as the application's editor writes them: any other
    character that str.splitlines() or universal newlines would take for a line end (\\r,
    \\v, U+2028, ...) stays inside its value, so it can never start a key of its own."""
    values = {}
    data = read_small_file(os.path.join(workspace_dir, ".env"))
    if data is None:
        return values
    for line in data.decode("utf-8", errors="replace").split("\n"):
        line = line.strip()
        if not line or line.startswith("#") or "=" not in line:
            continue
        key, value = line.split("=", 1)
        key = key.strip()
        if key.startswith("export "):
            key = key[len("export "):].strip()
        value = value.strip()
        if len(value) >= 2 and value[0] == value[-1] and value[0] in "\"'":
            value = value[1:-1]
        values[key] = value
    return values


def text_of(value):
    """A scalar read from outside JSON as text; anything else (a list, a map) as ""."""
    if isinstance(value, str):
        return value
    if isinstance(value, (int, float)) and not isinstance(value, bool):
        return str(value)
    return ""
