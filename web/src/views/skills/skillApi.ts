// The skills view's reads and writes: the backend's HTTP API while the service runs,
// else (desktop shell, local data only) the bridge and workspace commands.
import type { DataMode } from "../../api/types";
import { z } from "zod";
import { decodeAnswer, getJson, invokeDecoded, parseJsonText, refuseFailedRead } from "../../api/decode";
import { sendWrite, sendWriteDecoded, type WriteMethod } from "../../api/backendWrite";
import { anyObject, textField } from "../../api/shapes";
import { workspaceFiles } from "../../api/workspaceFiles";
import { errorText, invoke, IS_DESKTOP, REQUEST_LIMIT_MS, withTimeLimit } from "../../platform";
import { timeLimit } from "../../platform/timeLimit";
import { requestErrorText } from "../../ui/actionError";
import { installedSkillsShape, type EnableList, type InstalledSkill } from "./skillModel";

export interface SkillSource {
  apiBaseUrl: string;
  serviceRunning: boolean;
  dataMode: DataMode;
  venvDir: string;
  currentWorkspaceId: string | null;
}

export const backendUp = (src: SkillSource) => src.serviceRunning && !!src.apiBaseUrl;

/** The bridge commands stand in only for the desktop shell's own workspace. */
export const commandsUsable = (src: SkillSource) => IS_DESKTOP && src.dataMode !== "remote" && !!src.currentWorkspaceId;

/** An error whose text the view's language pack words (not a raw message). */
export class KeyedError extends Error {
  constructor(readonly key: string) {
    super(key);
  }
}

function backendRead<S extends z.ZodType>(src: SkillSource, path: string, schema: S, timeoutMs: number, signal?: AbortSignal) {
  return getJson(`${src.apiBaseUrl}${path}`, schema, timeoutMs, signal);
}

/** A backend write; an `error` in its answer is the backend's refusal (the write helper's). */
async function backendWrite(src: SkillSource, path: string, body: unknown, timeoutMs: number, method: WriteMethod = "POST"): Promise<void> {
  await sendWriteDecoded(`${src.apiBaseUrl}${path}`, anyObject, { method, body, signal: timeLimit(timeoutMs) });
}

/**
 * The installed list: the backend's while it runs, else (desktop shell, local data) the bridge's.
 * When a source was asked and none answered, the read fails; with no source to ask, nothing is
 * installed. Like every list the page reads, it fails when no answer came within the request
 * limit, whichever source it waits for.
 */
export function loadInstalledSkills(src: SkillSource, signal: AbortSignal): Promise<InstalledSkill[]> {
  return withTimeLimit((limited) => installedSkills(src, limited), REQUEST_LIMIT_MS, signal);
}

async function installedSkills(src: SkillSource, signal: AbortSignal): Promise<InstalledSkill[]> {
  let backendError: unknown = null;
  if (backendUp(src)) {
    try {
      return (await backendRead(src, "/api/skills", installedSkillsShape, REQUEST_LIMIT_MS, signal)).skills;
    } catch (error) {
      backendError = error;
    }
  }
  if (IS_DESKTOP && src.dataMode !== "remote" && src.venvDir && src.currentWorkspaceId) {
    try {
      const text = await invokeDecoded("zelmorvin_list_skills", { venvDir: src.venvDir, workspaceId: src.currentWorkspaceId }, z.string());
      const answer = parseJsonText("zelmorvin_list_skills", text);
      return decodeAnswer("zelmorvin_list_skills", installedSkillsShape, answer).skills;
    } catch (error) {
      throw backendError ?? error;
    }
  }
  if (backendError !== null) throw backendError;
  return [];
}

export async function reloadSkills(src: SkillSource): Promise<void> {
  await backendWrite(src, "/api/skills/reload", {}, 15_000);
}

/** A change that was made, whose reload (which brings it into effect) failed for `reason`. */
export class NotReloaded extends Error {
  constructor(readonly reason: unknown) {
    super(`the change was made but the skills were not reloaded: ${errorText(reason)}`);
  }
}

/** What the user is told of a change that is not in effect: why the reload failed, in the user's words. */
export function notReloadedText(error: NotReloaded, t: (key: string, options?: Record<string, unknown>) => string): string {
  return t("skills.notReloaded", { detail: requestErrorText(error.reason, t) });
}

/** Reloads the skills after a change; a failed reload is a NotReloaded. */
async function reloadAfterChange(src: SkillSource): Promise<void> {
  try {
    await reloadSkills(src);
  } catch (error) {
    throw new NotReloaded(error);
  }
}

export async function saveEnableList(src: SkillSource, list: EnableList): Promise<void> {
  if (backendUp(src)) {
    await backendWrite(src, "/api/config/skills", { content: list }, 5_000);
    await reloadAfterChange(src);
  } else if (commandsUsable(src)) {
    await workspaceFiles(src.currentWorkspaceId).writeWorkspaceFile("data/skills.json", `${JSON.stringify(list, null, 2)}\n`);
  }
}

export async function uninstallSkill(src: SkillSource, skillId: string): Promise<void> {
  if (backendUp(src)) {
    await backendWrite(src, "/api/skills/uninstall", { skill_id: skillId }, 30_000);
  } else if (commandsUsable(src)) {
    await invoke("zelmorvin_uninstall_skill", {
      venvDir: src.venvDir,
      workspaceId: src.currentWorkspaceId,
      skillName: skillId,
    });
  } else {
    throw new KeyedError("skills.envNotReady");
  }
}

const contentPath = (skillId: string) => `/api/skills/content/${encodeURIComponent(skillId)}`;
const skillContentShape = z.object({ content: textField() });

/** The skill's file text; an answer that says the read failed (an `error` in words) is a refusal in the service's words. */
export async function fetchSkillContent(src: SkillSource, skillId: string): Promise<string> {
  const answer = await backendRead(src, contentPath(skillId), z.unknown(), 10_000);
  refuseFailedRead(answer);
  return decodeAnswer(contentPath(skillId), skillContentShape, answer).content;
}

/** Saves the skill's file; a refusal (an `error` in the answer included) fails it. */
export function saveSkillContent(src: SkillSource, skillId: string, content: string): Promise<void> {
  return backendWrite(src, contentPath(skillId), { content }, 15_000, "PUT");
}

/** Asks the agent to tidy the skills; its streamed answer is read to the end and dropped. */
export async function askAiToOrganize(src: SkillSource, message: string): Promise<void> {
  const response = await sendWrite(`${src.apiBaseUrl}/api/chat`, {
    body: { message, conversation_id: `skill-organize-${Date.now()}`, depth: "deep" },
    signal: timeLimit(120_000),
  });
  await response.text();
}

export type InstallKind = "result" | "link" | "folder";

const INSTALL_TIMEOUT_MS: Record<InstallKind, number> = { result: 60_000, link: 120_000, folder: 60_000 };

const cancelledRequest = (error: unknown) => {
  const lower = errorText(error).toLowerCase();
  return lower.includes("request cancel") || lower.includes("request_cancel");
};

/** Installs from a search result's source, a link or a local folder. */
export async function installSkill(src: SkillSource, url: string, kind: InstallKind): Promise<void> {
  if (kind !== "folder" && src.dataMode !== "remote" && !backendUp(src) && (!src.venvDir || !src.currentWorkspaceId)) {
    throw new KeyedError("skills.envNotReady");
  }
  if (backendUp(src)) {
    try {
      await backendWrite(src, "/api/skills/install", { url }, INSTALL_TIMEOUT_MS[kind]);
      await reloadAfterChange(src);
      return;
    } catch (error) {
      // a folder the backend could not take (a cancelled request) goes to the bridge instead
      if (!(kind === "folder" && cancelledRequest(error) && commandsUsable(src))) throw error;
    }
  }
  if (!commandsUsable(src)) throw new KeyedError("skills.envNotReady");
  await invoke("zelmorvin_install_skill", { venvDir: src.venvDir, workspaceId: src.currentWorkspaceId, url });
}
