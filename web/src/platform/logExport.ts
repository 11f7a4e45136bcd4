// Export of the backend's and the page's logs into one text file.
import { z } from "zod";
import { getLogBase } from "./api";
import { copyText } from "./clipboard";
import { downloadBlob } from "./download";
import { invoke } from "./ipc";
import { logger } from "./logger";
import { DESKTOP_SHELL_NAME, IS_DESKTOP, IS_MOBILE_APP, MOBILE_SHELL_NAME } from "./mode";
import { getActiveServer } from "./servers";
import { getAppVersion } from "./system";
import { decodeAnswer } from "./answer";
import { timeLimit } from "./timeLimit";

export type ExportResult =
  | { ok: true; method: "saved" | "shared" | "clipboard" | "downloaded" }
  | { ok: false; error: string };

export function platformLabel(userAgent: string): string {
  if (IS_DESKTOP) return `${DESKTOP_SHELL_NAME} (desktop)`;
  if (IS_MOBILE_APP) {
    if (/Android/i.test(userAgent)) return `${MOBILE_SHELL_NAME} (Android)`;
    if (/iPhone|iPad|iPod/i.test(userAgent)) return `${MOBILE_SHELL_NAME} (iOS)`;
    return MOBILE_SHELL_NAME;
  }
  return "web";
}

export function exportFileName(now: Date): string {
  const pad = (value: number) => String(value).padStart(2, "0");
  const date = `${now.getFullYear()}${pad(now.getMonth() + 1)}${pad(now.getDate())}`;
  return `zelmorvin-logs-${date}-${pad(now.getHours())}${pad(now.getMinutes())}.log`;
}

const combinedLogsShape = z.object({
  backend: z.object({ content: z.string().optional().catch(undefined) }).optional().catch(undefined),
});

async function backendLogs(address: string | null): Promise<string> {
  if (!address) return "(backend unreachable)";
  try {
    const response = await fetch(`${address}/api/logs/combined`, { signal: timeLimit(5000) });
    if (!response.ok) return "(backend unreachable)";
    const body = combinedLogsShape.safeParse(await response.json()).data;
    return body?.backend?.content || "(empty)";
  } catch {
    return "(backend unreachable)";
  }
}

export async function buildExportText(): Promise<string> {
  await logger.flush();
  const version = await getAppVersion().catch(() => "unknown");
  const serverUrl = IS_MOBILE_APP ? getActiveServer()?.url : undefined;
  const address = getLogBase();
  const backend = await backendLogs(address);
  const entries = logger.getBufferedLogs();
  const server = serverUrl || address;
  const lines = [
    "====== Zelmorvin Log Export ======",
    `Date: ${new Date().toISOString()}`,
    `Platform: ${platformLabel(navigator.userAgent)}`,
    `App Version: ${version || "unknown"}`,
    ...(server ? [`Server: ${server}`] : []),
    `User Agent: ${navigator.userAgent}`,
    "",
    "====== Backend Logs ======",
    backend,
    "",
    `====== Frontend Logs (${entries.length} entries) ======`,
    logger.getBufferedText(),
  ];
  return lines.join("\n");
}

export async function exportLogs(): Promise<ExportResult> {
  const content = await buildExportText();
  const filename = exportFileName(new Date());
  if (IS_DESKTOP) {
    try {
      const path = decodeAnswer("save_log_export", z.string().nullable(), await invoke<unknown>("save_log_export", { filename, content }));
      if (path) await invoke("show_item_in_folder", { path }).catch(() => undefined);
      return { ok: true, method: "saved" };
    } catch (error) {
      return { ok: false, error: String(error) };
    }
  }
  if (IS_MOBILE_APP) {
    const share = window.__ZV_MOBILE__?.shareFile;
    if (share) {
      try {
        await share(filename, content);
        return { ok: true, method: "shared" };
      } catch (error) {
        if (String(error).toLowerCase().includes("cancel")) return { ok: false, error: "cancelled" };
      }
    }
    return (await copyText(content)) ? { ok: true, method: "clipboard" } : { ok: false, error: "clipboard failed" };
  }
  downloadBlob(filename, new Blob([content], { type: "text/plain;charset=utf-8" }));
  return { ok: true, method: "downloaded" };
}
