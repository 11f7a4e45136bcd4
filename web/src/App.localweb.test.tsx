// @vitest-environment-options {"url": "http://127.0.0.1:18900/web/"}
import { afterEach, describe, expect, it, vi } from "vitest";
import { fireEvent, screen, waitFor } from "@testing-library/react";
import { http, HttpResponse, ws } from "msw";
import { setupServer } from "msw/node";
import { renderFreshApp, serveAppTests } from "./test/renderApp";

vi.mock("./app/viewRegistry", async (importOriginal) =>
  (await import("./test/eagerViewRegistry")).eagerViewRegistry(importOriginal),
);

const BASE = "http://127.0.0.1:18900";
const authHeaders: string[] = [];
const server = setupServer(
  http.get(`${BASE}/api/auth/check`, () => HttpResponse.json({ authenticated: true, method: "local", password_user_set: false })),
  http.get(`${BASE}/api/config/*`, ({ request }) => {
    authHeaders.push(request.headers.get("authorization") ?? "");
    return HttpResponse.json({});
  }),
  http.get(`${BASE}/api/health`, () => HttpResponse.json({ status: "ok", version: "1.27.5" })),
  http.post(`${BASE}/api/logs/frontend`, () => HttpResponse.json({ ok: true })),
  ws.link("ws://127.0.0.1:18900/ws/events").addEventListener("connection", () => undefined),
);

serveAppTests(server);
afterEach(() => server.resetHandlers());

describe("browser build opened on the backend's own machine", () => {
  it("needs no login, sends no token, and offers to replace a generated password", async () => {
    localStorage.setItem("zelmorvin_access_token", "left-over");
    await renderFreshApp();
    expect(screen.queryByPlaceholderText("访问密码")).toBeNull();
    const banner = await screen.findByText(/当前 Web 访问密码为系统自动生成/);
    expect(banner).toBeInTheDocument();
    await waitFor(() => expect(authHeaders.length).toBeGreaterThan(0));
    expect(authHeaders.every((header) => header === "")).toBe(true);

    fireEvent.click(screen.getByRole("button", { name: "去设置" }));
    expect(screen.getByTestId("content").getAttribute("data-view")).toBe("wizard");
    expect(window.location.hash).toBe("#/config/advanced");
    expect(localStorage.getItem("zelmorvin_pw_banner_dismissed")).toBe("1");
    expect(screen.queryByText(/当前 Web 访问密码为系统自动生成/)).toBeNull();
  });

  it("keeps --app-height at the visual viewport's height", async () => {
    const viewport = Object.assign(new EventTarget(), { height: 640 });
    vi.stubGlobal("visualViewport", viewport);
    await renderFreshApp();
    const appHeight = () => document.documentElement.style.getPropertyValue("--app-height");
    expect(appHeight()).toBe("640px");
    viewport.height = 380;
    viewport.dispatchEvent(new Event("resize"));
    expect(appHeight()).toBe("380px");
  });
});
