// Desktop functions with their stand-ins for the browser build and the mobile shell.
import { z } from "zod";
import { decodeAnswer, parseJsonText } from "./answer";
import { getLogBase } from "./api";
import { probeHealth } from "./health";
import { invoke } from "./ipc";
import { IS_DESKTOP } from "./mode";
import { assetUrl } from "./shell/assetUrl";
import { timeLimit } from "./timeLimit";

export async function getAppVersion(): Promise<string> {
  if (IS_DESKTOP) {
    const app = await import("./shell/app");
    return app.getVersion();
  }
  const base = getLogBase();
  if (base === null) return "0.0.0";
  return (await probeHealth(base, 3000))?.version || "0.0.0";
}

const OPENABLE_SCHEMES = new Set(["http:", "https:", "mailto:"]);

/** True for the only kinds of address the page hands to the system: http, https and mailto. */
export function isOpenableUrl(url: string): boolean {
  try {
    return OPENABLE_SCHEMES.has(new URL(url).protocol);
  } catch {
    return false;
  }
}

export async function openExternalUrl(url: string): Promise<void> {
  if (!isOpenableUrl(url)) throw new Error(`refusing to open ${url}: only http, https and mailto links are opened`);
  if (IS_DESKTOP) {
    await invoke("open_external_url", { url });
    return;
  }
  window.open(url, "_blank", "noopener,noreferrer");
}

/** True for an http or https address, relative ones resolved against the page. */
function isWebUrl(url: string): boolean {
  try {
    return ["http:", "https:"].includes(new URL(url, window.location.href).protocol);
  } catch {
    return false;
  }
}

export async function downloadFile(url: string, filename: string): Promise<string> {
  if (IS_DESKTOP) return decodeAnswer("download_file", z.string(), await invoke<unknown>("download_file", { url, filename }));
  // The link below is clicked: a javascript: or data: address would run or open in the page.
  if (!isWebUrl(url)) throw new Error(`refusing to download ${url}: only http and https addresses are fetched`);
  const link = document.createElement("a");
  link.href = url;
  link.download = filename;
  link.target = "_blank";
  link.rel = "noopener noreferrer";
  document.body.appendChild(link);
  link.click();
  link.remove();
  return filename;
}

export async function showInFolder(path: string): Promise<void> {
  if (IS_DESKTOP) await invoke("show_item_in_folder", { path });
}

export async function openFileWithDefault(path: string): Promise<void> {
  if (IS_DESKTOP) await invoke("open_file_with_default", { path });
}

export async function readFileBase64(path: string): Promise<string> {
  if (!IS_DESKTOP) throw new Error("readFileBase64 is only available in the desktop app");
  return decodeAnswer("read_file_base64", z.string(), await invoke<unknown>("read_file_base64", { path }));
}

export interface ProxyFetchOptions {
  method?: string;
  headers?: Record<string, string>;
  body?: string;
  timeoutSecs?: number;
}

export interface ProxyFetchResult {
  status: number;
  body: string;
}

const PROXY_REQUEST = "http_proxy_request";
const proxyResultShape = z.object({ status: z.number(), body: z.string().catch("") }) satisfies z.ZodType<ProxyFetchResult>;

/** Request to an outside address; on the desktop the shell sends it with the system proxy. */
export async function proxyFetch(url: string, options: ProxyFetchOptions = {}): Promise<ProxyFetchResult> {
  const method = options.method ?? "GET";
  const timeoutSecs = options.timeoutSecs ?? 30;
  if (IS_DESKTOP) {
    const answer = await invoke<unknown>("http_proxy_request", {
      url,
      method,
      headers: options.headers ?? null,
      body: options.body ?? null,
      timeoutSecs,
    });
    const text = decodeAnswer(PROXY_REQUEST, z.string(), answer);
    return decodeAnswer(PROXY_REQUEST, proxyResultShape, parseJsonText(PROXY_REQUEST, text));
  }
  const response = await fetch(url, {
    method,
    headers: options.headers,
    body: options.body,
    signal: timeLimit(timeoutSecs * 1000),
  });
  return { status: response.status, body: await response.text() };
}

export interface AvailableUpdate {
  version: string;
  downloadAndInstall: (onEvent?: (event: import("./shell/updater").DownloadEvent) => void) => Promise<void>;
}

export async function checkForUpdate(): Promise<AvailableUpdate | null> {
  if (!IS_DESKTOP) return null;
  try {
    const updater = await import("./shell/updater");
    const update = await updater.check();
    return update ? { version: update.version, downloadAndInstall: update.downloadAndInstall } : null;
  } catch {
    return null;
  }
}

export interface FileFilter {
  name: string;
  extensions: string[];
}

export async function openFileDialog(
  options: { directory?: boolean; multiple?: boolean; title?: string; filters?: FileFilter[] } = {},
): Promise<string | string[] | null> {
  if (!IS_DESKTOP) return null;
  const dialog = await import("./shell/dialog");
  const picked = await dialog.open({ ...options, multiple: options.multiple ?? false });
  const asPath = (item: string | { path: string }) => (typeof item === "string" ? item : item.path);
  if (picked === null || picked === undefined) return null;
  return Array.isArray(picked) ? picked.map(asPath) : asPath(picked);
}

export async function saveFileDialog(
  options: { title?: string; defaultPath?: string; filters?: FileFilter[] } = {},
): Promise<string | null> {
  if (!IS_DESKTOP) return null;
  const dialog = await import("./shell/dialog");
  return (await dialog.save(options)) ?? null;
}

export async function relaunchApp(): Promise<void> {
  if (!IS_DESKTOP) {
    window.location.reload();
    return;
  }
  const process = await import("./shell/process");
  await process.relaunch();
}

/** URL under which the shell shows a local file; null for an empty path or outside the desktop shell. */
export function getAssetUrl(path: string): string | null {
  if (!IS_DESKTOP || !path) return null;
  try {
    return assetUrl(path);
  } catch {
    return null;
  }
}

/** Writes a whole text file to a path the save dialog returned (desktop only). */
export async function writeTextFile(path: string, contents: string): Promise<void> {
  if (!IS_DESKTOP) return;
  const fs = await import("./shell/fs");
  await fs.writeTextFile(path, contents);
}
