"""The machine's processes as /proc shows them, for tests that look for what a program started
or left behind."""
import os
from typing import NamedTuple


class Process(NamedTuple):
    pid: int
    parent: int
    state: str  # "Z" for a zombie
    name: str  # as the kernel keeps it: at most 15 characters
    environ: list  # the "NAME=value" entries, as bytes


def processes():
    """Every process that can still be read."""
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat", encoding="utf-8", errors="replace") as f:
                stat = f.read()
            with open(f"/proc/{entry}/environ", "rb") as f:
                environ = f.read().split(b"\0")
        except OSError:
            continue
        state, parent = stat[stat.rindex(")") + 2:].split()[:2]
        yield Process(int(entry), int(parent), state, stat[stat.index("(") + 1:stat.rindex(")")],
                      environ)


def of_root(root):
    """The processes that work on the data root `root`: they carry it in their environment."""
    marker = f"ZELMORVIN_ROOT={root}".encode()
    return [p for p in processes() if marker in p.environ]
