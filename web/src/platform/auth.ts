// Authentication against the backend: token storage, refresh, and the fetch
// wrappers that add the bearer header where authentication applies.
import { z } from "zod";
import { decodeAnswer, parseJsonText } from "./answer";
import { errorText } from "./errorText";
import { getApiBase, isBackendAddress } from "./backendAddress";
import { logger } from "./logger";
import { refusalWords } from "./refusal";
import { reasonInBody } from "./serverWords";
import { IS_DESKTOP, IS_LOCAL_WEB, IS_MOBILE_APP } from "./mode";
import { timeLimit } from "./timeLimit";
import { writeRequest } from "./writeRequest";

export const AUTH_EXPIRED_EVENT = "zelmorvin-auth-expired";
const TOKEN_KEY = "zelmorvin_access_token";
// The origin of the server that issued the stored token: it is sent to that origin only.
const TOKEN_SERVER_KEY = "zelmorvin_access_token_server";
const LOCAL_AUTH_KEY = "zelmorvin_auth_local";

let desktopRemoteMode = false;
let localAuthConfirmed = IS_LOCAL_WEB;
let passwordUserSet = true;
let pendingRefresh: Promise<string | null> | null = null;
let interceptorInstalled = false;

/**
 * Records the desktop remote mode; the platform module pairs it with the address (api.ts).
 * Leaving a server, or going to another one, forgets its token.
 */
export function setAuthRemoteMode(on: boolean, address = ""): void {
  if (!on || localStorage.getItem(TOKEN_SERVER_KEY) !== originOf(address)) forgetAccessToken();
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

function originOf(base: string): string | null {
  try {
    return new URL(base || window.location.href, window.location.href).origin;
  } catch {
    return null;
  }
}

/** The stored token when it belongs to the server at `base` (a token stored without its server belongs to the current one). */
function tokenFor(base: string): string | null {
  const token = localStorage.getItem(TOKEN_KEY);
  if (!token) return null;
  const owner = localStorage.getItem(TOKEN_SERVER_KEY) ?? originOf(getApiBase());
  return owner !== null && owner === originOf(base) ? token : null;
}

export function getAccessToken(): string | null {
  return isAuthRequired() ? tokenFor(getApiBase()) : null;
}

function storeToken(token: string, base: string): void {
  localStorage.setItem(TOKEN_KEY, token);
  localStorage.setItem(TOKEN_SERVER_KEY, originOf(base) ?? "");
}

/** What a request to one server carries to be let in: that server's bearer token, for its origin only. */
export interface ServerCredentials {
  origin: string;
  token: string;
}

/** The credentials of the server the page is at now, where it asks for a sign-in; null where none is sent. */
export function currentCredentials(): ServerCredentials | null {
  if (!isAuthRequired() || localAuthConfirmed) return null;
  const base = getApiBase();
  const token = tokenFor(base);
  const origin = originOf(base);
  return token && origin ? { origin, token } : null;
}

// The credentials of servers the page may have left, kept while sends that belong there go out.
const kept: ServerCredentials[] = [];

/**
 * Runs `send`, made for the servers of `credentials` (a save of what was read there): whatever the
 * page has switched to since (Disconnect, another server), its requests to each one's origin carry
 * that server's token until it has settled. Leaving a server forgets its token for all else.
 */
export async function sendWith<T>(credentials: readonly ServerCredentials[], send: () => Promise<T>): Promise<T> {
  kept.push(...credentials);
  try {
    return await send();
  } finally {
    for (const entry of credentials) kept.splice(kept.indexOf(entry), 1);
  }
}

/** `init` with the token kept for the origin of `url`, when a send for a server the page has left goes there. */
function withKeptToken(url: string, init: RequestInit): RequestInit {
  let origin: string;
  try {
    const target = new URL(url, window.location.href);
    if (!/^https?:$/.test(target.protocol)) return init;
    origin = target.origin;
  } catch {
    return init;
  }
  const token = kept.find((entry) => entry.origin === origin)?.token;
  const headers = new Headers(init.headers);
  if (!token || headers.has("Authorization")) return init;
  headers.set("Authorization", `Bearer ${token}`);
  return { ...init, headers };
}

/** Removes the stored token (a new server, a sign-out). */
export function forgetAccessToken(): void {
  localStorage.removeItem(TOKEN_KEY);
  localStorage.removeItem(TOKEN_SERVER_KEY);
}


const tokenShape = z.object({ access_token: z.string().min(1).nullish() });
const authCheckShape = z.object({
  authenticated: z.boolean().nullish(),
  method: z.string().nullish(),
  password_user_set: z.boolean().nullish(),
});

/**
 * The JSON answer of an auth request, checked against `schema`; null when it is not that shape
 * (an empty, HTML or cut-off body, a mistyped field), which the caller treats as a failed request.
 */
async function readAuthAnswer<S extends z.ZodType>(endpoint: string, response: Response, schema: S): Promise<z.output<S> | null> {
  return decodeAuthAnswer(endpoint, await readAuthJson(endpoint, response), schema);
}

/** The JSON of an auth answer; undefined when it is none (an empty, HTML or cut-off body). */
async function readAuthJson(endpoint: string, response: Response): Promise<unknown> {
  try {
    return parseJsonText(endpoint, await response.text());
  } catch {
    // parseJsonText has logged what was wrong
    return undefined;
  }
}

function decodeAuthAnswer<S extends z.ZodType>(endpoint: string, answer: unknown, schema: S): z.output<S> | null {
  if (answer === undefined) return null;
  try {
    return decodeAnswer(endpoint, schema, answer);
  } catch {
    // decodeAnswer has logged what was wrong
    return null;
  }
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
    response = await fetch(`${base}/api/auth/refresh`, { ...writeRequest({ signal: timeLimit(10_000) }), credentials: "include" });
  } catch {
    return null;
  }
  if (!response.ok) {
    forgetAccessToken();
    signalExpired();
    return null;
  }
  const token = (await readAuthAnswer("/api/auth/refresh", response, tokenShape))?.access_token;
  if (!token) {
    signalExpired();
    return null;
  }
  storeToken(token, base);
  return token;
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
  // (a send that belongs to a server the page has left goes there with that server's own)
  if (!isAuthRequired() || localAuthConfirmed || !isBackendAddress(url, base)) return fetch(url, withKeptToken(url, init));
  let token = tokenFor(base);
  if (!isBearerOnly() && (!token || isTokenExpiringSoon(token))) {
    token = (await refreshAccessToken(base)) ?? tokenFor(base);
  }
  // A streamed body can be read once; keep a second copy for the retry after a refresh.
  let firstBody = init.body;
  let retryBody = init.body;
  if (init.body instanceof ReadableStream) [firstBody, retryBody] = init.body.tee();

  const response = await fetch(url, withBearer(init, token, firstBody));
  if (response.status !== 401 || !token) return response;
  if (isBearerOnly()) {
    forgetAccessToken();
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
    : { ...writeRequest({ body: { password } }), credentials: "include" };
  try {
    const response = await fetch(`${base}/api/auth/login`, {
      ...init,
      signal: timeLimit(IS_MOBILE_APP ? 5000 : 10_000),
    });
    // a refusal says the server's own words, or none (the login card then says the sign-in failed)
    if (!response.ok) return { success: false, error: reasonInBody(await response.text().catch(() => "")) };
    // an unreadable answer is a failed sign-in (the login card says so in the user's language), and
    // so is one that says the sign-in failed, whatever its status: told in the server's words
    const json = await readAuthJson("/api/auth/login", response);
    const refusal = refusalWords(json);
    if (refusal !== null) return { success: false, error: refusal };
    const answer = decodeAuthAnswer("/api/auth/login", json, tokenShape);
    if (!answer) return { success: false, error: "" };
    if (answer.access_token) storeToken(answer.access_token, base);
    else if (bearerOnly) {
      logger.warn("Auth", "Sign-in answered without a token", { endpoint: "/api/auth/login" });
      return { success: false, error: "" };
    }
    return { success: true };
  } catch (error) {
    return { success: false, error: String(error) };
  }
}

export async function logout(base = ""): Promise<void> {
  const token = tokenFor(base);
  try {
    await fetch(`${base}/api/auth/logout`, {
      ...writeRequest({ signal: timeLimit(5000) }),
      headers: token ? { Authorization: `Bearer ${token}` } : {},
      credentials: credentialsMode(),
    });
  } catch {
    // logging out locally is enough
  }
  forgetAccessToken();
  localAuthConfirmed = false;
  sessionStorage.removeItem(LOCAL_AUTH_KEY);
}

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

export async function checkAuth(base = ""): Promise<boolean> {
  const attempts = IS_MOBILE_APP ? 1 : 3;
  for (let attempt = 1; attempt <= attempts; attempt++) {
    const token = tokenFor(base);
    try {
      const response = await fetch(`${base}/api/auth/check`, {
        headers: token ? { Authorization: `Bearer ${token}` } : {},
        credentials: credentialsMode(),
        signal: timeLimit(IS_MOBILE_APP ? 3000 : 5000),
      });
      if (response.ok) {
        // an answer of another shape reads as "not signed in": the refresh below decides
        const body = (await readAuthAnswer("/api/auth/check", response, authCheckShape)) ?? {};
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

/** Whether the local browser build's password was generated rather than set by the user; false when unknown. */
export async function passwordGenerated(base = ""): Promise<boolean> {
  try {
    const response = await fetch(`${base}/api/auth/check`, { signal: timeLimit(5000) });
    return (await readAuthAnswer("/api/auth/check", response, authCheckShape))?.password_user_set === false;
  } catch (error) {
    logger.warn("Auth", "/api/auth/check failed", { error: errorText(error) });
    return false;
  }
}

/**
 * Adds the stored bearer token to the page's requests to the current backend's origin, while
 * that backend asks for a sign-in (not after the desktop went back to its local backend).
 */
export function installFetchInterceptor(): void {
  if (interceptorInstalled || !isAuthRequired()) return;
  interceptorInstalled = true;
  const original = window.fetch.bind(window);
  window.fetch = (input: RequestInfo | URL, init?: RequestInit) => {
    const url = typeof input === "string" ? input : input instanceof URL ? input.href : input.url;
    const base = getApiBase();
    const token = isAuthRequired() && !localAuthConfirmed && isBackendAddress(url, base) ? tokenFor(base) : null;
    if (token) {
      const headers = new Headers(init?.headers ?? (input instanceof Request ? input.headers : undefined));
      if (!headers.has("Authorization")) {
        headers.set("Authorization", `Bearer ${token}`);
        return original(input, { ...init, headers });
      }
    }
    return original(input, init);
  };
}
