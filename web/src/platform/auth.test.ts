// @vitest-environment-options {"url": "http://zelmorvin.test/web/"}
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { http, HttpResponse } from "msw";
import { setupServer } from "msw/node";
import { authFetch, checkAuth } from "./auth";

const BASE = "http://zelmorvin.test";

function token(expiresInSeconds: number): string {
  const claims = btoa(JSON.stringify({ exp: Math.floor(Date.now() / 1000) + expiresInSeconds }))
    .replace(/\+/g, "-")
    .replace(/\//g, "_")
    .replace(/=+$/, "");
  return `h.${claims}.s`;
}

describe("authentication in the browser build on a remote host", () => {
  let refreshes = 0;
  let fresh = "";
  const seen: Array<{ auth: string | null; body: string }> = [];
  const server = setupServer(
    http.post(`${BASE}/api/auth/refresh`, async () => {
      refreshes++;
      await new Promise((resolve) => setTimeout(resolve, 10));
      return HttpResponse.json({ access_token: fresh });
    }),
    http.all(`${BASE}/api/data`, async ({ request }) => {
      const auth = request.headers.get("authorization");
      seen.push({ auth, body: request.method === "POST" ? await request.text() : "" });
      return auth === `Bearer ${fresh}` ? HttpResponse.json({ ok: true }) : new HttpResponse(null, { status: 401 });
    }),
    http.get(`${BASE}/api/auth/check`, () => HttpResponse.error()),
  );
  beforeEach(() => {
    refreshes = 0;
    seen.length = 0;
    fresh = token(7200);
    server.listen({ onUnhandledRequest: "error" });
  });
  afterEach(() => server.close());

  it("shares one refresh between two requests that find an expired token", async () => {
    localStorage.setItem("zelmorvin_access_token", token(-10));
    const [a, b] = await Promise.all([authFetch(`${BASE}/api/data`), authFetch(`${BASE}/api/data`)]);
    expect([a.status, b.status]).toEqual([200, 200]);
    expect(refreshes).toBe(1);
    expect(seen.map((request) => request.auth)).toEqual([`Bearer ${fresh}`, `Bearer ${fresh}`]);
    expect(localStorage.getItem("zelmorvin_access_token")).toBe(fresh);
  });

  it("sends a body again with the new token after a 401", async () => {
    const stale = token(7000); // not expiring soon, but the server no longer accepts it
    localStorage.setItem("zelmorvin_access_token", stale);
    const response = await authFetch(`${BASE}/api/data`, { method: "POST", body: "payload-1" });
    expect(response.status).toBe(200);
    expect(refreshes).toBe(1);
    expect(seen).toEqual([
      { auth: `Bearer ${stale}`, body: "payload-1" },
      { auth: `Bearer ${fresh}`, body: "payload-1" },
    ]);
  });

  it("checkAuth against an unreachable server waits 1 s and 2 s between three attempts", async () => {
    vi.useFakeTimers();
    try {
      let settled: boolean | undefined;
      void checkAuth().then((result) => (settled = result));
      await vi.advanceTimersByTimeAsync(999);
      expect(settled).toBeUndefined();
      await vi.advanceTimersByTimeAsync(1);
      expect(settled).toBeUndefined();
      await vi.advanceTimersByTimeAsync(1999);
      expect(settled).toBeUndefined();
      await vi.advanceTimersByTimeAsync(1);
      expect(settled).toBe(false);
    } finally {
      vi.useRealTimers();
    }
  });
});
