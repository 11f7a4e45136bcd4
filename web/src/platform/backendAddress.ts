// Where the backend is for this run mode, and which addresses belong to it: only those may
// carry the access token.
import { IS_DESKTOP, IS_MOBILE_APP } from "./mode";
import { getActiveServer } from "./servers";

/** The backend's HTTP port when the workspace's .env names none. */
export const DEFAULT_API_PORT = 18900;

/** The current workspace's API port: the local backend listens there. */
let localPort = DEFAULT_API_PORT;

export function setLocalBackendPort(port: number): void {
  localPort = port;
}

export function localBackendPort(): number {
  return localPort;
}

/** Address of the local backend of the desktop page: loopback on the current workspace's port. */
export function localBackendUrl(): string {
  return `http://127.0.0.1:${localPort}`;
}

/** The connected remote backend of the desktop page; null while it talks to the local one. */
let remoteAddress: string | null = null;

export function setRemoteBackendAddress(address: string | null): void {
  remoteAddress = address;
}

/** Where the desktop page remembers the remote backend it is connected to; removed when it disconnects. */
export const REMOTE_ADDRESS_KEY = "zelmorvin_apiBaseUrl";

/** The remote backend the desktop page was last connected to and has not left, or null. */
export function rememberedRemoteAddress(): string | null {
  try {
    return localStorage.getItem(REMOTE_ADDRESS_KEY) || null;
  } catch {
    return null;
  }
}

/** Base address of the backend for this run mode. */
export function getApiBase(): string {
  if (IS_DESKTOP) return remoteAddress ?? localBackendUrl();
  if (IS_MOBILE_APP) return getActiveServer()?.url ?? "";
  return window.location.origin;
}

/** Whether `url` is an http(s) address with the origin of the backend at `base` (the page's own when empty). */
export function isBackendAddress(url: string, base = getApiBase()): boolean {
  try {
    const page = window.location.href;
    const target = new URL(url, page);
    return /^https?:$/.test(target.protocol) && target.origin === new URL(base || page, page).origin;
  } catch {
    return false;
  }
}
