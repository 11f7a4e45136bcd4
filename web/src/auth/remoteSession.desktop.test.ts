// The desktop's remote session ends with Disconnect and with a switch to another server: the
// token goes, the local backend and the next server never see it, and a token only ever
// travels to the server that issued it.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { http, HttpResponse } from "msw";
import { setupServer } from "msw/node";
import { installFakeShell, type FakeShell } from "../test/fakeShell";

const LOCAL = "http://127.0.0.1:18900";
const SERVERS = {
  first: "http://first.test:18900",
  second: "http://second.test:18900",
  // a server without a password: its sign-in check says yes to anyone
  open: "http://open.test:18900",
} as const;
const TOKENS = { first: "first.e30.token", second: "second.e30.token", open: "open.e30.token" } as const;
const MISTYPED = "http://mistyped.test:18900";
let mistypedHealth: () => Response = () => HttpResponse.error();

/** Every request's origin, path and Authorization header, in order. */
let seen: { origin: string; path: string; auth: string | null }[] = [];
const record = (request: Request) => {
  const url = new URL(request.url);
  seen.push({ origin: url.origin, path: url.pathname, auth: request.headers.get("authorization") });
};
const serverHandlers = (name: keyof typeof SERVERS) => {
  const base = SERVERS[name];
  return [
    http.get(`${base}/api/health`, ({ request }) => {
      record(request);
      return HttpResponse.json({ status: "ok", version: { not: "text" } });
    }),
    http.get(`${base}/api/auth/check`, ({ request }) => {
      record(request);
      const authenticated = name === "open" || request.headers.get("authorization") === `Bearer ${TOKENS[name]}`;
      return HttpResponse.json({ authenticated });
    }),
    http.post(`${base}/api/auth/login`, ({ request }) => {
      record(request);
      return HttpResponse.json({ access_token: TOKENS[name] });
    }),
    http.get(`${base}/api/data`, ({ request }) => {
      record(request);
      return HttpResponse.json({});
    }),
    http.post(`${base}/api/data`, ({ request }) => {
      record(request);
      const signedIn = name === "open" || request.headers.get("authorization") === `Bearer ${TOKENS[name]}`;
      return signedIn ? HttpResponse.json({ ok: true }) : HttpResponse.json({ detail: "Not authenticated" }, { status: 401 });
    }),
    http.post(`${base}/api/auth/logout`, ({ request }) => {
      record(request);
      return HttpResponse.json({});
    }),
  ];
};
const server = setupServer(
  ...serverHandlers("first"),
  ...serverHandlers("second"),
  ...serverHandlers("open"),
  http.get(`${MISTYPED}/api/health`, () => mistypedHealth()),
  http.get(`${LOCAL}/api/data`, ({ request }) => {
    record(request);
    return HttpResponse.json({});
  }),
);

let shell: FakeShell;
let pageFetch: typeof window.fetch;

beforeAll(() => server.listen({ onUnhandledRequest: "error" }));
afterAll(() => server.close());
beforeEach(() => {
  seen = [];
  mistypedHealth = () => HttpResponse.error();
  localStorage.clear();
  pageFetch = window.fetch;
});
afterEach(() => {
  window.fetch = pageFetch; // the interceptor wraps the page's fetch
  shell.uninstall();
});

async function desktopPage() {
  vi.resetModules();
  shell = installFakeShell(() => null);
  const platform = await import("../platform");
  const { connectRemote } = await import("./ConnectDialog");
  /** The connect dialog and, when the server asks for it, the login screen, as the shell runs them. */
  const signIn = async (name: keyof typeof SERVERS) => {
    const connection = await connectRemote(SERVERS[name]);
    expect(connection).toMatchObject({ url: SERVERS[name], version: undefined });
    if (!connection!.authenticated) await platform.login("secret", SERVERS[name]);
    platform.installFetchInterceptor();
    return connection!;
  };
  const authOf = (origin: string, path: string) => seen.filter((r) => r.origin === origin && r.path === path).map((r) => r.auth);
  return { platform, signIn, authOf, connectRemote };
}

describe("a remote session", () => {
  it("ends with Disconnect: the token is gone and the local backend never gets it", async () => {
    const { platform, signIn, authOf } = await desktopPage();
    await signIn("first");
    await fetch(`${SERVERS.first}/api/data`);
    await platform.apiFetch(`${SERVERS.first}/api/data`);
    expect(authOf(SERVERS.first, "/api/data")).toEqual([`Bearer ${TOKENS.first}`, `Bearer ${TOKENS.first}`]);

    platform.leaveDesktopRemoteMode();
    expect(localStorage.getItem("zelmorvin_access_token")).toBeNull();
    await fetch(`${LOCAL}/api/data`);
    await platform.apiFetch(`${LOCAL}/api/data`);
    await fetch(`${SERVERS.first}/api/data`);
    expect(authOf(LOCAL, "/api/data")).toEqual([null, null]);
    expect(authOf(SERVERS.first, "/api/data").at(-1)).toBeNull();
  });

  it("ends with a switch to a second server: its checkAuth and its requests never carry the first token", async () => {
    const { platform, signIn, authOf } = await desktopPage();
    await signIn("first");
    await signIn("second");
    expect(authOf(SERVERS.second, "/api/auth/check")).toEqual([null]);
    expect(localStorage.getItem("zelmorvin_access_token")).toBe(TOKENS.second);
    await fetch(`${SERVERS.second}/api/data`);
    await fetch(`${SERVERS.first}/api/data`);
    await fetch(`${LOCAL}/api/data`);
    expect(authOf(SERVERS.second, "/api/data")).toEqual([`Bearer ${TOKENS.second}`]);
    expect(authOf(SERVERS.first, "/api/data")).toEqual([null]);
    expect(authOf(LOCAL, "/api/data")).toEqual([null]);
    expect(platform.getAccessToken()).toBe(TOKENS.second);
  });

  it("after Disconnect, the next server's checkAuth carries no token", async () => {
    const { platform, signIn, authOf } = await desktopPage();
    await signIn("first");
    platform.leaveDesktopRemoteMode();
    await signIn("second");
    expect(authOf(SERVERS.second, "/api/auth/check")).toEqual([null]);
    expect(authOf(SERVERS.first, "/api/auth/check")).toEqual([null]);
  });

  it("connecting to the same server again keeps its token", async () => {
    const { platform, signIn, authOf } = await desktopPage();
    await signIn("first");
    platform.setDesktopRemoteMode(true, SERVERS.first);
    expect(await platform.checkAuth(SERVERS.first)).toBe(true);
    expect(authOf(SERVERS.first, "/api/auth/check").at(-1)).toBe(`Bearer ${TOKENS.first}`);
  });

  it("is asked for again when the page goes back to its server after a switch to one without a password", async () => {
    const { signIn, authOf } = await desktopPage();
    await signIn("first");
    expect((await signIn("open")).authenticated).toBe(true);
    const back = await signIn("first");
    // the first server's token was forgotten at the switch: its check goes out bare and asks for the password
    expect(authOf(SERVERS.first, "/api/auth/check")).toEqual([null, null]);
    expect(back.authenticated).toBe(false);
  });
});

describe("a save made for a server the page has left", () => {
  /** A save of what was read at the first server, with the credentials it was read with, sent once the page has gone `away`. */
  async function saveAfterLeaving(away: (platform: Awaited<ReturnType<typeof desktopPage>>["platform"]) => Promise<unknown>) {
    const page = await desktopPage();
    await page.signIn("first");
    const readWith = page.platform.currentCredentials();
    expect(readWith).toEqual({ origin: SERVERS.first, token: TOKENS.first });
    await away(page.platform);
    let sending: () => void = () => undefined;
    const saved = page.platform.sendWith([readWith!], async () => {
      // while it is out, the first server's token goes with its requests, and with nothing else
      const [response] = await Promise.all([
        page.platform.apiFetch(`${SERVERS.first}/api/data`, { method: "POST" }),
        fetch(`${LOCAL}/api/data`),
        page.platform.apiFetch(`${SERVERS.second}/api/data`).catch(() => undefined),
      ]);
      sending();
      return response;
    });
    await new Promise<void>((resolve) => (sending = resolve));
    await saved;
    return page;
  }

  it.each<[string, (platform: Awaited<ReturnType<typeof desktopPage>>["platform"]) => Promise<unknown>]>([
    ["Disconnect", async (platform) => platform.leaveDesktopRemoteMode()],
    ["a switch to another server", async (platform) => platform.setDesktopRemoteMode(true, SERVERS.second)],
  ])("after %s goes with that server's token, to that server only; afterwards nothing carries it", async (_way, away) => {
    const { platform, authOf } = await saveAfterLeaving(away);
    expect(authOf(SERVERS.first, "/api/data")).toEqual([`Bearer ${TOKENS.first}`]);
    expect(seen.filter((r) => r.origin !== SERVERS.first).map((r) => r.auth)).not.toContain(`Bearer ${TOKENS.first}`);

    expect(localStorage.getItem("zelmorvin_access_token")).toBeNull();
    await platform.apiFetch(`${SERVERS.first}/api/data`, { method: "POST" }).catch(() => undefined);
    await fetch(`${SERVERS.first}/api/data`);
    expect(authOf(SERVERS.first, "/api/data").slice(1)).toEqual([null, null]);
  });
});

describe("a stored token", () => {
  const TO_SECOND: [string, (platform: Awaited<ReturnType<typeof desktopPage>>["platform"]) => Promise<unknown>, string][] = [
    ["its sign-in check", (platform) => platform.checkAuth(SERVERS.second), "/api/auth/check"],
    ["its sign-out", (platform) => platform.logout(SERVERS.second), "/api/auth/logout"],
    ["a request with that server as its base", (platform) => platform.authFetch(`${SERVERS.second}/api/data`, {}, SERVERS.second), "/api/data"],
  ];
  it.each(TO_SECOND)("goes to the server that issued it only, never in %s to another", async (_what, send, path) => {
    const { platform, signIn, authOf } = await desktopPage();
    await signIn("first");
    await send(platform);
    expect(authOf(SERVERS.second, path)).toEqual([null]);
  });

  it("that names no server is not sent to the local backend, which needs no sign-in", async () => {
    const { platform, signIn, authOf } = await desktopPage();
    await signIn("first");
    platform.leaveDesktopRemoteMode();
    // a token an earlier version stored without its server counts as the current server's
    localStorage.setItem("zelmorvin_access_token", "legacy.e30.token");
    await fetch(`${LOCAL}/api/data`);
    await platform.apiFetch(`${LOCAL}/api/data`);
    expect(authOf(LOCAL, "/api/data")).toEqual([null, null]);
  });
});

describe("a connect attempt that fails", () => {
  it.each<[string, () => Response]>([
    ["gets no answer", () => HttpResponse.error()],
    ["gets an HTML page", () => new HttpResponse("<html>router login</html>", { headers: { "Content-Type": "text/html" } })],
    ["gets a service that is not ready", () => HttpResponse.json({ status: "starting" })],
    ["gets an error status", () => HttpResponse.json({ status: "ok" }, { status: 502 })],
  ])("(a mistyped address that %s) leaves the current server, its mode and its session alone", async (_what, answer) => {
    mistypedHealth = answer;
    const { platform, signIn, authOf, connectRemote } = await desktopPage();
    await signIn("first");
    expect(await connectRemote(MISTYPED)).toBeNull();
    expect(platform.isDesktopRemoteMode()).toBe(true);
    expect(platform.getApiBase()).toBe(SERVERS.first);
    expect(platform.getAccessToken()).toBe(TOKENS.first);
    await fetch(`${SERVERS.first}/api/data`);
    expect(authOf(SERVERS.first, "/api/data")).toEqual([`Bearer ${TOKENS.first}`]);
  });
});
