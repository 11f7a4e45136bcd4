"""The skills of a workspace: <workspace>/skills/<skill_id>/SKILL.md.

Each skill is read on its own, without following links and never opening a FIFO or a device:
one whose SKILL.md cannot be read is listed as broken (the page shows it, and it can be
uninstalled), and never keeps the others from being read. Beside the skills, hidden folders of
the program's own hold a skill being built or being removed; a folder whose writer is gone is
removed by the next install or uninstall."""

import contextlib
import fcntl
import os
import shutil
import stat
import tempfile
from pathlib import Path

from .front_matter import MAX_FRONT_MATTER_BYTES, FrontMatterError, parse_front_matter
from .local_files import parse_json, read_file_start, read_small_file, text_of
from .output import BridgeFailure

SKILL_FILE = "SKILL.md"
SOURCE_FILE = ".skill-source.json"
# The program's own work folders: ".zv-staging-<pid>-…" and ".zv-removing-<pid>-…".
WORK_KINDS = ("staging", "removing")


class UnreadableSkill(Exception):
    """A skill's SKILL.md cannot be read; the message says why."""


def skills_root(workspace_dir):
    return Path(workspace_dir) / "skills"


def real_skills_root(workspace_dir, create):
    """The skills folder to write into: a real folder, never a link (made when `create`)."""
    root = skills_root(workspace_dir)
    try:
        if create:
            root.mkdir(parents=True, exist_ok=True)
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


def skill_ids(workspace_dir):
    """Names of the entries of the skills folder that are real folders holding an entry named
    SKILL.md, whatever it is; a folder that cannot be looked into counts too (it is listed as
    broken, so that it can be removed). Hidden entries are no skills."""
    root = skills_root(workspace_dir)
    try:
        entries = sorted(os.scandir(root), key=lambda e: e.name)
    except (FileNotFoundError, NotADirectoryError):
        return []
    except OSError as e:
        raise BridgeFailure(f"cannot read {root}: {e.strerror}") from None
    found = []
    for entry in entries:
        if entry.name.startswith(".") or not entry.is_dir(follow_symlinks=False):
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


def source_url(directory):
    try:
        fd = _open_folder(directory)
    except OSError:
        return None
    try:
        data = read_small_file(SOURCE_FILE, dir_fd=fd, follow=False)
    except BridgeFailure:
        return None
    finally:
        os.close(fd)
    doc = parse_json(data) if data is not None else None
    return optional_text(doc.get("source_url")) if isinstance(doc, dict) else None


def skill_record(workspace_dir, skill_id, allowlist):
    directory = skills_root(workspace_dir) / skill_id
    record = {
        "skill_id": skill_id,
        "name": skill_id,
        "description": "",
        "name_i18n": None,
        "description_i18n": None,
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
        # Listed all the same, and never a system skill: the user can see it and remove it.
        record.update(description=f"{SKILL_FILE} cannot be read: {e}", broken=True, error=str(e))
        return record
    system = meta.get("system") is True
    config = meta.get("config")
    record.update(
        name=text_of(meta.get("name")) or skill_id,
        description=text_of(meta.get("description")),
        name_i18n=text_map(meta.get("name_i18n")),
        description_i18n=text_map(meta.get("description_i18n")),
        system=system,
        enabled=system or record["enabled"],
        tool_name=optional_text(meta.get("tool_name")),
        category=optional_text(meta.get("category")),
        config=[f for f in config if isinstance(f, dict)] if isinstance(config, list) else None,
    )
    return record


def installed_skills(workspace_dir):
    allowlist = skill_allowlist(workspace_dir)
    return [skill_record(workspace_dir, skill_id, allowlist)
            for skill_id in skill_ids(workspace_dir)]


def find_skill(workspace_dir, name):
    """The installed skill named by folder (its id) or by its declared name."""
    skills = installed_skills(workspace_dir)
    for key in ("skill_id", "name"):
        for skill in skills:
            if skill[key] == name:
                return skill
    return None


# ---------------------------------------------------------------------------------------------
# Work folders beside the skills


def _make_removable(path):
    """Gives a folder of ours that the user closed (no permission) back its owner's rights."""
    st = os.lstat(path)
    if stat.S_ISDIR(st.st_mode) and st.st_uid == os.getuid():
        os.chmod(path, 0o700)


def remove_tree(path):
    """Removes a folder of the program's own with all it holds (links as links); answers
    whether it is gone."""
    def retry(func, failed, _error):
        with contextlib.suppress(OSError):
            _make_removable(os.path.dirname(failed))
            if stat.S_ISDIR(os.lstat(failed).st_mode):
                _make_removable(failed)
                shutil.rmtree(failed, onerror=lambda *_: None)
            else:
                func(failed)
    shutil.rmtree(path, onerror=retry)
    return not os.path.lexists(path)


def _writer_runs(name):
    """Whether the process that named a work folder (".zv-<kind>-<pid>-…") still runs."""
    try:
        pid = int(name.split("-")[2])
        os.kill(pid, 0)
    except (IndexError, ValueError, ProcessLookupError):
        return False
    except PermissionError:
        return True
    return True


def remove_dead_work(root):
    """Removes the work folders in `root` whose writer is gone: its process ended, and nobody
    holds the folder's lock."""
    try:
        entries = list(os.scandir(root))
    except OSError:
        return
    prefixes = tuple(f".zv-{kind}-" for kind in WORK_KINDS)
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
            fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except OSError:
            continue
        else:
            remove_tree(entry.path)
        finally:
            os.close(fd)


@contextlib.contextmanager
def work_folder(root, kind):
    """A new hidden folder in `root`, locked while it is used and removed with all it holds
    afterwards (a part that cannot go now goes with the next sweep)."""
    path = tempfile.mkdtemp(prefix=f".zv-{kind}-{os.getpid()}-", dir=root)
    fd = _open_folder(path)
    try:
        fcntl.flock(fd, fcntl.LOCK_EX)
        yield Path(path)
    finally:
        remove_tree(path)
        os.close(fd)
