"""The skills of a workspace: <workspace>/skills/<folder>/SKILL.md.

Every skill there is one the user installed, whatever its file says of itself: none is the
system's (the backend's own skills live in its package), each follows the enable list and can be
uninstalled. Each skill is read on its own, without following links and never opening a FIFO or
a device: one whose SKILL.md cannot be read is listed as broken (the page shows it, and it can
be uninstalled), and never keeps the others from being read. What the list shows of a skill
holds no control character.

Beside the skills, hidden folders of the program's own hold a skill being built or being
removed; a folder whose writer is gone is removed by the next install or uninstall, and the
skills that an install killed part-way had placed go back with it."""

import contextlib
import errno
import fcntl
import hashlib
import json
import os
import stat
import tempfile
import time
from pathlib import Path
from typing import NamedTuple

from .front_matter import MAX_FRONT_MATTER_BYTES, FrontMatterError, parse_front_matter
from .local_files import parse_json, read_file_start, read_small_file, text_of
from .output import BridgeFailure
from .shown_text import is_control, on_one_line
from .web_request import time_limit

SKILL_FILE = "SKILL.md"
SOURCE_FILE = ".skill-source.json"
# The program's own work folders: ".zv-staging-<pid>-<start ticks>-…" and
# ".zv-removing-<pid>-<start ticks>-…".
WORK_KINDS = ("staging", "removing")
# In a staging folder while its skills are being placed: which they are.
PLAN_FILE = "placing.json"
# How often an install waiting to place its skills looks whether it may.
PLACING_POLL_SECONDS = 0.05
# Longer than any install takes to check and place its skills.
PLACING_SECONDS = 60


class UnreadableSkill(Exception):
    """A skill's SKILL.md cannot be read; the message says why."""


def skills_root(workspace_dir):
    return Path(workspace_dir) / "skills"


# What the user can do about a folder the run cannot write into, by the reason.
_WRITE_ADVICE = {errno.EACCES: "give it back its write permission",
                 errno.EPERM: "give it back its write permission",
                 errno.EROFS: "make its disk writable",
                 errno.ENOSPC: "free some space on its disk",
                 errno.EDQUOT: "free some space on its disk"}


def unwritable(folder, error):
    """The failure of a write into `folder`, told as what could not be written and what to do."""
    advice = _WRITE_ADVICE.get(error.errno)
    return BridgeFailure(f"cannot write into {folder}: {error.strerror}" +
                         (f": {advice}, then try again" if advice else ""))


def disk_refusal(folder, error):
    """The failure `error` of a write into `folder` told as unwritable tells it, when the user
    can do something about it (a full or read-only disk, a permission); else None."""
    return unwritable(folder, error) if error.errno in _WRITE_ADVICE else None


def made_folder(path, told=None):
    """Makes the folder `path`; a failure is told as unwritable tells it, of the folder `told`
    (the one the user knows that it lies in), else of its parent."""
    try:
        os.mkdir(path)
    except OSError as e:
        raise unwritable(told or Path(path).parent, e) from None


def real_skills_root(workspace_dir, create):
    """The skills folder to write into: a real folder, never a link (made when `create`)."""
    root = skills_root(workspace_dir)
    if create and not os.path.lexists(root):
        try:
            root.mkdir(parents=True, exist_ok=True)
        except OSError as e:
            raise unwritable(Path(e.filename or root).parent, e) from None
    try:
        mode = os.lstat(root).st_mode
    except OSError as e:
        raise BridgeFailure(f"cannot use {root}: {e.strerror}") from None
    if not stat.S_ISDIR(mode):
        raise BridgeFailure(f"cannot use {root}: not a folder (a link or a file)")
    return root


def _open_folder(path, dir_fd=None):
    return os.open(path, os.O_RDONLY | os.O_DIRECTORY | os.O_NOFOLLOW | os.O_CLOEXEC,
                   dir_fd=dir_fd)


def read_skill_meta(directory):
    """The front matter of the skill in `directory`; UnreadableSkill says why there is none to
    read (SKILL.md missing, a link, no regular file, unreadable, beyond the bounds)."""
    try:
        fd = _open_folder(directory)
    except OSError as e:
        raise UnreadableSkill(f"{directory}: {e.strerror}") from None
    try:
        start = read_file_start(SKILL_FILE, MAX_FRONT_MATTER_BYTES, dir_fd=fd, follow=False)
        if start is None:
            raise UnreadableSkill(f"{SKILL_FILE} is missing")
        text, more = start
        return parse_front_matter(text.decode("utf-8", "replace"), whole=not more)
    except (BridgeFailure, FrontMatterError) as e:
        raise UnreadableSkill(str(e)) from None
    finally:
        os.close(fd)


def declared_name(directory):
    """The name a skill's front matter declares, or "" (also when it cannot be read)."""
    try:
        return text_of(read_skill_meta(directory).get("name"))
    except UnreadableSkill:
        return ""


def _shows_as_itself(ch):
    return not (is_control(ch) or 0xD800 <= ord(ch) <= 0xDFFF)


def folder_id(name):
    """The id a skill folder is listed and named by: its name, where that is text that shows as
    itself and holds no backslash; else the name with each byte that is no UTF-8 written \\xNN,
    each control character \\uNNNN and each backslash doubled. A command finds the folder again
    by its id, and no two folders share one: only an escaped id holds a backslash, and each
    reads back one way."""
    if "\\" not in name and all(map(_shows_as_itself, name)):
        return name

    def escaped(ch):
        code = ord(ch)
        if 0xDC80 <= code <= 0xDCFF:  # a byte that is no UTF-8, as the file system names it
            return f"\\x{code - 0xDC00:02x}"
        if ch == "\\":
            return "\\\\"
        return ch if _shows_as_itself(ch) else f"\\u{code:04x}"
    return "".join(map(escaped, name))


def skill_folders(workspace_dir):
    """Names of the entries of the skills folder that are real folders holding an entry named
    SKILL.md, whatever it is; a folder that cannot be looked into counts too (it is listed as
    broken, so that it can be removed). Hidden entries are no skills, and neither are those an
    install that was killed part-way had placed: they go with the next install or uninstall."""
    root = skills_root(workspace_dir)
    try:
        entries = sorted(os.scandir(root), key=lambda e: e.name)
    except (FileNotFoundError, NotADirectoryError):
        return []
    except OSError as e:
        raise BridgeFailure(f"cannot read {root}: {e.strerror}") from None
    unfinished = placed_by_dead_installs(root)
    found = []
    for entry in entries:
        if entry.name.startswith(".") or entry.name in unfinished or \
                not entry.is_dir(follow_symlinks=False):
            continue
        try:
            os.lstat(os.path.join(entry.path, SKILL_FILE))
        except FileNotFoundError:
            continue
        except OSError:
            pass
        found.append(entry.name)
    return found


def skill_allowlist(workspace_dir):
    try:
        data = read_small_file(os.path.join(workspace_dir, "data", "skills.json"))
    except BridgeFailure:
        data = None
    doc = parse_json(data) if data is not None else None
    if isinstance(doc, dict) and isinstance(doc.get("external_allowlist"), list):
        return {text_of(x) for x in doc["external_allowlist"]}
    return None


def text_map(value):
    return {str(k): text_of(v) for k, v in value.items()} if isinstance(value, dict) else None


def optional_text(value):
    """A front-matter scalar as text (a number written bare is still a name); anything else None."""
    if isinstance(value, str):
        return value
    return text_of(value) or None


def source_record(directory):
    """What the install of the skill in `directory` wrote down of it: {"source_url": the source
    as shown, "content": skill_content of the files it placed} (the content missing where an
    earlier version wrote the record), or {} when there is none to read."""
    try:
        fd = _open_folder(directory)
    except OSError:
        return {}
    try:
        data = read_small_file(SOURCE_FILE, dir_fd=fd, follow=False)
    except BridgeFailure:
        return {}
    finally:
        os.close(fd)
    doc = parse_json(data) if data is not None else None
    return doc if isinstance(doc, dict) else {}


def source_url(directory):
    return optional_text(source_record(directory).get("source_url"))


def skill_content(directory):
    """What the files of the skill folder `directory` are, as one text: a digest of every
    folder, file and link below it by its path and its content (links not followed, the install's
    own record left out). Two folders holding the same files give the same text, wherever they
    lie; None when a part cannot be read. One folder of each level down is open at a time."""
    digest = hashlib.sha256()
    try:
        top = _open_folder(directory)
    except OSError:
        return None
    # From the top down to the folder being read: (open folder, its path, names still to read).
    levels = [(top, b"", None)]
    try:
        while levels:
            fd, where, names = levels[-1]
            if names is None:
                names = iter(sorted(n for n in os.listdir(fd) if where or n != SOURCE_FILE))
                levels[-1] = (fd, where, names)
            name = next(names, None)
            if name is None:
                os.close(levels.pop()[0])
                continue
            path = where + b"/" + os.fsencode(name)
            mode = os.stat(name, dir_fd=fd, follow_symlinks=False).st_mode
            if stat.S_ISDIR(mode):
                digest.update(b"d%d:%s" % (len(path), path))
                levels.append((_open_folder(name, fd), path, None))
            elif stat.S_ISREG(mode):
                digest.update(b"f%d:%s%s" % (len(path), path, _file_digest(name, fd)))
            elif stat.S_ISLNK(mode):
                target = os.fsencode(os.readlink(name, dir_fd=fd))
                digest.update(b"l%d:%s%d:%s" % (len(path), path, len(target), target))
            else:
                digest.update(b"o%d:%s" % (len(path), path))
    except OSError:
        return None
    finally:
        for fd, _, _ in levels:
            os.close(fd)
    return "sha256:" + digest.hexdigest()


def _file_digest(name, dir_fd):
    fd = os.open(name, os.O_RDONLY | os.O_NOFOLLOW | os.O_NONBLOCK | os.O_CLOEXEC,
                 dir_fd=dir_fd)
    try:
        digest = hashlib.sha256()
        while chunk := os.read(fd, 1 << 16):
            digest.update(chunk)
        return digest.digest()
    finally:
        os.close(fd)


def shown_texts(value):
    """Every text in `value` (keys included) as the page may show it: no control character."""
    if isinstance(value, str):
        return on_one_line(value)
    if isinstance(value, dict):
        return {shown_texts(k): shown_texts(v) for k, v in value.items()}
    if isinstance(value, list):
        return [shown_texts(v) for v in value]
    return value


def skill_record(workspace_dir, folder, allowlist):
    """What the list shows of the skill in `folder`."""
    directory = skills_root(workspace_dir) / folder
    skill_id = folder_id(folder)
    record = {
        "skill_id": skill_id,
        "name": skill_id,
        "description": "",
        "name_i18n": None,
        "description_i18n": None,
        # Installed, whatever its file says: the system's skills are not kept here.
        "system": False,
        "enabled": allowlist is None or skill_id in allowlist,
        "tool_name": None,
        "category": None,
        "path": str(directory / SKILL_FILE),
        "source_url": source_url(directory),
        "config": None,
    }
    try:
        meta = read_skill_meta(directory)
    except UnreadableSkill as e:
        # Listed all the same: the user can see it and remove it.
        record.update(description=f"{SKILL_FILE} cannot be read: {e}", broken=True, error=str(e))
        return shown_texts(record)
    config = meta.get("config")
    record.update(
        name=text_of(meta.get("name")) or skill_id,
        description=text_of(meta.get("description")),
        name_i18n=text_map(meta.get("name_i18n")),
        description_i18n=text_map(meta.get("description_i18n")),
        tool_name=optional_text(meta.get("tool_name")),
        category=optional_text(meta.get("category")),
        config=[f for f in config if isinstance(f, dict)] if isinstance(config, list) else None,
    )
    return shown_texts(record)


class InstalledSkill(NamedTuple):
    folder: str  # its folder's name in the skills folder
    record: dict  # what the list shows of it


def installed_skills(workspace_dir):
    allowlist = skill_allowlist(workspace_dir)
    return [InstalledSkill(folder, skill_record(workspace_dir, folder, allowlist))
            for folder in skill_folders(workspace_dir)]


def find_skill(workspace_dir, name):
    """The installed skill a command names: by the id the list shows (one folder's at most),
    else by its declared name. BridgeFailure when there is none, or when two skills declare
    that name."""
    skills = installed_skills(workspace_dir)
    found = [skill for skill in skills if skill.record["skill_id"] == name] or \
        [skill for skill in skills if skill.record["name"] == name]
    if not found:
        raise BridgeFailure(f"skill not found: {name}")
    if len(found) > 1:
        raise BridgeFailure(f"two skills go by the name {name}: name the one meant by its id")
    return found[0]


# ---------------------------------------------------------------------------------------------
# Work folders beside the skills


def make_removable(path, dir_fd=None):
    """Gives a folder of ours that the user closed (no permission) back its owner's rights."""
    st = os.stat(path, dir_fd=dir_fd, follow_symlinks=False)
    if stat.S_ISDIR(st.st_mode) and st.st_uid == os.getuid() and st.st_mode & 0o700 != 0o700:
        os.chmod(path, stat.S_IMODE(st.st_mode) | 0o700, dir_fd=dir_fd)


def _open_removable(name, dir_fd):
    """A folder of the tree being removed, open, with its owner's rights given back first when
    they are missing."""
    make_removable(name, dir_fd)
    return _open_folder(name, dir_fd)


def remove_tree(path):
    """Removes a folder of the program's own with all it holds (links as links), however deep:
    one folder is open at a time, and the way back up goes by ".." to the very folder it came
    from. What cannot go stays for the next sweep. Answers whether the folder is gone."""
    try:
        fd = _open_removable(path, None)
    except OSError:
        return not os.path.lexists(path)
    # The folders from the top down to the open one: (name in its parent, identity, names in
    # it still to remove).
    levels = [(path, _fd_identity(fd), iter(_names_in(fd)))]
    try:
        while levels:
            name = next(levels[-1][2], None)
            if name is not None:
                with contextlib.suppress(OSError):
                    if not stat.S_ISDIR(os.stat(name, dir_fd=fd, follow_symlinks=False).st_mode):
                        os.unlink(name, dir_fd=fd)
                        continue
                    child = _open_removable(name, fd)
                    os.close(fd)
                    fd = child
                    levels.append((name, _fd_identity(fd), iter(_names_in(fd))))
                continue
            done = levels.pop()[0]
            if not levels:
                break
            parent = _open_folder("..", fd)
            os.close(fd)
            fd = parent
            if _fd_identity(fd) != levels[-1][1]:
                return False  # moved meanwhile: nothing outside it is touched
            with contextlib.suppress(OSError):
                os.rmdir(done, dir_fd=fd)
    except OSError:
        return False
    finally:
        os.close(fd)
    with contextlib.suppress(OSError):
        os.rmdir(path)
    return not os.path.lexists(path)


def _fd_identity(fd):
    st = os.fstat(fd)
    return st.st_dev, st.st_ino


def _names_in(fd):
    try:
        return os.listdir(fd)
    except OSError:
        return []


def _process_state(pid):
    """(state letter, start in clock ticks since boot) of a process, from /proc/<pid>/stat (the
    fields after the command name, which may itself hold spaces and ")"); None when /proc cannot
    tell."""
    try:
        with open(f"/proc/{pid}/stat", "rb") as f:
            fields = f.read().rpartition(b")")[2].split()
    except OSError:
        return None
    return (fields[0], fields[19]) if len(fields) > 19 else None


def _own_mark():
    """"<pid>-<start ticks>": the pid names the process that made a work folder only while that
    process runs; with its start it names that process for good."""
    state = _process_state("self")
    return f"{os.getpid()}-{state[1].decode()}" if state else str(os.getpid())


def _writer_runs(name):
    """Whether the process that named a work folder (".zv-<kind>-<pid>-<start ticks>-…", or
    ".zv-<kind>-<pid>-…" as earlier versions named it) still runs. A zombie has ended: killed, it
    may wait a long while for whoever reaps it; a process that started at another time took the
    pid afterwards."""
    mark = name.split("-")[2:]
    try:
        pid = int(mark[0])
        os.kill(pid, 0)
    except (IndexError, ValueError, OverflowError, ProcessLookupError):
        return False
    except PermissionError:
        pass  # another user's: /proc tells the rest
    state = _process_state(pid)
    if state is None:
        return True
    started = mark[1] if len(mark) > 2 and mark[1].isascii() and mark[1].isdigit() else None
    return state[0] not in (b"Z", b"X") and started in (None, state[1].decode())


def _dead_work(root, kinds=WORK_KINDS, hold=False):
    """The work folders in `root` whose writer is gone (its process ended): (path, open
    descriptor). With `hold`, each is locked while the caller looks at it, once the one who held
    it let it go (a run that ended holds nothing): one that stays held is told in words, never
    passed over, as what it placed would then count as placed."""
    try:
        entries = list(os.scandir(root))
    except OSError:
        return
    prefixes = tuple(f".zv-{kind}-" for kind in kinds)
    for entry in entries:
        if not entry.name.startswith(prefixes) or _writer_runs(entry.name):
            continue
        try:
            fd = _open_folder(entry.path)
        except OSError:
            continue
        try:
            if os.fstat(fd).st_uid != os.getuid():
                continue
            if hold and not _held(fd):
                raise BridgeFailure(f"another run holds {entry.path}, which an install or "
                                    "uninstall that ended part-way left: try again when it is "
                                    "done")
            yield Path(entry.path), fd
        finally:
            os.close(fd)


def _locked(fd):
    """Takes the lock of a folder when nobody holds it."""
    try:
        fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
    except OSError:
        return False
    return True


def _held(fd):
    """Takes the lock of a folder, waiting PLACING_SECONDS at most for whoever holds it; answers
    whether it was taken."""
    deadline = time.monotonic() + time_limit(PLACING_SECONDS)
    while not _locked(fd):
        if time.monotonic() >= deadline:
            return False
        time.sleep(PLACING_POLL_SECONDS)
    return True


def _identity(path):
    st = os.lstat(path)
    return [st.st_dev, st.st_ino]


def record_placing(work, built):
    """Writes down in the staging folder `work`, before the first skill of `built` ([(folder,
    name)]) is placed, which folders are about to be placed under which names: the skills of a
    run killed part-way go back with the next install or uninstall."""
    plan = [{"name": name, "folder": _identity(folder), "source": _identity(folder / SOURCE_FILE)}
            for folder, name in built]
    written = work / (PLAN_FILE + ".new")
    written.write_text(json.dumps(plan), encoding="utf-8")
    os.rename(written, work / PLAN_FILE)


def placing_done(work):
    os.unlink(work / PLAN_FILE)


def _placed(root, work_fd):
    """The skills a dead install placed that are still there as it placed them (the same folder
    holding the same source file): {place in its plan: name}."""
    try:
        data = read_small_file(PLAN_FILE, dir_fd=work_fd, follow=False)
    except BridgeFailure:
        return {}
    plan = parse_json(data) if data is not None else None
    found = {}
    for number, item in enumerate(plan if isinstance(plan, list) else []):
        name = item.get("name") if isinstance(item, dict) else None
        if not isinstance(name, str) or name in ("", ".", "..") or "/" in name:
            continue
        try:
            if [_identity(root / name), _identity(root / name / SOURCE_FILE)] == \
                    [item.get("folder"), item.get("source")]:
                found[number] = name
        except (OSError, ValueError):
            continue
    return found


def placed_by_dead_installs(root):
    """The skills an install killed part-way had placed: not listed, they go with the next
    install or uninstall. Only looked at: a list never keeps a sweep from a dead install's
    work."""
    return {name for _path, fd in _dead_work(root, ("staging",))
            for name in _placed(root, fd).values()}


def remove_dead_work(root):
    """Removes the work folders in `root` whose writer is gone. The skills a killed install had
    placed go back with its staging folder: a source installs whole or not at all."""
    for path, fd in _dead_work(root, hold=True):
        # Named by their place in the plan: a take-back killed part-way left some there.
        for number, name in _placed(root, fd).items():
            with contextlib.suppress(OSError):
                os.rename(root / name, path / f"taken-back-{number}")
        remove_tree(path)


@contextlib.contextmanager
def placing(root):
    """Holds the skills folder `root` while one install checks the names of its skills against
    those there and places them, or one uninstall takes a skill away: two installs at once never
    both place a name (nor names apart only by case, which the file system tells apart and the
    skills do not), and what a dead install left is judged and swept by one run at a time. Waits
    PLACING_SECONDS at most for another run to be done."""
    fd = _open_folder(root)
    try:
        if not _held(fd):
            raise BridgeFailure(f"another install is placing skills in {root}: try again when "
                                "it is done")
        yield
    finally:
        os.close(fd)


@contextlib.contextmanager
def work_folder(root, kind):
    """A new hidden folder in `root`, locked while it is used and removed with all it holds
    afterwards (a part that cannot go now goes with the next sweep)."""
    try:
        path = tempfile.mkdtemp(prefix=f".zv-{kind}-{_own_mark()}-", dir=root)
    except OSError as e:
        raise unwritable(root, e) from None
    fd = _open_folder(path)
    try:
        fcntl.flock(fd, fcntl.LOCK_EX)
        yield Path(path)
    finally:
        remove_tree(path)
        os.close(fd)
