// The backend calls of the agent manager, and the export of packages to a file.
import type { z } from "zod";
import { fetchJson } from "../../api/decode";
import { sendWrite, sendWriteDecoded, type WriteMethod } from "../../api/backendWrite";
import { anyJson } from "../../api/shapes";
import { downloadBlob, IS_DESKTOP, isDesktopRemoteMode, saveFileDialog, writeTextFile } from "../../platform";
import { exportFileName, importAnswer } from "./agentModel";

/** A GET whose answer must have `schema`'s shape; anything else fails the request. */
export function getJson<S extends z.ZodType>(base: string, path: string, schema: S): Promise<z.output<S>> {
  return fetchJson(`${base}${path}`, schema);
}

/** An action whose answer is not read. */
export async function send(base: string, path: string, method: WriteMethod, body?: unknown): Promise<void> {
  await sendWrite(`${base}${path}`, { method, body });
}

/** An export's package: any JSON, but JSON it must be (an error page is no package). */
function fetchPackage(base: string, path: string, body: unknown): Promise<unknown> {
  return sendWriteDecoded(`${base}${path}`, anyJson, { body });
}

export const profilePath = (id: string) => `/api/agents/profiles/${encodeURIComponent(id)}`;

export function importPackage(base: string, file: File): Promise<z.output<typeof importAnswer>> {
  const form = new FormData();
  form.append("file", file);
  return sendWriteDecoded(`${base}/api/agents/package/import`, importAnswer, { body: form });
}

/**
 * Exports one profile (single) or the given ones (batch). Returns the message to show,
 * or null when the save dialog was cancelled.
 */
export async function exportProfiles(base: string, ids: string[], batch: boolean, doneText: (n: number) => string) {
  const fileName = exportFileName(ids);
  const path = batch ? "/api/agents/package/batch-export-json" : "/api/agents/package/export-json";
  const selection = batch ? { profile_ids: ids } : { profile_id: ids[0] };
  const target = IS_DESKTOP
    ? await saveFileDialog({ title: batch ? "批量导出 Agent" : "导出 Agent", defaultPath: fileName, filters: [{ name: "JSON", extensions: ["json"] }] })
    : null;
  if (IS_DESKTOP && !target) return null;
  const savedTo = batch ? `已导出 ${ids.length} 个 Agent 到: ${target}` : `已导出到: ${target}`;
  // the local backend writes the file itself; a remote one cannot write to this machine
  if (target && !isDesktopRemoteMode()) {
    await send(base, path, "POST", { ...selection, output_path: target });
    return savedTo;
  }
  const text = JSON.stringify(await fetchPackage(base, path, selection), null, 2);
  if (target) {
    await writeTextFile(target, text);
    return savedTo;
  }
  downloadBlob(fileName, new Blob([text], { type: "application/json" }));
  return batch ? doneText(ids.length) : `Agent 已导出为 ${fileName}`;
}
