"""Skill commands besides the install: list, configuration, uninstall, and the marketplace."""

import os

from .local_files import read_env_file
from .output import MAX_LIST_ENTRIES, BridgeFailure, emit
from .skill_store import (find_skill, installed_skills, make_removable, placing, real_skills_root,
                          remove_dead_work, shown_texts, work_folder)
from .web_request import NetworkError, base_url, http_json, time_limit

MARKETPLACE_SECONDS = 15


def cmd_list_skills(args):
    emit({"skills": [skill.record for skill in installed_skills(args.workspace_dir)]})


def cmd_get_skill_config(args):
    try:
        skill = find_skill(args.workspace_dir, args.skill_name).record
    except BridgeFailure as e:
        emit({"error": str(e)})
        return
    if skill.get("broken"):
        emit({"skill_id": skill["skill_id"], "error": skill["description"]})
        return
    env = read_env_file(args.workspace_dir)
    fields = skill["config"] or []
    # Which keys have a value, never the values: they may be secrets.
    configured = {str(f.get("key")): bool(str(env.get(str(f.get("key")), "")).strip())
                  for f in fields if f.get("key")}
    complete = all(configured.get(str(f.get("key")), False)
                   for f in fields if f.get("required") is True and f.get("key"))
    emit({"skill_id": skill["skill_id"], "name": skill["name"], "config": fields,
          "configured": configured, "config_complete": complete})


def cmd_uninstall_skill(args):
    find_skill(args.workspace_dir, args.skill_name)
    root = real_skills_root(args.workspace_dir, create=False)
    with placing(root):
        # What a dead install left is judged, and swept, only while the skills are held.
        remove_dead_work(root)
        _uninstall(root, find_skill(args.workspace_dir, args.skill_name))


def _uninstall(root, skill):
    skill_id = skill.record["skill_id"]
    folder = root / skill.folder
    with work_folder(root, "removing") as trash:
        # Out of the list at once, whole; its files go with the work folder.
        try:
            try:
                os.rename(folder, trash / "skill")
            except PermissionError:
                # A folder with no rights for its owner cannot move into another folder: it is
                # the user's, and goes anyway.
                make_removable(folder)
                os.rename(folder, trash / "skill")
        except PermissionError as e:
            raise BridgeFailure(f"cannot uninstall {skill_id}: {e.strerror}: remove {folder} by "
                                f"hand, or give it and {root} back their write permission"
                                ) from None
        except OSError as e:
            raise BridgeFailure(f"cannot uninstall {skill_id}: {e.strerror}") from None
    emit({"ok": True, "removed": skill_id})


def _scalar_fields(entry):
    """A search result's plain fields, as the page may show them."""
    return shown_texts({k: v for k, v in entry.items()
                        if v is None or isinstance(v, (str, int, float, bool))})


def cmd_list_marketplace(_args):
    service = base_url("VELSARIO_SKILL_SEARCH_URL", "https://skills.sh")
    try:
        status, doc = http_json("GET", f"{service}/api/search?q=agent",
                                limit=time_limit(MARKETPLACE_SECONDS))
    except NetworkError as e:
        emit({"skills": [], "error": str(e)})
        return
    if status >= 400 or not isinstance(doc, dict):
        emit({"skills": [], "error": f"HTTP {status}: search answer not usable"})
        return
    found = doc.get("skills") if isinstance(doc.get("skills"), list) else []
    emit({"skills": [_scalar_fields(e) for e in found if isinstance(e, dict)][:MAX_LIST_ENTRIES]})
