"""Skill commands besides the install: list, configuration, uninstall, and the marketplace."""

import os

from .local_files import read_env_file
from .output import MAX_LIST_ENTRIES, BridgeFailure, emit
from .skill_store import (find_skill, installed_skills, real_skills_root, remove_dead_work,
                          work_folder)
from .web_request import NetworkError, base_url, http_json, time_limit

MARKETPLACE_SECONDS = 15


def cmd_list_skills(args):
    emit({"skills": installed_skills(args.workspace_dir)})


def cmd_get_skill_config(args):
    skill = find_skill(args.workspace_dir, args.skill_name)
    if skill is None:
        emit({"error": f"skill not found: {args.skill_name}"})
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
    name = args.skill_name
    if not name or "/" in name or "\\" in name or name in (".", "..") or "\0" in name:
        raise BridgeFailure(f"invalid skill name: {name}")
    skill = find_skill(args.workspace_dir, name)
    if skill is None:
        raise BridgeFailure(f"skill not found: {name}")
    if skill["system"]:
        raise BridgeFailure(f"system skills cannot be uninstalled: {name}")
    root = real_skills_root(args.workspace_dir, create=False)
    remove_dead_work(root)
    with work_folder(root, "removing") as trash:
        # Out of the list at once, whole; its files go with the work folder.
        try:
            os.rename(root / skill["skill_id"], trash / skill["skill_id"])
        except OSError as e:
            raise BridgeFailure(f"cannot uninstall {skill['skill_id']}: {e.strerror}") from None
    emit({"ok": True, "removed": skill["skill_id"]})


def _scalar_fields(entry):
    return {k: v for k, v in entry.items()
            if v is None or isinstance(v, (str, int, float, bool))}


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
