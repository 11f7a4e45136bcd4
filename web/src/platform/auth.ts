// Authentication against the backend: token storage, refresh, and the fetch
// wrappers that add the bearer header where authentication applies.
import { isBackendAddress } from "./backendAddress";
import { IS_DESKTOP, IS_LOCAL_WEB, IS_MOBILE_APP } from "./mode";

export const AUTH_EXPIRED_EVENT = "zelmorvin-auth-expired";
const TOKEN_KEY = "zelmorvin_access_token";
const LOCAL_AUTH_KEY = "zelmorvin_auth_local";

let desktopRemoteMode = false;
let localAuthConfirmed = IS_LOCAL_WEB;
let passwordUserSet = true;
let pendingRefresh: Promise<string | null> | null = null;
let interceptorInstalled = false;

/** Records the desktop remote mode; the platform module pairs it with the address (api.ts). */
export function setAuthRemoteMode(on: boolean): void {
  desktopRemoteMode = on;
  localAuthConfirmed = IS_LOCAL_WEB;
}

export function isDesktopRemoteMode(): boolean {
  return desktopRemoteMode;
}

export function isPasswordUserSet(): boolean {
  return passwordUserSet;
}

export function isAuthRequired(): boolean {
  return !IS_LOCAL_WEB && (!IS_DESKTOP || desktopRemoteMode);
}

function isBearerOnly(): boolean {
  return IS_MOBILE_APP || desktopRemoteMode;
}

function credentialsMode(): RequestCredentials | undefined {
  return isBearerOnly() ? undefined : "include";
}

export function getAccessToken(): string | null {
  return isAuthRequired() ? localStorage.getItem(TOKEN_KEY) : null;
}

function storeToken(token: string): void {
  localStorage.setItem(TOKEN_KEY, token);
}

function clearToken(): void {
  localStorage.removeItem(TOKEN_KEY);
}

function signalExpired(): void {
  window.dispatchEvent(new Event(AUTH_EXPIRED_EVENT));
}

export function isTokenExpiringSoon(token: string, seconds = 3600): boolean {
  const parts = token.split(".");
  if (parts.length !== 3) return true;
  try {
    let encoded = parts[1].replace(/-/g, "+").replace(/_/g, "/");
    encoded += "=".repeat((4 - (encoded.length % 4)) % 4);
    const claims = JSON.parse(atob(encoded)) as { exp?: unknown };
    if (typeof claims.exp !== "number") return true;
    return claims.exp - Date.now() / 1000 < seconds;
  } catch {
    return true;
  }
}

export function refreshAccessToken(base = ""): Promise<string | null> {
  if (localAuthConfirmed || isBearerOnly()) return Promise.resolve(null);
  if (!pendingRefresh) {
    pendingRefresh = requestRefresh(base).finally(() => {
      pendingRefresh = null;
    });
  }
  return pendingRefresh;
}

async function requestRefresh(base: string): Promise<string | null> {
  let response: Response;
  try {
    response = await fetch(`${base}/api/auth/refresh`, {
      method: "POST",
      credentials: "include",
      signal: AbortSignal.timeout(10_000),
    });
  } catch {
    return null;
  }
  if (!response.ok) {
    clearToken();
    signalExpired();
    return null;
  }
  const body = (await response.json().catch(() => ({}))) as { access_token?: string };
  if (!body.access_token) {
    signalExpired();
    return null;
  }
  storeToken(body.access_token);
  return body.access_token;
}

function withBearer(init: RequestInit, token: string | null, body: BodyInit | null | undefined): RequestInit {
  const headers = new Headers(init.headers);
  if (token) headers.set("Authorization", `Bearer ${token}`);
  const request: RequestInit = { ...init, headers, body, credentials: credentialsMode() ?? init.credentials };
  if (body instanceof ReadableStream) (request as RequestInit & { duplex: string }).duplex = "half";
  return request;
}

export async function authFetch(url: string, init: RequestInit = {}, base = ""): Promise<Response> {
  // the token (and the session cookie) go to the backend only, never to a host a reply named
  if (!isAuthRequired() || localAuthConfirmed || !isBackendAddress(url, base)) return fetch(url, init);
  let token = getAccessToken();
  if (!isBearerOnly() && (!token || isTokenExpiringSoon(token))) {
    token = (await refreshAccessToken(base)) ?? getAccessToken();
  }
  // A streamed body can be read once; keep a second copy for the retry after a refresh.
  let firstBody = init.body;
  let retryBody = init.body;
  if (init.body instanceof ReadableStream) [firstBody, retryBody] = init.body.tee();

  const response = await fetch(url, withBearer(init, token, firstBody));
  if (response.status !== 401 || !token) return response;
  if (isBearerOnly()) {
    clearToken();
    signalExpired();
    return response;
  }
  const fresh = await refreshAccessToken(base);
  if (!fresh) return response;
  return fetch(url, withBearer(init, fresh, retryBody));
}

export type LoginResult = { success: true } | { success: false; error: string };

export async function login(password: string, base = ""): Promise<LoginResult> {
  const bearerOnly = isBearerOnly();
  const init: RequestInit = bearerOnly
    ? {
        method: "POST",
        headers: { "Content-Type": "application/x-www-form-urlencoded" },
        body: new URLSearchParams({ password }).toString(),
      }
    : {
        method: "POST",
        headers: { "Content-Type": "application/json" },
        body: JSON.stringify({ password }),
        credentials: "include",
      };
  try {
    const response = await fetch(`${base}/api/auth/login`, {
      ...init,
      signal: AbortSignal.timeout(IS_MOBILE_APP ? 5000 : 10_000),
    });
    if (!response.ok) {
      try {
        const body = (await response.json()) as { detail?: unknown };
        return { success: false, error: typeof body.detail === "string" ? body.detail : `HTTP ${response.status}` };
      } catch {
        return { success: false, error: "Login failed" };
      }
    }
    const body = (await response.json().catch(() => ({}))) as { access_token?: string };
    if (body.access_token) storeToken(body.access_token);
    return { success: true };
  } catch (error) {
    return { success: false, error: String(error) };
  }
}

export async function logout(base = ""): Promise<void> {
  const token = localStorage.getItem(TOKEN_KEY);
  try {
    await fetch(`${base}/api/auth/logout`, {
      method: "POST",
      headers: token ? { Authorization: `Bearer ${token}` } : {},
      credentials: credentialsMode(),
      signal: AbortSignal.timeout(5000),
    });
  } catch {
    // logging out locally is enough
  }
  clearToken();
  localAuthConfirmed = false;
  sessionStorage.removeItem(LOCAL_AUTH_KEY);
}

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

export async function checkAuth(base = ""): Promise<boolean> {
  const attempts = IS_MOBILE_APP ? 1 : 3;
  for (let attempt = 1; attempt <= attempts; attempt++) {
    const token = localStorage.getItem(TOKEN_KEY);
    try {
      const response = await fetch(`${base}/api/auth/check`, {
        headers: token ? { Authorization: `Bearer ${token}` } : {},
        credentials: credentialsMode(),
        signal: AbortSignal.timeout(IS_MOBILE_APP ? 3000 : 5000),
      });
      if (response.ok) {
        const body = (await response.json().catch(() => ({}))) as {
          authenticated?: boolean;
          method?: string;
          password_user_set?: boolean;
        };
        if (body.password_user_set === false) passwordUserSet = false;
        if (body.authenticated === true) {
          if (body.method === "local") {
            localAuthConfirmed = true;
            sessionStorage.setItem(LOCAL_AUTH_KEY, "1");
          }
          return true;
        }
        return (await refreshAccessToken(base)) !== null;
      }
      if (attempt === attempts) return (await refreshAccessToken(base)) !== null;
    } catch {
      if (attempt === attempts) return false;
    }
    await sleep(1000 * attempt);
  }
  return false;
}

/** Adds the stored bearer token to the page's own API requests: those to the page's or the backend's origin. */
export function installFetchInterceptor(): void {
  if (interceptorInstalled || !isAuthRequired()) return;
  interceptorInstalled = true;
  const original = window.fetch.bind(window);
  window.fetch = (input: RequestInfo | URL, init?: RequestInit) => {
    const url = typeof input === "string" ? input : input instanceof URL ? input.href : input.url;
    const token = localStorage.getItem(TOKEN_KEY);
    const ours = isBackendAddress(url, "") || isBackendAddress(url);
    if (!localAuthConfirmed && token && ours) {
      const headers = new Headers(init?.headers ?? (input instanceof Request ? input.headers : undefined));
      if (!headers.has("Authorization")) {
        headers.set("Authorization", `Bearer ${token}`);
        return original(input, { ...init, headers });
      }
    }
    return original(input, init);
  };
}
