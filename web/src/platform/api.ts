// Where the backend is, and the page's common backend fetch.
import { authFetch, setAuthRemoteMode } from "./auth";
import { getApiBase, localBackendUrl, setRemoteBackendAddress } from "./backendAddress";
import { IS_DESKTOP, IS_MOBILE_APP } from "./mode";
import { getActiveServer } from "./servers";
import { timeLimit } from "./timeLimit";

export { getApiBase };
/** The time limit of a backend request whose caller names none. */
export const REQUEST_LIMIT_MS = 10_000;

/** Switches the desktop page between the local backend and a connected remote one at `address`. */
export function setDesktopRemoteMode(on: boolean, address = ""): void {
  setRemoteBackendAddress(on ? address : null);
  setAuthRemoteMode(on, address);
}

/** Base address used for the backend's own logs and version: the local backend on the desktop. */
export function getLogBase(): string | null {
  if (IS_DESKTOP) return localBackendUrl();
  if (IS_MOBILE_APP) return getActiveServer()?.url ?? null;
  return window.location.origin;
}

async function errorText(response: Response): Promise<string> {
  try {
    const body = await response.text();
    if (body) return body.slice(0, 200);
  } catch {
    // fall back to the status text
  }
  return response.statusText;
}

/**
 * Backend request with a 10 s time-out (unless the caller passes a signal) and
 * authentication where it applies; a non-2xx answer throws "HTTP {status}: {text}".
 */
export async function apiFetch(url: string, init: RequestInit = {}): Promise<Response> {
  const request: RequestInit = { ...init, signal: init.signal ?? timeLimit(REQUEST_LIMIT_MS) };
  const response = await authFetch(url, request, getApiBase());
  if (!response.ok) throw new Error(`HTTP ${response.status}: ${await errorText(response)}`);
  return response;
}
