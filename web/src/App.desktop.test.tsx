import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { http, HttpResponse } from "msw";
import { setupServer } from "msw/node";
import { installFakeShell, type FakeShell } from "./test/fakeShell";
import { renderFreshApp } from "./test/renderApp";

vi.mock("./app/viewRegistry", () => import("./test/eagerViewRegistry"));

const LOCAL = "http://127.0.0.1:18900";
let backendUp = false;
const server = setupServer(
  http.get(`${LOCAL}/api/health`, () =>
    backendUp ? HttpResponse.json({ status: "ok", version: "1.27.5", pid: 42 }) : HttpResponse.error(),
  ),
  http.get(`${LOCAL}/api/config/*`, () => HttpResponse.json({})),
);

type Commands = Record<string, (payload: Record<string, unknown>) => unknown>;
let shell: FakeShell;
let commands: Commands;

function baseCommands(): Commands {
  return {
    get_platform_info: () => ({ os: "linux", arch: "x86_64", homeDir: "/home/u", zelmorvinRootDir: "/home/u/.zv" }),
    list_workspaces: () => [{ id: "w1", name: "Home", path: "/w1", isCurrent: true }],
    get_current_workspace_id: () => "w1",
    is_first_run: () => false,
    is_backend_auto_starting: () => false,
  };
}

async function startDesktop(overrides: Commands = {}) {
  commands = { ...baseCommands(), ...overrides };
  shell = installFakeShell((cmd, payload) => {
    const handler = commands[cmd];
    return handler ? handler(payload) : null;
  });
  return renderFreshApp();
}

const shownView = () => screen.getByTestId("content").getAttribute("data-view");
const calls = (cmd: string) => shell.posted.filter((message) => message.cmd === cmd).map((message) => message.payload);

beforeAll(() => server.listen({ onUnhandledRequest: "error" }));
afterAll(() => server.close());
beforeEach(() => {
  backendUp = false;
  window.location.hash = "";
});
afterEach(() => {
  shell.uninstall();
  server.resetHandlers();
});

describe("desktop start decision", () => {
  it("opens the status view after start even when the address asked for chat, and says it is ready", async () => {
    window.location.hash = "#/chat";
    const ready = vi.fn();
    window.addEventListener("zelmorvin_app_ready", ready);
    await startDesktop();
    await waitFor(() => expect(shownView()).toBe("status"));
    expect(ready).toHaveBeenCalledTimes(1);
    expect(screen.getByTestId("service-chip")).toHaveTextContent("未运行");
    expect(calls("is_backend_auto_starting")).toHaveLength(1);
    window.removeEventListener("zelmorvin_app_ready", ready);
  });

  it("opens the onboarding on a first run", async () => {
    await startDesktop({ is_first_run: () => true });
    await screen.findByText("欢迎使用");
    expect(screen.queryByTestId("sidebar")).toBeNull();
  });

  it("keeps the route's view when the first-run question fails, and follows the launch event later", async () => {
    window.location.hash = "#/skills";
    await startDesktop({
      is_first_run: () => {
        throw new Error("state unreadable");
      },
    });
    await waitFor(() => expect(shownView()).toBe("skills"));
    act(() => shell.emit("app-launch-mode", "normal"));
    expect(shownView()).toBe("skills");
    act(() => shell.emit("app-launch-mode", "first-run"));
    await screen.findByText("欢迎使用");
  });

  it("finds a running local service at start", async () => {
    backendUp = true;
    await startDesktop();
    await waitFor(() => expect(screen.getByTestId("service-chip")).toHaveTextContent("运行中"));
    expect(calls("is_backend_auto_starting")).toHaveLength(0);
  });
});

describe("routing in the shell", () => {
  it("follows hash changes and accepts navigate messages only from its own window", async () => {
    await startDesktop();
    await waitFor(() => expect(shownView()).toBe("status"));

    act(() => {
      window.location.hash = "#/config/tools";
      window.dispatchEvent(new HashChangeEvent("hashchange"));
    });
    await waitFor(() => expect(shownView()).toBe("wizard"));
    expect(await screen.findByText("工具与技能", { selector: "h2" })).toBeInTheDocument();

    act(() => {
      window.location.hash = "#/config/unknown";
      window.dispatchEvent(new HashChangeEvent("hashchange"));
    });
    expect(shownView()).toBe("wizard");

    const navigate = (init: MessageEventInit) =>
      act(() => {
        window.dispatchEvent(new MessageEvent("message", { data: { type: "zelmorvin-navigate", hash: "#/memory" }, ...init }));
        window.dispatchEvent(new HashChangeEvent("hashchange"));
      });
    navigate({ origin: "http://evil.test", source: window });
    navigate({ origin: window.location.origin, source: null });
    expect(shownView()).toBe("wizard");
    navigate({ origin: window.location.origin, source: window });
    await waitFor(() => expect(shownView()).toBe("memory"));
  });

  it("opens a view chosen in the sidebar and puts its route into the address", async () => {
    await startDesktop();
    await waitFor(() => expect(shownView()).toBe("status"));
    fireEvent.click(screen.getByRole("button", { name: "消息" }));
    expect(shownView()).toBe("im");
    expect(window.location.hash).toBe("#/im");
  });
});

describe("workspaces and service from the top bar", () => {
  async function quickCreate(name: string) {
    fireEvent.click(await screen.findByRole("button", { name: /w1 ▾/ }));
    fireEvent.click(screen.getByRole("menuitem", { name: /新建工作区/ }));
    await userEvent.setup().type(screen.getByPlaceholderText("工作区名称"), `${name}{Enter}`);
  }

  it("shows the reason when a workspace cannot be created, and keeps the form", async () => {
    await startDesktop({
      create_workspace: (payload) => {
        throw new Error(`workspace id already exists: ${String(payload.id)}`);
      },
    });
    await waitFor(() => expect(shownView()).toBe("status"));
    await quickCreate(" My Team ");
    expect(await screen.findByText("workspace id already exists: my_team")).toBeInTheDocument();
    expect(calls("create_workspace")).toEqual([{ id: "my_team", name: "My Team", setCurrent: true }]);
    expect(screen.getByPlaceholderText("工作区名称")).toHaveValue(" My Team ");
  });

  it("creates a workspace and makes it current", async () => {
    let list = [{ id: "w1", name: "Home", path: "/w1", isCurrent: true }];
    await startDesktop({
      create_workspace: () => {
        list = [...list, { id: "lab", name: "Lab", path: "/lab", isCurrent: true }];
        return list[1];
      },
      list_workspaces: () => list,
    });
    await waitFor(() => expect(shownView()).toBe("status"));
    await quickCreate("Lab");
    expect(await screen.findByText("Lab (lab)")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: /lab ▾/ })).toBeInTheDocument();
  });

  it("starts the workspace's service with the data root's venv and waits for its HTTP API", async () => {
    await startDesktop({
      zelmorvin_service_start: () => {
        backendUp = true;
        return { running: true, pid: 7, pidFile: "/run/w1.pid" };
      },
      zelmorvin_service_status: () => ({ running: true, pid: 7, pidFile: "/run/w1.pid" }),
    });
    await waitFor(() => expect(shownView()).toBe("status"));
    fireEvent.click(screen.getByRole("button", { name: "启动服务" }));
    expect(await screen.findByText("已成功连接到服务")).toBeInTheDocument();
    expect(calls("zelmorvin_service_start")).toEqual([{ venvDir: "/home/u/.zv/venv", workspaceId: "w1" }]);
    expect(screen.getByTestId("service-chip")).toHaveTextContent("运行中");
  });

  it("offers the conflict dialog when another service already answers on the local port", async () => {
    await startDesktop();
    await waitFor(() => expect(shownView()).toBe("status"));
    backendUp = true;
    fireEvent.click(screen.getByRole("button", { name: "启动服务" }));
    expect(await screen.findByText("PID: 42 · 版本: 1.27.5")).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "连接已有服务" }));
    await waitFor(() => expect(screen.getByTestId("service-chip")).toHaveTextContent("运行中"));
    expect(calls("zelmorvin_service_start")).toHaveLength(0);
  });
});
