// The backend calls of the agent manager, and the export of packages to a file.
import { fetchJson } from "../../api/decode";
import { anyObject } from "../../api/shapes";
import { apiFetch, downloadBlob, IS_DESKTOP, isDesktopRemoteMode, saveFileDialog, writeTextFile } from "../../platform";
import { exportFileName } from "./agentModel";

type Answer = Record<string, unknown>;

async function json(response: Response): Promise<Answer> {
  const body = (await response.json().catch(() => ({}))) as unknown;
  return typeof body === "object" && body !== null ? (body as Answer) : {};
}

/** A GET whose answer must be a JSON object; anything else fails the request. */
export async function getJson(base: string, path: string): Promise<Answer> {
  return fetchJson(`${base}${path}`, anyObject);
}

export async function send(base: string, path: string, method: string, body?: unknown): Promise<Answer> {
  const init: RequestInit = { method };
  if (body !== undefined) {
    init.headers = { "Content-Type": "application/json" };
    init.body = JSON.stringify(body);
  }
  return json(await apiFetch(`${base}${path}`, init));
}

export const profilePath = (id: string) => `/api/agents/profiles/${encodeURIComponent(id)}`;

export async function importPackage(base: string, file: File): Promise<Answer> {
  const form = new FormData();
  form.append("file", file);
  return json(await apiFetch(`${base}/api/agents/package/import`, { method: "POST", body: form }));
}

/**
 * Exports one profile (single) or the given ones (batch). Returns the message to show,
 * or null when the save dialog was cancelled.
 */
export async function exportProfiles(base: string, ids: string[], batch: boolean, doneText: (n: number) => string) {
  const fileName = exportFileName(ids);
  const path = batch ? "/api/agents/package/batch-export-json" : "/api/agents/package/export-json";
  const selection = batch ? { profile_ids: ids } : { profile_id: ids[0] };
  if (IS_DESKTOP) {
    const target = await saveFileDialog({
      title: batch ? "批量导出 Agent" : "导出 Agent",
      defaultPath: fileName,
      filters: [{ name: "JSON", extensions: ["json"] }],
    });
    if (!target) return null;
    if (isDesktopRemoteMode()) {
      // A remote backend cannot write to this machine: fetch the package and write it here.
      const data = await send(base, path, "POST", selection);
      await writeTextFile(target, JSON.stringify(data, null, 2));
    } else {
      await send(base, path, "POST", { ...selection, output_path: target });
    }
    return batch ? `已导出 ${ids.length} 个 Agent 到: ${target}` : `已导出到: ${target}`;
  }
  const data = await send(base, path, "POST", selection);
  downloadBlob(fileName, new Blob([JSON.stringify(data, null, 2)], { type: "application/json" }));
  return batch ? doneText(ids.length) : `Agent 已导出为 ${fileName}`;
}
