import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, render, renderHook, screen } from "@testing-library/react";
import { toast } from "sonner";
import { installFakeShell, type FakeShell } from "../test/fakeShell";
import type { SupervisionInputs } from "./useSupervision";

type Answer = "up" | "down" | "error";

/** The local backend as the page sees it: each health probe takes the next scripted answer. */
function scriptHealth(next: () => Answer) {
  const seen: string[] = [];
  vi.stubGlobal("fetch", async (url: string, init?: RequestInit) => {
    seen.push(`${init?.method ?? "GET"} ${url}`);
    if (url.endsWith("/api/shutdown")) return new Response("{}", { status: 200 });
    const answer = next();
    if (answer === "down") throw new TypeError("Failed to fetch");
    return new Response(JSON.stringify({ status: "ok", version: "1.27.5", pid: 5 }), {
      status: answer === "up" ? 200 : 500,
    });
  });
  return seen;
}

let shell: FakeShell;
let commands: Record<string, (payload: Record<string, unknown>) => unknown>;

async function mountSupervision() {
  vi.resetModules();
  shell = installFakeShell((cmd, payload) => commands[cmd]?.(payload) ?? null);
  const { initI18n } = await import("../i18n");
  initI18n("zh");
  const { PageToaster } = await import("../platform/toast");
  const { useSupervision } = await import("./useSupervision");
  // loaded on the first command; load it now, since module loading does not follow fake time
  await import("../platform/shell/core");
  render(<PageToaster />);
  const inputs: SupervisionInputs = {
    venvDir: "/r/venv",
    currentWorkspaceId: "w1",
    workspaces: [],
    apiBaseUrl: "http://remote.test:18900",
    dataMode: "local",
    setDataMode: vi.fn(),
    setApiBaseUrl: vi.fn(),
    refreshAll: async () => undefined,
    refreshStatus: vi.fn(async () => undefined),
    checkVersionMismatch: vi.fn(),
  };
  const hook = renderHook(() => useSupervision(inputs));
  return { hook, inputs };
}

/** Lets fake time pass a second at a time until the flow ends (so its last toast is still up). */
async function finish(flow: Promise<unknown>): Promise<number> {
  let done = false;
  void flow.then(() => (done = true));
  let seconds = 0;
  while (!done && seconds < 400) {
    await act(() => vi.advanceTimersByTimeAsync(1000));
    seconds++;
  }
  expect(done).toBe(true);
  await act(() => vi.advanceTimersByTimeAsync(50)); // the toaster shows new toasts on its next frame
  return seconds;
}

const posted = (cmd: string) => shell.posted.filter((message) => message.cmd === cmd).length;

describe("service supervision", () => {
  beforeEach(() => {
    vi.useFakeTimers({ shouldAdvanceTime: false });
    commands = {};
  });
  afterEach(() => {
    vi.useRealTimers();
    shell.uninstall();
  });

  it("waits for the shell's auto-start and then lets failures pass for a while", async () => {
    let probes = 0;
    scriptHealth(() => (++probes <= 4 ? "down" : "up"));
    let asked = 0;
    commands.is_backend_auto_starting = () => ++asked < 3;
    const { hook } = await mountSupervision();

    await finish(hook.result.current.desktopStart());
    expect(probes).toBe(5);
    expect(hook.result.current.serviceStatus).toMatchObject({ running: true, pid: 5 });
    expect(hook.result.current.monitor.inGrace()).toBe(true);
    expect(screen.getByText("服务已自动启动")).toBeInTheDocument();
  });

  it("gives up 30 cycles after the auto-start has finished without a backend", async () => {
    let probes = 0;
    scriptHealth(() => (probes++, "down"));
    let asked = 0;
    commands.is_backend_auto_starting = () => ++asked === 1;
    const { hook } = await mountSupervision();

    await finish(hook.result.current.desktopStart());
    expect(asked).toBe(2);
    expect(probes).toBe(1 + 31);
    expect(hook.result.current.serviceStatus?.running).toBe(false);
    expect(screen.getByText("自动启动服务失败，请手动启动")).toBeInTheDocument();
  });

  it("starts a service whose HTTP API needs more than a minute, after a second wait", async () => {
    let probes = 0;
    scriptHealth(() => (++probes <= 70 ? "down" : "up"));
    commands.zelmorvin_service_start = () => ({ running: true, pid: 8, pidFile: "/p" });
    commands.zelmorvin_service_status = () => ({ running: true, pid: 8, pidFile: "/p" });
    const { hook, inputs } = await mountSupervision();

    await finish(hook.result.current.doStartLocalService("w1"));
    expect(shell.posted.find((m) => m.cmd === "zelmorvin_service_start")?.payload).toEqual({
      venvDir: "/r/venv",
      workspaceId: "w1",
    });
    expect(screen.getByText("已成功连接到服务")).toBeInTheDocument();
    expect(inputs.refreshStatus).toHaveBeenCalledWith(true);
    expect(inputs.checkVersionMismatch).toHaveBeenCalledWith("1.27.5");
  });

  it("ends the start's loading toast and busy label with its success, while the status refresh after it still runs", async () => {
    scriptHealth(() => "up");
    commands.zelmorvin_service_start = () => ({ running: true, pid: 8, pidFile: "/p" });
    commands.zelmorvin_service_status = () => ({ running: true, pid: 8, pidFile: "/p" });
    const { hook, inputs } = await mountSupervision();
    act(() => toast.dismiss()); // toasts of the tests before
    let refreshed: () => void = () => undefined;
    inputs.refreshStatus = vi.fn(() => new Promise<void>((resolve) => (refreshed = resolve)));
    let flow: Promise<unknown> = Promise.resolve();
    act(() => void (flow = hook.result.current.doStartLocalService("w1")));
    for (let second = 0; second < 10 && !vi.mocked(inputs.refreshStatus).mock.calls.length; second++) {
      await act(() => vi.advanceTimersByTimeAsync(1000));
    }
    await act(() => vi.advanceTimersByTimeAsync(50));
    expect(inputs.refreshStatus).toHaveBeenCalledWith(true);
    // the toasts still shown (a dismissed one stays a moment for its exit animation)
    const shown = [...document.querySelectorAll("[data-sonner-toast]:not([data-removed=true])")];
    expect(shown.map((element) => `${element.getAttribute("data-type")}: ${element.textContent}`)).toEqual([
      "success: 已成功连接到服务",
    ]);
    expect(hook.result.current.busy).toBe("");
    expect(hook.result.current.serviceStatus?.running).toBe(true);
    refreshed();
    await finish(flow);
  });

  it("reports a start whose process never opens its HTTP API", async () => {
    scriptHealth(() => "down");
    commands.zelmorvin_service_start = () => ({ running: true, pid: 8, pidFile: "/p" });
    commands.zelmorvin_service_status = () => ({ running: true, pid: 8, pidFile: "/p" });
    const { hook } = await mountSupervision();
    expect(await finish(hook.result.current.doStartLocalService("w1"))).toBeGreaterThanOrEqual(120);
    expect(screen.getByText("服务启动失败，请检查配置 (HTTP API not reachable)")).toBeInTheDocument();
  });

  it("says so when a stopped service keeps answering, and reads the status again", async () => {
    const seen = scriptHealth(() => "error");
    commands.zelmorvin_service_stop = () => ({ running: false, pid: null, pidFile: "" });
    commands.zelmorvin_service_status = () => ({ running: true, pid: 3, pidFile: "/p" });
    const { hook } = await mountSupervision();
    await finish(hook.result.current.doStopService());
    expect(seen[0]).toBe("POST http://127.0.0.1:18900/api/shutdown");
    expect(posted("zelmorvin_service_stop")).toBe(1);
    expect(screen.getByText("服务仍在运行，可能需要手动关闭进程")).toBeInTheDocument();
    expect(hook.result.current.serviceStatus).toEqual({ running: true, pid: 3, pidFile: "/p" });
  });

  it("stops a remote backend through its API only: the shell's stop and status of this machine's service are not used", async () => {
    const seen = scriptHealth(() => "down");
    commands.zelmorvin_service_stop = () => ({ running: false, pid: null, pidFile: "" });
    commands.zelmorvin_service_status = () => ({ running: true, pid: 3, pidFile: "/p" });
    const { hook, inputs } = await mountSupervision();
    inputs.dataMode = "remote";
    act(() => hook.result.current.setServiceRunning(true));
    await finish(hook.result.current.doStopService());
    expect(seen[0]).toBe("POST http://remote.test:18900/api/shutdown");
    expect(seen.every((request) => request.includes("remote.test"))).toBe(true);
    expect(posted("zelmorvin_service_stop")).toBe(0);
    expect(posted("zelmorvin_service_status")).toBe(0);
    expect(hook.result.current.serviceStatus?.running).toBe(false);
  });

  it("names the running start, auto-start wait or stop as the App's busy label, and clears it after", async () => {
    scriptHealth(() => "down");
    let release: (status: unknown) => void = () => undefined;
    commands.zelmorvin_service_start = () => new Promise((resolve) => (release = resolve));
    commands.zelmorvin_service_status = () => ({ running: false, pid: null, pidFile: "" });
    commands.zelmorvin_service_stop = () => ({ running: false, pid: null, pidFile: "" });
    let asked = 0;
    commands.is_backend_auto_starting = () => ++asked === 1;
    const { hook } = await mountSupervision();
    const busyDuring = async (run: () => Promise<unknown>, whileRunning: () => void = () => undefined) => {
      let flow: Promise<unknown> = Promise.resolve();
      act(() => void (flow = run()));
      await act(() => vi.advanceTimersByTimeAsync(10));
      const label = hook.result.current.busy;
      whileRunning();
      await finish(flow);
      expect(hook.result.current.busy).toBe("");
      return label;
    };

    expect(hook.result.current.busy).toBe("");
    const start = () => hook.result.current.startLocalServiceWithConflictCheck("w1");
    expect(await busyDuring(start, () => release({ running: false, pid: null, pidFile: "" }))).toBe("正在启动服务...");
    expect(await busyDuring(() => hook.result.current.desktopStart())).toBe("正在自动启动服务...");
    expect(await busyDuring(() => hook.result.current.doStopService("w1"))).toBe("正在停止服务...");
  });

  it("leaves the remote mode when the local service takes over from a remote backend", async () => {
    const seen = scriptHealth(() => "up");
    commands.zelmorvin_service_start = () => ({ running: true, pid: 8, pidFile: "/p" });
    commands.zelmorvin_service_status = () => ({ running: true, pid: 8, pidFile: "/p" });
    const { hook, inputs } = await mountSupervision();
    const platform = await import("../platform");
    platform.setDesktopRemoteMode(true, "http://remote.test:18900");
    localStorage.setItem("zelmorvin_access_token", "remote-token");

    await finish(hook.result.current.doStartLocalService("w1"));
    expect(inputs.setDataMode).toHaveBeenCalledWith("local");
    expect(platform.isDesktopRemoteMode()).toBe(false);
    expect(platform.getApiBase()).toBe("http://127.0.0.1:18900");
    const headers: Headers[] = [];
    vi.stubGlobal("fetch", async (_url: string, init?: RequestInit) => {
      headers.push(new Headers(init?.headers));
      return new Response("{}");
    });
    await platform.apiFetch("http://127.0.0.1:18900/api/config/env");
    expect(headers[0].get("Authorization")).toBeNull();
    expect(seen.every((request) => request.includes("127.0.0.1"))).toBe(true);
  });

  describe.each<[string, (ops: ReturnType<typeof import("./useSupervision").useSupervision>) => Promise<unknown>]>([
    [
      "the status view's and top bar's restart",
      async (ops) => (await import("../services/restartLocal")).restartLocalService({ ...ops, waitForServiceDown: async () => true }, "w1"),
    ],
    ["the conflict dialog's stop and restart", (ops) => ops.stopAndRestart()],
  ])("%s, while the page holds the paths of a data root the program has left", (_name, restart) => {
    it("stops nothing it could not start again, and says what was not done", async () => {
      const seen = scriptHealth(() => "up");
      commands.zelmorvin_service_stop = () => ({ running: false, pid: null, pidFile: "" });
      const { hook } = await mountSupervision();
      act(() => toast.dismiss()); // toasts of the tests before
      (await import("../platform")).rootNotRead("/r");
      await finish(restart(hook.result.current));
      expect(seen.filter((request) => request.startsWith("POST"))).toEqual([]);
      expect(shell.posted.filter((message) => /zelmorvin_service_(stop|start)/.test(message.cmd))).toEqual([]);
      const shown = [...document.querySelectorAll("[data-sonner-toast]:not([data-removed=true])")];
      expect(shown.map((element) => `${element.getAttribute("data-type")}: ${element.textContent}`)).toEqual([
        "error: 未执行：页面尚未读取新的数据目录（可点击“刷新”重试）复制",
      ]);
    });
  });
});
