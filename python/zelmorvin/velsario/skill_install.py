"""Installing skills, all or nothing.

A source is a repository archive (owner/repo[@skill], a GitHub or Gitee link or clone link, a
.zip link) or a local folder (a path, or a file: link). The skills are built whole in a work
folder beside the skills (extracted, or copied without following links and without opening a
FIFO or a device), checked, and only then renamed into place; a failure at any point leaves
the skills as they were. Installing a source again places those of its skills that are missing
and keeps those that are there: a skill is there when it came from the same place with the same
files (a link's query may be a token issued since, or name another version: what the files are
tells).

The archive may be fetched in a run of its own (`--download-to`), which needs nothing of the
workspace, and placed by a second run (`--downloaded`): the application holds its data root
only while the second one runs."""

import contextlib
import io
import json
import os
import re
import stat
import urllib.parse
import zipfile
import zlib
from pathlib import Path
from typing import NamedTuple

from .given_url import shown_link, shown_source
from .local_files import read_small_file, size_text
from .output import BridgeFailure, emit
from .skill_store import (SKILL_FILE, SOURCE_FILE, UnreadableSkill, declared_name, disk_refusal,
                          made_folder, placing, placing_done, read_skill_meta, real_skills_root,
                          record_placing, remove_dead_work, skill_content, source_record,
                          unwritable, work_folder)
from .web_request import NetworkError, ascii_host, base_url, escaped, http_request, time_limit

ARCHIVE_SECONDS = 120
MAX_ARCHIVE_BYTES = 100 * 1024 * 1024
MAX_EXTRACTED_BYTES = 200 * 1024 * 1024
MAX_ARCHIVE_ENTRIES = 20000
MAX_FOLDER_DEPTH = 64
DOWNLOADED_ARCHIVE = "skill.zip"
# Left behind by a copy or an extraction: history and caches.
LEFT_OUT = (".git", "__pycache__")

GITHUB_TREE = re.compile(r"^/([^/]+)/([^/@]+?)(?:\.git)?(?:/tree/([^/]+)(?:/(.+?))?)?/?$")
# "owner/repo" or "owner/repo@skill": a repository on GitHub.
SHORT_NAME = re.compile(r"^([A-Za-z0-9_.\-]+)/([A-Za-z0-9_.\-]+)(?:@([A-Za-z0-9_.\-]+))?$")
REPOSITORY_HOSTS = {"github.com": "github", "www.github.com": "github",
                    "gitee.com": "gitee", "www.gitee.com": "gitee"}
# "git@github.com:owner/repo.git[@skill]": a repository as it is cloned over SSH.
SSH_CLONE = re.compile(r"^[A-Za-z0-9_.\-]+@([A-Za-z0-9.\-]+):([A-Za-z0-9_.\-]+)/"
                       r"([A-Za-z0-9_.\-]+?)(?:\.git)?/?(?:@([A-Za-z0-9_.\-]+))?$")
# The schemes of a link that names a source: a repository's clone links too, whose archive is
# fetched as any other's (an archive link itself is fetched over HTTP(S) only).
LINK_SCHEME = re.compile(r"(?i)^(?:https?|ssh|git|git\+ssh|git\+https)://")
DEFAULT_PORTS = {"http": 80, "https": 443}
NAMING_A_REF = "to install a branch or tag, name it as …/tree/<ref> or ?ref=<ref>"


def safe_skill_folder_name(name):
    cleaned = re.sub(r"[^A-Za-z0-9_.\-]", "-", str(name)).strip(".-")
    return cleaned[:64] or "skill"


def repository_archive(site, owner, repo, ref):
    """The archive link of a repository's branch or tag `ref` (None: its default branch)."""
    if site == "gitee":
        gitee = base_url("VELSARIO_GITEE_BASE_URL", "https://gitee.com")
        return f"{gitee}/{owner}/{repo}/repository/archive/{quoted_ref(ref or 'master')}.zip"
    archive = base_url("VELSARIO_GITHUB_ARCHIVE_URL", "https://codeload.github.com")
    return f"{archive}/{owner}/{repo}/zip/{quoted_ref(ref or 'HEAD')}"


def quoted_ref(ref):
    return urllib.parse.quote(ref, safe="/")


class Source(NamedTuple):
    """An install source as its link or path names it."""
    kind: str  # "archive" or "folder"
    location: str  # the archive's link, or the folder
    selector: str | None  # the one skill wanted ("<source>@<skill>")
    sub_path: str | None  # the folder of the source wanted
    # Where its files come from, whichever version, branch or token a link names and however it
    # spells its host: a repository, an archive's link, a folder. What the files are tells two
    # versions of one place apart (checked_plan).
    place: tuple


def folder_source(path):
    return Source("folder", path, None, None, ("folder", os.path.normpath(path)))


def repository_source(site, owner, repo, ref, selector, sub_path):
    return Source("archive", repository_archive(site, owner, repo, ref), selector, sub_path,
                  ("repository", site, owner.casefold(), repo.casefold()))


def resolve_skill_source(url):
    """The Source an install names: a repository's name (never a folder of the run's working
    folder, which no user chose), a folder, or a link."""
    text = url.strip()
    short = SHORT_NAME.match(text)
    if short:
        owner, repo, selector = short.groups()
        return repository_source("github", owner, repo, None, selector, None)
    clone = SSH_CLONE.match(text)
    if clone and clone[1].lower() in REPOSITORY_HOSTS:
        return repository_source(REPOSITORY_HOSTS[clone[1].lower()], clone[2], clone[3], None,
                                 clone[4], None)
    if text.lower().startswith("file:"):
        return file_link_source(text, url)
    if not LINK_SCHEME.match(text):
        path = os.path.expanduser(text)
        if os.path.isabs(path):
            return folder_source(path)
        raise BridgeFailure(f"unsupported skill source: {shown_link(url)}")
    try:
        parts = urllib.parse.urlsplit(text)
    except ValueError:
        raise BridgeFailure(f"unsupported skill source: {shown_link(url)}") from None
    # "<link>@<skill>": a selector ends the path; when the link names no source so, the "@" is
    # part of a name ("…/pack@2.zip").
    head, at, tail = parts.path.rpartition("@")
    readings = ([(head, tail)] if at and "/" not in tail else []) + [(parts.path, None)]
    for path, selector in readings:
        found = linked_source(parts._replace(path=path), text if selector is None else None, url,
                              selector)
        if found is not None:
            return found
    raise BridgeFailure(f"unsupported skill source: {shown_link(url)}")


def file_link_source(text, url):
    """The folder a file: link names (file:///<folder>, file:/<folder>, file://localhost/...).
    One on another computer, or with a query or fragment, is refused in words: the folder here
    installed without them would be another than the one meant."""
    try:
        parts = urllib.parse.urlsplit(text)
    except ValueError:
        raise BridgeFailure(f"unsupported skill source: {shown_link(url)}") from None
    path = urllib.parse.unquote(parts.path)
    if parts.netloc.lower() not in ("", "localhost") or not path.startswith("/"):
        raise BridgeFailure(f"a file link names a folder of this computer, as file:///<folder>: "
                            f"{shown_link(url)}")
    if parts.query or parts.fragment or text.endswith(("?", "#")):
        raise BridgeFailure(f"a file link's query or fragment is not used: {shown_link(url)}")
    return folder_source(path)


def linked_source(parts, as_written, url, selector):
    """The Source of the link `parts` (`as_written`: the link as typed, when it is the same), or
    None when it names no source."""
    site = REPOSITORY_HOSTS.get(_host_name(parts))
    tree = GITHUB_TREE.match(parts.path)
    if site and tree:
        owner, repo, ref, sub = tree.groups()
        return repository_source(site, owner, repo, linked_ref(parts, ref, url), selector, sub)
    web = parts.scheme.lower() in ("http", "https")
    if web and parts.path.rstrip("/").lower().endswith(".zip"):
        return Source("archive", as_written or urllib.parse.urlunsplit(parts), selector, None,
                      ("archive", _link_place(parts)))
    return None


def linked_ref(parts, ref, url):
    """The branch or tag a repository link names: in its path (…/tree/<ref>) or as ?ref=<ref>,
    None for the default branch. Anything else in its query or fragment is refused in words: an
    archive of another branch than the one meant would install without one."""
    if parts.fragment:
        raise BridgeFailure(f"a repository link's fragment is not used ({NAMING_A_REF}): "
                            f"{shown_link(url)}")
    if not parts.query:
        return ref
    asked = urllib.parse.parse_qs(parts.query, keep_blank_values=True)
    if list(asked) != ["ref"] or len(asked["ref"]) != 1 or not asked["ref"][0]:
        raise BridgeFailure(f"a repository link's query is not used but for ?ref=<ref> "
                            f"({NAMING_A_REF}): {shown_link(url)}")
    if ref is not None and asked["ref"][0] != ref:
        raise BridgeFailure(f"the link names two branches or tags ({NAMING_A_REF}): "
                            f"{shown_link(url)}")
    return asked["ref"][0]


def recorded_source(url):
    """A source as its skills record it (shown_source): a repository link keeps its ?ref=<ref>,
    which names a branch and no secret, so that the record still names that branch."""
    try:
        parts = urllib.parse.urlsplit(url.strip())
        asked = urllib.parse.parse_qs(parts.query, keep_blank_values=True)
    except ValueError:
        return shown_source(url)
    if REPOSITORY_HOSTS.get(_host_name(parts)) and list(asked) == ["ref"]:
        return urllib.parse.urlunsplit(parts._replace(netloc=parts.netloc.rpartition("@")[2],
                                                      fragment=""))
    return shown_source(url)


def names_a_user(url):
    """Whether the web link `url` has a user part (before its host): the user of an SSH link
    (ssh://git@...) signs in nowhere the archive is fetched from."""
    try:
        parts = urllib.parse.urlsplit(url.strip())
    except ValueError:
        return False
    return parts.username is not None and parts.scheme.lower() in ("http", "https", "git+https")


def download_archive(location, url):
    """The archive at `location`, for the source `url` the user gave."""
    try:
        status, data = http_request("GET", location, {"Accept": "*/*"},
                                    limit=time_limit(ARCHIVE_SECONDS), max_bytes=MAX_ARCHIVE_BYTES)
    except NetworkError as e:
        raise BridgeFailure(f"download failed: {e}") from None
    if status >= 400:
        # A refusal may come of the user and password the link names, which are never sent.
        unsent = names_a_user(url) and status in (401, 403, 404)
        raise BridgeFailure(f"download failed: HTTP {status}" + (
            ": the user and password in the link are not sent (a skill archive is fetched "
            "without signing in)" if unsent else ""))
    return data


# ---------------------------------------------------------------------------------------------
# Building the skills in the work folder


class _Budget:
    """What a copy or an extraction may still write, and where: `folder` is the skills folder,
    as a refusal names the place it could not write (its work folders are the program's own)."""

    def __init__(self, folder):
        self.folder = folder
        self.bytes = MAX_EXTRACTED_BYTES
        self.entries = MAX_ARCHIVE_ENTRIES

    def take(self, size=0, entries=0):
        self.bytes -= size
        self.entries -= entries
        if self.bytes < 0:
            raise BridgeFailure(f"skill is larger than {size_text(MAX_EXTRACTED_BYTES)}")
        if self.entries < 0:
            raise BridgeFailure(f"skill has more than {MAX_ARCHIVE_ENTRIES} entries")


def _special_kind(mode):
    """What a file that is neither a folder, a regular file nor a link is, or None."""
    for test, kind in ((stat.S_ISFIFO, "a FIFO"), (stat.S_ISSOCK, "a socket"),
                       (stat.S_ISCHR, "a device"), (stat.S_ISBLK, "a device")):
        if test(mode):
            return kind
    return None


def extract_zip_safely(data, target, budget):
    """Extracts an archive into `target`, within `budget`: no absolute or parent paths, no links
    or special files. Folders nest as deep as in a folder source (too_deep), which is checked on
    the names before anything is written."""
    try:
        archive = zipfile.ZipFile(io.BytesIO(data))
    except zipfile.BadZipFile:
        raise BridgeFailure("downloaded skill archive is not a ZIP file") from None
    entries = archive.infolist()
    if len(entries) > MAX_ARCHIVE_ENTRIES:
        raise BridgeFailure("skill archive has too many entries")
    if sum(e.file_size for e in entries) > MAX_EXTRACTED_BYTES:
        raise BridgeFailure("skill archive is too large")
    kept = []  # (entry, its path's parts)
    for entry in entries:
        name = entry.filename.replace("\\", "/")
        mode = entry.external_attr >> 16
        # zipfile cuts a name at its NUL: the entry would land under another name.
        if "\0" in entry.orig_filename or stat.S_ISLNK(mode) or _special_kind(mode):
            continue
        parts = [p for p in name.split("/") if p not in ("", ".")]
        if name.startswith("/") or ".." in parts or not parts or re.match(r"^[A-Za-z]:", name) \
                or any(p in LEFT_OUT for p in parts):
            continue
        kept.append((entry, parts))
    top = base_name({parts[0] for entry, parts in kept if len(parts) > 1 or entry.is_dir()},
                    any(parts[0] == SKILL_FILE for _, parts in kept))
    for entry, parts in kept:
        below_base = parts[1:] if top is not None else parts
        if len(below_base) - (0 if entry.is_dir() else 1) > MAX_FOLDER_DEPTH:
            raise too_deep("/".join(below_base))
    root = Path(target)
    # The sizes in the directory may lie: what is written is counted.
    for entry, parts in kept:
        name = "/".join(parts)
        destination = root.joinpath(*parts)
        try:
            if entry.is_dir():
                destination.mkdir(parents=True, exist_ok=True)
                continue
            destination.parent.mkdir(parents=True, exist_ok=True)
            with archive.open(entry) as source, open(destination, "wb") as out:
                while chunk := source.read(1 << 16):
                    budget.take(len(chunk))
                    out.write(chunk)
        # The reason first: a long name would be cut off the message with it.
        except OSError as e:
            raise disk_refusal(budget.folder, e) or BridgeFailure(
                f"skill archive entry cannot be extracted: {e.strerror or e}: {name}") from None
        except (zipfile.BadZipFile, zlib.error, EOFError, NotImplementedError,
                RuntimeError) as e:
            raise BridgeFailure(f"skill archive entry cannot be read: {e}: {name}") from None


def _copy_file(name, src_dir_fd, target, budget, shown_path):
    try:
        fd = os.open(name, os.O_RDONLY | os.O_NOFOLLOW | os.O_NONBLOCK | os.O_CLOEXEC,
                     dir_fd=src_dir_fd)
    except OSError as e:
        raise BridgeFailure(f"cannot read {shown_path}: {e.strerror}") from None
    try:
        st = os.fstat(fd)
        if not stat.S_ISREG(st.st_mode):
            raise BridgeFailure(f"cannot install {shown_path}: not a regular file")
        mode = 0o755 if st.st_mode & 0o111 else 0o644
        try:
            out = os.open(target, os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_CLOEXEC, mode)
        except OSError as e:
            raise disk_refusal(budget.folder, e) or BridgeFailure(
                f"cannot copy {shown_path}: {e.strerror}") from None
        try:
            while chunk := os.read(fd, 1 << 16):
                budget.take(len(chunk))
                _write_all(out, chunk, budget.folder)
        finally:
            os.close(out)
    except OSError as e:
        raise BridgeFailure(f"cannot copy {shown_path}: {e.strerror}") from None
    finally:
        os.close(fd)


def _write_all(fd, data, folder):
    """Writes all of `data` (a full disk may take a part of it first); a failure is told as the
    folder `folder` it could not write into."""
    view = memoryview(data)
    try:
        while view:
            view = view[os.write(fd, view):]
    except OSError as e:
        raise unwritable(folder, e) from None


def copy_skill_folder(source, target, budget, source_root):
    """Copies a skill folder of the source `source_root` into the work folder. Links and LEFT_OUT
    folders stay behind (a link could lead anywhere on the disk); a FIFO, a socket or a device
    refuses the install before anything is placed, and is never opened."""
    folder_flags = os.O_RDONLY | os.O_DIRECTORY | os.O_NOFOLLOW | os.O_CLOEXEC
    try:
        top = os.open(source, folder_flags)
    except OSError as e:
        raise BridgeFailure(f"cannot read {source}: {e.strerror}") from None
    made_folder(target, budget.folder)
    pending = [(top, Path(target), Path(source),
                len(Path(source).relative_to(source_root).parts))]
    try:
        while pending:
            dir_fd, out_dir, shown_dir, depth = pending.pop()
            try:
                entries = sorted(os.scandir(dir_fd), key=lambda e: e.name)
                for entry in entries:
                    budget.take(entries=1)
                    shown_path = shown_dir / entry.name
                    if entry.name in LEFT_OUT or entry.is_symlink():
                        continue
                    mode = entry.stat(follow_symlinks=False).st_mode
                    if stat.S_ISDIR(mode):
                        if depth >= MAX_FOLDER_DEPTH:
                            raise too_deep(shown_path.relative_to(source_root).as_posix())
                        made_folder(out_dir / entry.name, budget.folder)
                        child = os.open(entry.name, folder_flags, dir_fd=dir_fd)
                        pending.append((child, out_dir / entry.name, shown_path, depth + 1))
                    elif stat.S_ISREG(mode):
                        _copy_file(entry.name, dir_fd, out_dir / entry.name, budget, shown_path)
                    else:
                        raise BridgeFailure(f"cannot install {shown_path}: it is "
                                            f"{_special_kind(mode) or 'no regular file'}")
            except OSError as e:
                raise BridgeFailure(f"cannot read {shown_dir}: {e.strerror}") from None
            finally:
                os.close(dir_fd)
    finally:
        for dir_fd, *_ in pending:
            os.close(dir_fd)


# ---------------------------------------------------------------------------------------------
# Choosing the skills of a source


def too_deep(where):
    """The one depth rule of every source: no folder lies more than MAX_FOLDER_DEPTH levels below
    the source (the folder given, or what an archive holds less its one top folder, as a
    repository's archive wraps it in <repo>-<ref>); `where` names one that does, from there."""
    return BridgeFailure(f"the skill source nests folders deeper than {MAX_FOLDER_DEPTH} levels: "
                         f"{where!r}")


def base_name(top_folders, skill_file_at_top):
    """Of a source whose top level holds the folders `top_folders`: the one its skills lie in,
    when they lie in one (a repository archive holds one top folder, <repo>-<ref>); else None,
    the source itself."""
    return next(iter(top_folders)) if len(top_folders) == 1 and not skill_file_at_top else None


def source_base(root):
    """The folder a source's paths are relative to (base_name)."""
    tops = {p.name for p in root.iterdir() if p.is_dir() and not p.is_symlink()}
    top = base_name(tops, os.path.lexists(root / SKILL_FILE))
    return root / top if top is not None else root


def find_skill_folders(source):
    """Folders below `source` (itself included) holding an entry named SKILL.md, links not
    followed; the walk is bounded, in breadth and in depth (too_deep)."""
    found, seen = [], 0
    for directory, dirs, files in os.walk(source):
        seen += 1
        if seen > MAX_ARCHIVE_ENTRIES:
            raise BridgeFailure(f"the skill source holds more than {MAX_ARCHIVE_ENTRIES} folders")
        if SKILL_FILE in files or SKILL_FILE in dirs:
            found.append(Path(directory))
        # The walk goes into no link (a link to a folder is among `dirs` all the same).
        dirs[:] = sorted(d for d in dirs if d not in LEFT_OUT + ("node_modules",))
        if dirs and len(Path(directory).relative_to(source).parts) >= MAX_FOLDER_DEPTH:
            raise too_deep(Path(directory, dirs[0]).relative_to(source).as_posix())
    return found


def choose_skill_folders(source, base, selector, sub_path):
    """The skill folders to install of `source`, whose paths are relative to `base`."""
    found = find_skill_folders(source)
    if not found:
        raise BridgeFailure("no SKILL.md found in the skill source")
    if sub_path:
        wanted = sub_path.strip("/")
        found = [p for p in found if p.relative_to(base).as_posix() == wanted]
    if selector:
        found = [p for p in found if p.name == selector or declared_name(p) == selector]
    if not found:
        raise BridgeFailure(f"skill not found in the source: {selector or sub_path}")
    top_level = [p for p in found if p == base]
    return outermost(top_level or found)


def outermost(folders):
    """The folders that lie in none of the others (a skill inside a chosen one is part of it),
    in the order of their paths. In that order a folder's inner ones follow it directly, so
    each is compared with the last one kept only: the work grows with the source, not with its
    square."""
    kept, outer = [], None
    for folder in sorted(folders, key=lambda p: p.parts):
        if outer is None or folder.parts[:len(outer)] != outer:
            kept.append(folder)
            outer = folder.parts
    return kept


def install_name(folder, source_root, kind):
    """A skill folder is named after its directory; a source that is itself one skill (a
    chosen folder, a repository root) is named after the skill's declared name."""
    whole_source = folder == source_root or (kind != "folder" and folder.parent == source_root)
    declared = declared_name(folder) if whole_source else ""
    return safe_skill_folder_name(declared or folder.name)


def source_place(url):
    """Where the files of the install source `url` come from (Source.place); None when it names
    no source."""
    try:
        return resolve_skill_source(url).place
    except BridgeFailure:
        return None


def _host_name(parts):
    """The host of the link `parts` as it is reached (ascii_host), in lower case; as written when
    it cannot be read so (its download says why)."""
    host = parts.hostname or ""
    try:
        return ascii_host(host).lower()
    except NetworkError:
        return host


def _link_place(parts):
    """The link `parts` as a place: its host as it is reached and its port only where it is not
    its scheme's own, its path as it is sent, without its user part, query and fragment (a token,
    a version)."""
    scheme = parts.scheme.lower()
    host = _host_name(parts)
    host = f"[{host}]" if ":" in host else host
    try:
        port = parts.port
    except ValueError:
        return urllib.parse.urlunsplit((scheme, parts.netloc.rpartition("@")[2], parts.path, "",
                                        ""))
    if port is not None and port != DEFAULT_PORTS.get(scheme):
        host = f"{host}:{port}"
    return urllib.parse.urlunsplit((scheme, host, escaped(parts.path), "", ""))


class Built(NamedTuple):
    """A skill of the source, built whole in the work folder."""
    folder: Path
    name: str  # the folder it installs as
    origin: str  # where in the source it is, as a message names it
    content: str  # what its files are (skill_content)


def from_place(record, url):
    """Whether the install `record` (source_record) names the place `url` leads to: one skill of
    it, a selector or the whole, however it was written, whatever its query."""
    installed_url = record.get("source_url")
    return isinstance(installed_url, str) and source_place(installed_url) == source_place(url)


def with_files_of(record, folder, skill):
    """Whether the skill installed in `folder` came with the files of `skill`: those its install
    wrote down, or, where an earlier version wrote none, those on the disk. Whether the user
    edited them since does not count."""
    content = record.get("content")
    if not isinstance(content, str):
        content = skill_content(folder)
    return skill.content is not None and content == skill.content


def checked_plan(plan, skills, url):
    """The skills of `plan` to place, and the names of those kept: the ones this source installed
    before under their name stay as they are, so that installing a source again completes it.
    Refuses, before anything is placed, skills that would land in one folder and skills in the
    way: with other files than this source holds (another version, however its link names it), or
    with these files from another source or apart from an installed one only by case (one name, as
    within the source); when every skill is there already, says so."""
    taken = {}
    for skill in plan:
        other = taken.setdefault(skill.name.casefold(), skill.origin)
        if other != skill.origin:
            raise BridgeFailure(f"the source holds two skills that install as {skill.name}: "
                                f"{other} and {skill.origin}")
    try:
        installed = {entry.casefold(): entry for entry in os.listdir(skills)}
    except OSError as e:
        raise BridgeFailure(f"cannot read {skills}: {e.strerror}") from None
    missing, kept = [], []
    for skill in plan:
        there = installed.get(skill.name.casefold())
        if there is None:
            missing.append(skill)
            continue
        record = source_record(skills / there)
        # The files first, whatever the links say: another branch, host or spelling of a link
        # may hold other files, and is never told as a skill already there (the page takes
        # those words for a done install).
        if not with_files_of(record, skills / there, skill):
            raise BridgeFailure(f"技能 {there} 已有另一版本 (another version of skill {there} is "
                                "installed, with other files than this source holds): uninstall "
                                "it to install these")
        if there != skill.name or not from_place(record, url):
            raise BridgeFailure(f"该技能已安装 (skill already installed): {there}")
        kept.append(there)
    if not missing:
        raise BridgeFailure(f"该技能已安装 (skill already installed): {kept[0]}")
    return missing, kept


# ---------------------------------------------------------------------------------------------
# The command


def place(built, skills, work):
    """Renames each built skill from the staging folder `work` into place, whole. What is about
    to be placed is written down first, so that the skills of a run killed part-way go back
    with the next install or uninstall; on a failure the ones placed go back now, and the
    failure is told."""
    try:
        record_placing(work, [(skill.folder, skill.name) for skill in built])
    except OSError as e:
        raise disk_refusal(skills, e) or BridgeFailure(
            f"cannot place the skills: {e.strerror}") from None
    placed = []
    try:
        for folder, name, *_ in built:
            if os.path.lexists(skills / name):
                raise BridgeFailure(f"该技能已安装 (skill already installed): {name}")
            try:
                os.rename(folder, skills / name)
            except OSError as e:
                raise BridgeFailure(f"cannot place skill {name}: {e.strerror}") from None
            placed.append((folder, name))
        try:
            placing_done(work)
        except OSError as e:
            raise BridgeFailure(f"cannot finish placing the skills: {e.strerror}") from None
    except BridgeFailure as e:
        stayed = [name for folder, name in reversed(placed)
                  if not _taken_back(skills / name, folder)]
        if stayed:
            raise BridgeFailure(f"{e}; placed and not taken back: {', '.join(stayed)}") from None
        raise
    return [skill_answer(skills, name) for _, name in placed]


def skill_answer(skills, name):
    return {"skill_id": name, "path": str(skills / name / SKILL_FILE)}


def _taken_back(placed, folder):
    try:
        os.rename(placed, folder)
    except OSError:
        return False
    return True


def origin(folder, source_root):
    """A skill folder as the source names it: its path there, quoted (a name may end in a
    space)."""
    return repr(folder.relative_to(source_root).as_posix())


def built_skill(folder, source_folder, source_root, kind):
    """The skill of the source folder `source_folder`, built in `folder`."""
    return Built(folder, install_name(source_folder, source_root, kind),
                 origin(source_folder, source_root), skill_content(folder))


def build_skills(kind, location, selector, sub_path, archive, work, skills):
    """The chosen skills built whole in `work`, a work folder of the skills folder `skills`:
    [Built]."""
    budget = _Budget(skills)
    if kind == "archive":
        source_root = work / "source"
        made_folder(source_root, skills)
        extract_zip_safely(archive, source_root, budget)
        base = source_base(source_root)
        return [built_skill(f, f, source_root, kind)
                for f in choose_skill_folders(base, base, selector, sub_path)]
    source_root = Path(location)
    if not source_root.is_dir():
        raise BridgeFailure(f"no SKILL.md found in {shown_link(location)}")
    built = []
    chosen = choose_skill_folders(source_root, source_base(source_root), selector, sub_path)
    for number, folder in enumerate(chosen):
        copy = work / f"skill-{number}"
        copy_skill_folder(folder, copy, budget, source_root)
        built.append(built_skill(copy, folder, source_root, kind))
    return built


def install(workspace_dir, url, archive_from):
    """Installs what `url` names into the workspace; `archive_from` gives the archive's bytes
    when the source is one. Answers the skills placed, and those of the source that were there
    already."""
    kind, location, selector, sub_path, _ = resolve_skill_source(url)
    archive = archive_from(location) if kind == "archive" else None
    skills = real_skills_root(workspace_dir, create=True)
    with work_folder(skills, "staging") as work:
        built = build_skills(kind, location, selector, sub_path, archive, work, skills)
        with placing(skills):
            # Judged once the skills are held: an install killed while this one waited is
            # dead now, and the skills it placed go back before these are checked.
            remove_dead_work(skills)
            missing, kept = checked_plan(built, skills, url)
            for folder, name, _, content in missing:
                try:
                    read_skill_meta(folder)
                except UnreadableSkill as e:
                    raise BridgeFailure(f"skill {name} cannot be installed: {e}") from None
                try:
                    (folder / SOURCE_FILE).write_text(json.dumps(
                        {"source_url": recorded_source(url), "content": content}),
                        encoding="utf-8")
                except OSError as e:
                    raise disk_refusal(skills, e) or BridgeFailure(
                        f"skill {name} cannot be installed: {e.strerror}") from None
            return place(missing, skills, work), [skill_answer(skills, name) for name in kept]


def _write_download(folder, data):
    """Keeps the archive `data` in `folder`, whole or not at all."""
    path = os.path.join(folder, DOWNLOADED_ARCHIVE)
    try:
        fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_NOFOLLOW | os.O_CLOEXEC,
                     0o600)
    except OSError as e:
        raise disk_refusal(folder, e) or BridgeFailure(
            f"cannot keep the downloaded archive in {folder}: {e.strerror}") from None
    try:
        _write_all(fd, data, folder)
    except BridgeFailure:
        with contextlib.suppress(OSError):
            os.unlink(path)
        raise
    finally:
        os.close(fd)


def _read_download(folder):
    data = read_small_file(os.path.join(folder, DOWNLOADED_ARCHIVE), cap=MAX_ARCHIVE_BYTES,
                           follow=False)
    if data is None:
        raise BridgeFailure(f"no downloaded archive in {folder}")
    return data


def cmd_install_skill(args):
    if args.download_to is not None:
        if args.workspace_dir is not None or args.downloaded is not None:
            raise BridgeFailure("--download-to only downloads: it takes no --workspace-dir "
                                "or --downloaded")
        source = resolve_skill_source(args.url)
        if source.kind == "archive":
            _write_download(args.download_to, download_archive(source.location, args.url))
        emit({"ok": True, "downloaded": source.kind == "archive"})
        return
    if args.workspace_dir is None:
        raise BridgeFailure("install-skill needs --workspace-dir (or --download-to)")
    if args.downloaded is not None:
        installed, kept = install(args.workspace_dir, args.url,
                                  lambda _: _read_download(args.downloaded))
    else:
        installed, kept = install(args.workspace_dir, args.url,
                                  lambda location: download_archive(location, args.url))
    emit({"ok": True, "installed": installed, "already_installed": kept})
