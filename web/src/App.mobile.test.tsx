// @vitest-environment-options {"url": "http://localhost/"}
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fireEvent, screen, waitFor } from "@testing-library/react";
import { http, HttpResponse } from "msw";
import { setupServer } from "msw/node";
import { renderFreshApp, serveAppTests } from "./test/renderApp";

vi.mock("./app/viewRegistry", async (importOriginal) =>
  (await import("./test/eagerViewRegistry")).eagerViewRegistry(importOriginal),
);

const SERVER = "http://zv-server.test:18900";
const seen: string[] = [];
const server = setupServer(
  http.get(`${SERVER}/api/health`, () => HttpResponse.json({ status: "ok", version: "1.27.5", app_name: "Zelmorvin" })),
  http.get(`${SERVER}/api/auth/check`, ({ request }) => {
    seen.push(request.headers.get("authorization") ?? "");
    return HttpResponse.json({ authenticated: false });
  }),
  http.get("http://127.0.0.1:18900/api/health", () => HttpResponse.error()),
);

serveAppTests(server);
beforeEach(() => {
  seen.length = 0;
  window.__ZV_MOBILE__ = { platform: "android" };
});
afterEach(() => {
  delete window.__ZV_MOBILE__;
  server.resetHandlers();
});

describe("mobile shell", () => {
  it("asks for a server first, then checks the sign-in against it and shows the login for it", async () => {
    await renderFreshApp();
    expect(await screen.findByText("连接服务器")).toBeInTheDocument();
    fireEvent.change(screen.getByPlaceholderText("192.168.1.100:18900"), { target: { value: "zv-server.test:18900/" } });
    fireEvent.click(screen.getByRole("button", { name: "测试连接" }));
    fireEvent.click(await screen.findByRole("button", { name: "保存并连接" }));

    expect(await screen.findByPlaceholderText("访问密码")).toBeInTheDocument();
    expect(screen.getByText(/zv-server\.test:18900/)).toBeInTheDocument();
    expect(seen.length).toBe(1);
    const stored = JSON.parse(localStorage.getItem("zelmorvin_servers") ?? "[]") as Array<{ url: string }>;
    expect(stored.map((entry) => entry.url)).toEqual([SERVER]);

    fireEvent.click(screen.getByRole("button", { name: "切换 / 添加服务器" }));
    await waitFor(() => expect(screen.getByText("我的服务器")).toBeInTheDocument());
  });
});
