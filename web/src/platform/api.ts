// Where the backend is, and the page's common backend fetch.
import { authFetch, setAuthRemoteMode } from "./auth";
import { getApiBase, localBackendUrl, setRemoteBackendAddress } from "./backendAddress";
import { IS_DESKTOP, IS_MOBILE_APP } from "./mode";
import { getActiveServer } from "./servers";
import { reasonInBody } from "./serverWords";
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

/** How much of an error answer's body is read: its JSON must stay whole for the reason in it to be found, before a long trace too. */
const BODY_KEPT = 1 << 20;

/**
 * A backend answer with an error status. Its message is the transport's ("HTTP {status}: {text}"),
 * for the log; the user is told its `reason`, the service's own words (none when it gave none).
 */
export class HttpStatusError extends Error {
  readonly reason: string;
  constructor(
    readonly status: number,
    body: string,
    statusText = "",
  ) {
    super(`HTTP ${status}: ${body.slice(0, 200) || statusText}`);
    this.name = "HttpStatusError";
    this.reason = reasonInBody(body);
  }
}

async function bodyStart(response: Response): Promise<string> {
  try {
    return (await response.text()).slice(0, BODY_KEPT);
  } catch {
    return "";
  }
}

/**
 * Backend request with a 10 s time-out (unless the caller passes a signal) and
 * authentication where it applies; a non-2xx answer throws an HttpStatusError.
 */
export async function apiFetch(url: string, init: RequestInit = {}): Promise<Response> {
  const request: RequestInit = { ...init, signal: init.signal ?? timeLimit(REQUEST_LIMIT_MS) };
  const response = await authFetch(url, request, getApiBase());
  if (!response.ok) throw new HttpStatusError(response.status, await bodyStart(response), response.statusText);
  return response;
}
