// @vitest-environment-options {"url": "http://zelmorvin.test/web/"}
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { http, HttpResponse, ws } from "msw";
import { setupServer } from "msw/node";
import { renderFreshApp, serveAppTests } from "./test/renderApp";

vi.mock("./app/viewRegistry", async (importOriginal) =>
  (await import("./test/eagerViewRegistry")).eagerViewRegistry(importOriginal),
);

const BASE = "http://zelmorvin.test";

function token(expiresInSeconds: number): string {
  const claims = btoa(JSON.stringify({ exp: Math.floor(Date.now() / 1000) + expiresInSeconds }))
    .replace(/\+/g, "-")
    .replace(/\//g, "_")
    .replace(/=+$/, "");
  return `h.${claims}.s`;
}

const FRESH = token(7200);
let refreshWorks = true;
let refreshes = 0;
let agentModeAuth: string[] = [];
const server = setupServer(
  http.get(`${BASE}/api/auth/check`, ({ request }) =>
    HttpResponse.json({ authenticated: request.headers.get("authorization") === `Bearer ${FRESH}` }),
  ),
  http.post(`${BASE}/api/auth/refresh`, () => {
    refreshes++;
    return refreshWorks ? HttpResponse.json({ access_token: FRESH }) : HttpResponse.json({ detail: "expired" }, { status: 401 });
  }),
  http.post(`${BASE}/api/auth/login`, async ({ request }) => {
    const { password } = (await request.json()) as { password: string };
    return password === "right"
      ? HttpResponse.json({ access_token: FRESH })
      : HttpResponse.json({ detail: "Invalid password" }, { status: 401 });
  }),
  http.get(`${BASE}/api/config/agent-mode`, ({ request }) => {
    agentModeAuth.push(request.headers.get("authorization") ?? "");
    return HttpResponse.json({ multi_agent_enabled: false });
  }),
  http.get(`${BASE}/api/config/disabled-views`, () => HttpResponse.json({ disabled_views: ["mcp"] })),
  http.get(`${BASE}/api/config/endpoints`, () => HttpResponse.json({ endpoints: [{ name: "a" }, { name: "b" }] })),
  http.get(`${BASE}/api/health`, () => HttpResponse.json({ status: "ok", version: "1.27.5" })),
  http.post(`${BASE}/api/logs/frontend`, () => HttpResponse.json({ ok: true })),
  ws.link("ws://zelmorvin.test/ws/events").addEventListener("connection", () => undefined),
);

serveAppTests(server);
beforeEach(() => {
  refreshWorks = true;
  refreshes = 0;
  agentModeAuth = [];
  window.location.hash = "#/skills";
});
afterEach(() => server.resetHandlers());

const shownView = () => screen.getByTestId("content").getAttribute("data-view");

describe("browser build on a remote host", () => {
  it("refreshes an expired token at start and opens the route's view without a login", async () => {
    localStorage.setItem("zelmorvin_access_token", token(-10));
    await renderFreshApp();
    await waitFor(() => expect(shownView()).toBe("skills"));
    expect(localStorage.getItem("zelmorvin_access_token")).toBe(FRESH);
    expect(refreshes).toBe(1);
    await waitFor(() => expect(agentModeAuth).toContain(`Bearer ${FRESH}`));
    expect(await screen.findByText("2 端点")).toBeInTheDocument();
    // disabled MCP is hidden from the sidebar
    fireEvent.click(screen.getByRole("button", { name: "能力" }));
    expect(screen.queryByRole("button", { name: "MCP" })).toBeNull();
    expect(screen.getByText("Web v1.27.5")).toBeInTheDocument();
    act(() => {
      window.location.hash = "#/mcp";
      window.dispatchEvent(new HashChangeEvent("hashchange"));
    });
    expect(await screen.findByText("此模块已禁用，请在「工具与技能」配置中启用")).toBeInTheDocument();
  });

  it("shows the login when the session cannot be refreshed, explains a wrong password, and signs in", async () => {
    refreshWorks = false;
    localStorage.setItem("zelmorvin_access_token", token(-10));
    await renderFreshApp();
    const field = await screen.findByPlaceholderText("访问密码");
    expect(localStorage.getItem("zelmorvin_access_token")).toBeNull();

    fireEvent.change(field, { target: { value: "wrong" } });
    fireEvent.click(screen.getByRole("button", { name: "登录" }));
    expect(await screen.findByRole("alert")).toHaveTextContent("密码错误，请重新输入");
    expect(field).toHaveValue("wrong");

    fireEvent.change(field, { target: { value: "right" } });
    fireEvent.click(screen.getByRole("button", { name: "登录" }));
    await waitFor(() => expect(shownView()).toBe("skills"));
    expect(localStorage.getItem("zelmorvin_access_token")).toBe(FRESH);
  });

  it.each([
    ["ok false", { ok: false, error: "account locked for 5 minutes" }, "account locked for 5 minutes"],
    ["success false", { success: false, message: "sign-in is switched off on this server" }, "sign-in is switched off on this server"],
    ["an error", { error: "password expired, ask the owner" }, "password expired, ask the owner"],
  ])("keeps the login when a server that keeps its session in a cookie refuses the sign-in in a 2xx answer (%s), in its words", async (_name, body, words) => {
    refreshWorks = false;
    server.use(http.post(`${BASE}/api/auth/login`, () => HttpResponse.json(body)));
    await renderFreshApp();
    const field = await screen.findByPlaceholderText("访问密码");
    fireEvent.change(field, { target: { value: "any" } });
    fireEvent.click(screen.getByRole("button", { name: "登录" }));
    expect(await screen.findByRole("alert")).toHaveTextContent(words);
    expect(field).toHaveValue("any");
    expect(screen.queryByTestId("app-shell")).toBeNull();
  });

  it("previews the shell without a backend and goes back to the login from the preview bar", async () => {
    refreshWorks = false;
    await renderFreshApp();
    fireEvent.click(await screen.findByRole("button", { name: "跳过连接，预览界面" }));
    expect(await screen.findByText("预览模式 — 连接服务器后可使用完整功能")).toBeInTheDocument();
    expect(shownView()).toBe("skills");
    expect(agentModeAuth).toEqual([]);
    fireEvent.click(screen.getByRole("button", { name: "去连接" }));
    expect(await screen.findByPlaceholderText("访问密码")).toBeInTheDocument();
  });

  it("returns to the login when the session expires later", async () => {
    localStorage.setItem("zelmorvin_access_token", FRESH);
    const { platform } = await renderFreshApp();
    await waitFor(() => expect(shownView()).toBe("skills"));
    act(() => {
      window.dispatchEvent(new Event(platform.AUTH_EXPIRED_EVENT));
    });
    expect(await screen.findByPlaceholderText("访问密码")).toBeInTheDocument();
  });

  it("refuses workspace creation in the browser before calling anything", async () => {
    localStorage.setItem("zelmorvin_access_token", FRESH);
    await renderFreshApp();
    await waitFor(() => expect(shownView()).toBe("skills"));
    const banner = within(screen.getByRole("banner"));
    fireEvent.click(banner.getByRole("button", { name: /default ▾/ }));
    fireEvent.click(banner.getByRole("menuitem", { name: /新建工作区/ }));
    const field = screen.getByPlaceholderText("工作区名称");
    fireEvent.change(field, { target: { value: "Lab" } });
    fireEvent.keyDown(field, { key: "Enter" });
    // a toast repeated (the same refusal told twice) holds too
    expect(await screen.findAllByText("工作区管理暂不支持 Web 模式，请在桌面端操作", { selector: "[data-sonner-toast] *" })).not.toHaveLength(0);
  });
});
