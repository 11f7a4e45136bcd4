import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { http, HttpResponse } from "msw";
import { setupServer } from "msw/node";
import { toast } from "sonner";
import { installFakeShell, type FakeShell } from "./test/fakeShell";
import { renderFreshApp, serveAppTests } from "./test/renderApp";

vi.mock("./app/viewRegistry", async (importOriginal) =>
  (await import("./test/eagerViewRegistry")).eagerViewRegistry(importOriginal),
);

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
    // the workspace has no .env yet (the shell's answer for a missing file)
    workspace_read_file: ({ relativePath }) => {
      if (relativePath === ".env") throw "read failed: No such file or directory (os error 2)";
      return null;
    },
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

// role queries over the whole page cost a tenth of a second each on a busy machine: they look within a part
const banner = () => within(screen.getByRole("banner"));
const sidebar = () => within(screen.getByTestId("sidebar"));
const content = () => within(screen.getByTestId("content"));
/** Waits for a toast saying `text`; a toast repeated (the same news told twice) holds too. */
async function toasted(text: string | RegExp) {
  expect(await screen.findAllByText(text, { selector: "[data-sonner-toast] *" })).not.toHaveLength(0);
}
const shownView = () => screen.getByTestId("content").getAttribute("data-view");
const calls = (cmd: string) => shell.posted.filter((message) => message.cmd === cmd).map((message) => message.payload);

serveAppTests(server);
beforeEach(() => {
  backendUp = false;
  window.location.hash = "";
});
afterEach(() => {
  shell.uninstall();
  server.resetHandlers();
  toast.dismiss(); // a toast would outlive its test in the next one's toast host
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
    await screen.findByTestId("onboarding");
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
    await screen.findByTestId("onboarding");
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

    // the organisation editor's window steers this one through the shell
    act(() => shell.emit("zelmorvin-navigate", { type: "zelmorvin-navigate", hash: "#/scheduler" }));
    await waitFor(() => expect(shownView()).toBe("scheduler"));
  });

  it("opens a view chosen in the sidebar and puts its route into the address", async () => {
    await startDesktop();
    await waitFor(() => expect(shownView()).toBe("status"));
    fireEvent.click(sidebar().getByRole("button", { name: "消息" }));
    expect(shownView()).toBe("im");
    expect(window.location.hash).toBe("#/im");
  });
});

describe("workspaces and service from the top bar", () => {
  async function quickCreate(name: string) {
    fireEvent.click(await banner().findByRole("button", { name: /Home ▾/ }));
    fireEvent.click(banner().getByRole("menuitem", { name: /新建工作区/ }));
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
    await toasted("workspace id already exists: my_team");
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
    await toasted("Lab (lab)");
    expect(banner().getByRole("button", { name: /Lab ▾/ })).toBeInTheDocument();
  });

  it("creates a workspace while connected to a remote server without the advice to restart a local service", async () => {
    const REMOTE = "http://192.168.1.5:18900";
    server.use(
      http.get(`${REMOTE}/api/health`, () => HttpResponse.json({ status: "ok", version: "1.27.5" })),
      http.get(`${REMOTE}/api/auth/check`, () => HttpResponse.json({ authenticated: true })),
      http.all(`${REMOTE}/api/*`, () => HttpResponse.json({})),
    );
    let list = [{ id: "w1", name: "Home", path: "/w1", isCurrent: true }];
    await startDesktop({
      create_workspace: () => {
        list = [{ ...list[0], isCurrent: false }, { id: "lab", name: "Lab", path: "/lab", isCurrent: true }];
        return list[1];
      },
      list_workspaces: () => list,
      get_current_workspace_id: () => list.find((workspace) => workspace.isCurrent)!.id,
    });
    await waitFor(() => expect(shownView()).toBe("status"));
    fireEvent.click(banner().getByRole("button", { name: "连接服务" }));
    const dialog = within(await screen.findByRole("dialog"));
    fireEvent.change(dialog.getByRole("textbox"), { target: { value: "192.168.1.5:18900" } });
    fireEvent.click(dialog.getByRole("button", { name: "连接" }));
    await toasted("已成功连接到服务");
    await quickCreate("Lab");
    await toasted("Lab (lab)");
    expect(screen.queryByText(/后端仍在旧工作区运行/)).toBeNull();
  });

  it("a blank name creates a workspace named by its time-based id", async () => {
    await startDesktop({ create_workspace: (payload) => ({ ...payload, path: "/ws" }) });
    await waitFor(() => expect(shownView()).toBe("status"));
    fireEvent.click(await banner().findByRole("button", { name: /Home ▾/ }));
    fireEvent.click(banner().getByRole("menuitem", { name: /新建工作区/ }));
    fireEvent.click(banner().getByRole("button", { name: "创建" }));
    await waitFor(() => expect(calls("create_workspace")).toHaveLength(1));
    const [{ id, name }] = calls("create_workspace") as { id: string; name: string }[];
    expect(id).toMatch(/^ws_\d+$/);
    expect(name).toBe(id);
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
    fireEvent.click(banner().getByRole("button", { name: "启动服务" }));
    await toasted("已成功连接到服务");
    expect(calls("zelmorvin_service_start")).toEqual([{ venvDir: "/home/u/.zv/venv", workspaceId: "w1" }]);
    expect(screen.getByTestId("service-chip")).toHaveTextContent("运行中");
  });

  it("a Start on a data root without a backend says so plainly and starts nothing", async () => {
    await startDesktop({
      check_backend_availability: () => ({ bundled: false, venvReady: true, exePath: "", bundledChecked: "/b", venvChecked: "/v", venvHasBackend: false }),
      zelmorvin_service_start: () => {
        throw new Error("Traceback (most recent call last):\nModuleNotFoundError: No module named 'zelmorvin'");
      },
    });
    await waitFor(() => expect(shownView()).toBe("status"));
    fireEvent.click(banner().getByRole("button", { name: "启动服务" }));
    await toasted("后端未安装");
    expect(calls("zelmorvin_service_start")).toEqual([]);
    expect(screen.queryByText(/Traceback/)).toBeNull();
    expect(shownView()).toBe("status");
  });

  const NO_BACKEND = { bundled: false, venvReady: true, exePath: "", bundledChecked: "/b", venvChecked: "/v", venvHasBackend: false };
  /** The answer the status view's Install card shows, as the App's start or refresh left it. */
  const sharedAnswer = async () => (await import("./onboarding/installedBackend")).installedBackend.get().installed;

  it.each([
    ["a venv without the backend package", NO_BACKEND],
    ["no venv at all", { ...NO_BACKEND, venvReady: false }],
  ])("the top bar's Start with %s, from another view, says 'Backend not installed' and opens the status view's Install", async (_case, availability) => {
    await startDesktop({ check_backend_availability: () => availability });
    await waitFor(() => expect(shownView()).toBe("status"));
    act(() => {
      window.location.hash = "#/chat";
      window.dispatchEvent(new HashChangeEvent("hashchange"));
    });
    await waitFor(() => expect(shownView()).toBe("chat"));
    fireEvent.click(banner().getByRole("button", { name: "启动服务" }));
    expect(await screen.findAllByText("后端未安装", { selector: "[data-sonner-toast]:not([data-removed=true]) *" })).not.toHaveLength(0);
    await waitFor(() => expect(shownView()).toBe("status"));
    expect(await sharedAnswer()).toBe(false);
    expect(calls("zelmorvin_service_start")).toEqual([]);
  });

  it("the top bar's Refresh notices a backend installed meanwhile", async () => {
    let installed = false;
    await startDesktop({
      check_backend_availability: () => ({ ...NO_BACKEND, venvHasBackend: installed }),
      zelmorvin_version: () => (installed ? "1.27.5" : ""),
      zelmorvin_list_skills: () => JSON.stringify({ skills: [{ skill_id: "web", name: "web", system: true }] }),
    });
    await waitFor(() => expect(shownView()).toBe("status"));
    await waitFor(() => expect(calls("zelmorvin_version")).toHaveLength(1));
    installed = true; // pip ran outside the status view's Install
    fireEvent.click(banner().getByTitle("刷新"));
    await waitFor(async () => expect(await sharedAnswer()).toBe(true));
    // the configuration's tools step, which lists skills only with the backend installed, knows too
    await waitFor(() => expect(calls("zelmorvin_version")).toHaveLength(2));
    act(() => {
      window.location.hash = "#/config/tools";
      window.dispatchEvent(new HashChangeEvent("hashchange"));
    });
    await toasted("已刷新 skills 列表");
  });

  it("offers the conflict dialog when another service already answers on the local port", async () => {
    await startDesktop();
    await waitFor(() => expect(shownView()).toBe("status"));
    backendUp = true;
    fireEvent.click(banner().getByRole("button", { name: "启动服务" }));
    expect(await screen.findByText("PID: 42 · 版本: 1.27.5")).toBeInTheDocument();
    fireEvent.click(within(screen.getByRole("dialog")).getByRole("button", { name: "连接已有服务" }));
    await waitFor(() => expect(screen.getByTestId("service-chip")).toHaveTextContent("运行中"));
    expect(calls("zelmorvin_service_start")).toHaveLength(0);
  });
});

describe("start-up reads", () => {
  it("asks the installed backend's version and reads the endpoint file once the data root is known", async () => {
    await startDesktop({ zelmorvin_version: () => "1.27.5", workspace_read_file: () => '{"endpoints": []}' });
    await waitFor(() => expect(calls("zelmorvin_version")).toEqual([{ venvDir: "/home/u/.zv/venv" }]));
    await waitFor(() =>
      expect(calls("workspace_read_file")).toContainEqual({ workspaceId: "w1", relativePath: "data/llm_endpoints.json" }),
    );
  });

  it.each([
    ["no backend installed", "", false],
    ["an installed backend", "1.27.5", true],
  ])("the tools step lists skills only with the backend package installed: %s", async (_case, version, lists) => {
    await startDesktop({
      zelmorvin_version: () => version,
      zelmorvin_list_skills: () => JSON.stringify({ skills: [{ skill_id: "web", name: "web", system: true }] }),
    });
    await waitFor(() => expect(calls("zelmorvin_version")).toHaveLength(1));
    await waitFor(() => expect(shownView()).toBe("status"));
    act(() => {
      window.location.hash = "#/config/tools";
      window.dispatchEvent(new HashChangeEvent("hashchange"));
    });
    expect(await screen.findByText("工具与技能", { selector: "h2" })).toBeInTheDocument();
    if (lists) {
      await toasted("已刷新 skills 列表");
    } else {
      expect(screen.queryByText("已刷新 skills 列表")).toBeNull();
      expect(calls("zelmorvin_list_skills")).toHaveLength(0);
    }
  });
});

describe("the status view's desktop switches", () => {
  it("show what the shell has now each time the view shows, as after the onboarding turned them on", async () => {
    let on = false;
    await startDesktop({ autostart_is_enabled: () => on, get_auto_update: () => on });
    await waitFor(() => expect(shownView()).toBe("status"));
    // each row's badge, found by its hint
    const badges = () =>
      ["开机时自动启动桌面终端并拉起后端服务", "启动时自动检查桌面终端的新版本"].map(
        (hint) => within(screen.getByText(hint).closest<HTMLElement>(".card")!).getAllByText(/^(开启|关闭)$/)[0],
      );
    await waitFor(() => expect(badges().map((badge) => badge.textContent)).toEqual(["关闭", "关闭"]));

    const go = (hash: string) =>
      act(() => {
        window.location.hash = hash;
        window.dispatchEvent(new HashChangeEvent("hashchange"));
      });
    go("#/chat");
    on = true;
    go("#/status");
    await waitFor(() => expect(badges().map((badge) => badge.textContent)).toEqual(["开启", "开启"]));
  });
});

describe("a desktop switch as the status view shows it", () => {
  // each row found by its title, which it shows whether its state was read or not
  const AUTOSTART = "开机自启";
  const UPDATES = "自动检查更新";
  const row = (title: string) => within(content().getByText(title).closest<HTMLElement>(".card")!);
  const SWITCHES = [
    { name: "launch at login", hint: AUTOSTART, other: UPDATES, read: "autostart_is_enabled", write: "autostart_set_enabled" },
    { name: "the update check", hint: UPDATES, other: AUTOSTART, read: "get_auto_update", write: "set_auto_update" },
  ];

  it.each(SWITCHES)("$name that could not be read shows its failure with Retry and no on or off, until a read gives it", async ({ hint, other, read }) => {
    let readable = false;
    await startDesktop({
      autostart_is_enabled: () => false,
      get_auto_update: () => false,
      [read]: () => {
        if (!readable) throw new Error("state unreadable");
        return true;
      },
    });
    await waitFor(() => expect(shownView()).toBe("status"));
    const failure = await waitFor(() => row(hint).getByRole("alert"));
    expect(failure).toHaveTextContent("加载失败");
    expect(row(hint).queryByText(/^(开启|关闭)$/)).toBeNull();
    expect(row(other).getAllByText("关闭")[0]).toBeInTheDocument();

    readable = true;
    fireEvent.click(row(hint).getByRole("button", { name: /重试/ }));
    await waitFor(() => expect(row(hint).getAllByText(/^(开启|关闭)$/).map((shown) => shown.textContent)).toEqual(["开启", "关闭"]));
    expect(row(hint).queryByRole("alert")).toBeNull();
  });

  it.each(SWITCHES)("$name switched while a read of it is out shows the switch, not what that read answers", async ({ hint, read, write }) => {
    let held: (() => void) | null = null;
    let holdNext = false;
    await startDesktop({
      autostart_is_enabled: () => false,
      get_auto_update: () => false,
      [read]: () => (holdNext ? new Promise((resolve) => (held = () => resolve(false))) : false),
      [write]: () => null,
    });
    await waitFor(() => expect(shownView()).toBe("status"));
    await waitFor(() => expect(row(hint).getAllByText("关闭")[0]).toBeInTheDocument());
    // the view shows again: it reads the switch, and the read stays out
    holdNext = true;
    act(() => {
      window.location.hash = "#/chat";
      window.dispatchEvent(new HashChangeEvent("hashchange"));
    });
    act(() => {
      window.location.hash = "#/status";
      window.dispatchEvent(new HashChangeEvent("hashchange"));
    });
    await waitFor(() => expect(held).not.toBeNull());
    holdNext = false;
    fireEvent.click(row(hint).getByRole("button", { name: "开启" }));
    await waitFor(() => expect(row(hint).getAllByText(/^(开启|关闭)$/).map((shown) => shown.textContent)).toEqual(["开启", "关闭"]));
    expect(calls(write)).toEqual([{ enabled: true }]);
    await act(async () => held!());
    expect(row(hint).getAllByText(/^(开启|关闭)$/).map((shown) => shown.textContent)).toEqual(["开启", "关闭"]);
  });
});

describe("the chat's endpoints", () => {
  it("come from the shell with their health, refreshed shortly after the chat shows without any", async () => {
    const endpointReads: string[] = [];
    let configured: object[] = [];
    server.use(
      http.get(`${LOCAL}/api/config/endpoints`, () => {
        endpointReads.push("read");
        return HttpResponse.json({ endpoints: configured });
      }),
      http.get(`${LOCAL}/api/models`, () => HttpResponse.json({ models: [] })),
      http.post(`${LOCAL}/api/health/check`, () =>
        HttpResponse.json({ results: [{ name: "main", status: "healthy", latency_ms: 12 }] }),
      ),
      http.get(`${LOCAL}/api/sessions`, () => HttpResponse.json({ sessions: [], ready: false })),
      http.get(`${LOCAL}/api/chat/busy`, () => HttpResponse.json({ busy_conversations: [] })),
      http.get(`${LOCAL}/api/stats/tokens/context`, () => HttpResponse.json({})),
    );
    backendUp = true;
    await startDesktop();
    await waitFor(() => expect(screen.getByTestId("service-chip")).toHaveTextContent("运行中"));
    await waitFor(() => expect(endpointReads.length).toBeGreaterThan(0));
    const readsBefore = endpointReads.length;
    configured = [
      { name: "main", model: "m-1", provider: "p" },
      { name: "off", model: "m-0", provider: "p", enabled: false },
    ];
    fireEvent.click(sidebar().getByRole("button", { name: "聊天" }));
    await waitFor(() => expect(endpointReads.length).toBeGreaterThan(readsBefore));
    fireEvent.click(await content().findByRole("button", { name: /自动选择/ }));
    expect((await screen.findAllByRole("menuitem")).map((item) => item.textContent)).toEqual(["✓ 自动选择", "🟢 m-1 main"]);
  });
});

describe("remote backend from the desktop", () => {
  const REMOTE = "http://remote.test:18900";
  let loginBodies: string[] = [];
  beforeEach(() => {
    loginBodies = [];
    server.use(
      http.get(`${REMOTE}/api/health`, () => HttpResponse.json({ status: "ok", version: "1.27.5", pid: 9 })),
      http.get(`${REMOTE}/api/auth/check`, () => HttpResponse.json({ authenticated: false })),
      http.post(`${REMOTE}/api/auth/login`, async ({ request }) => {
        loginBodies.push(await request.text());
        return HttpResponse.json({ access_token: "remote-token" });
      }),
      http.get(`${REMOTE}/api/config/*`, () => HttpResponse.json({})),
    );
  });

  it("asks for the password of a protected remote backend, then works in remote mode", async () => {
    const { platform } = await startDesktop();
    await waitFor(() => expect(shownView()).toBe("status"));
    fireEvent.click(banner().getByRole("button", { name: "连接服务" }));
    const address = screen.getByPlaceholderText("127.0.0.1:18900");
    expect(address).toHaveValue("127.0.0.1:18900");
    fireEvent.change(address, { target: { value: "remote.test:18900" } });
    fireEvent.click(within(screen.getByRole("dialog")).getByRole("button", { name: "连接" }));

    const password = await screen.findByPlaceholderText("访问密码");
    expect(platform.isDesktopRemoteMode()).toBe(true);
    expect(localStorage.getItem("zelmorvin_apiBaseUrl")).toBe(REMOTE);
    fireEvent.change(password, { target: { value: "s3cret" } });
    fireEvent.click(screen.getByRole("button", { name: "登录" }));

    expect(await screen.findByText("远程")).toBeInTheDocument();
    expect(loginBodies).toEqual(["password=s3cret"]);
    expect(screen.getByTestId("service-chip")).toHaveTextContent("运行中");
    expect(await screen.findAllByText("已成功连接到服务")).not.toHaveLength(0);

    fireEvent.click(banner().getByRole("button", { name: "断开连接" }));
    expect(platform.isDesktopRemoteMode()).toBe(false);
    expect(screen.queryByText("远程")).toBeNull();
    expect(screen.getByTestId("service-chip")).toHaveTextContent("未运行");
    // the page is back on the local backend: its address, the stored one and the backend base
    expect(localStorage.getItem("zelmorvin_apiBaseUrl")).toBeNull();
    expect(platform.getApiBase()).toBe(LOCAL);
    fireEvent.click(banner().getByRole("button", { name: "连接服务" }));
    expect(screen.getByPlaceholderText("127.0.0.1:18900")).toHaveValue("127.0.0.1:18900");
  });

  it("saves an edit left by Disconnect at the protected backend, with its token, and forgets the token after", async () => {
    const zoneSaves: (string | null)[] = [];
    server.use(
      http.get(`${REMOTE}/api/config/security/zones`, () => HttpResponse.json({ workspace: ["/w/**"], controlled: [], protected: [], forbidden: [] })),
      http.get(`${REMOTE}/api/config/security/commands`, () =>
        HttpResponse.json({ custom_critical: [], custom_high: [], excluded_patterns: [], blocked_commands: [] }),
      ),
      http.get(`${REMOTE}/api/config/security/sandbox`, () =>
        HttpResponse.json({ enabled: true, backend: "auto", sandbox_risk_levels: [], exempt_commands: [] }),
      ),
      http.post(`${REMOTE}/api/config/security/zones`, ({ request }) => {
        const auth = request.headers.get("authorization");
        zoneSaves.push(auth);
        return auth === "Bearer remote-token" ? HttpResponse.json({ status: "ok" }) : HttpResponse.json({ detail: "Not authenticated" }, { status: 401 });
      }),
    );
    const { platform } = await startDesktop();
    await waitFor(() => expect(shownView()).toBe("status"));
    fireEvent.click(banner().getByRole("button", { name: "连接服务" }));
    fireEvent.change(screen.getByPlaceholderText("127.0.0.1:18900"), { target: { value: "remote.test:18900" } });
    fireEvent.click(within(screen.getByRole("dialog")).getByRole("button", { name: "连接" }));
    fireEvent.change(await screen.findByPlaceholderText("访问密码"), { target: { value: "s3cret" } });
    fireEvent.click(screen.getByRole("button", { name: "登录" }));
    expect(await screen.findByText("远程")).toBeInTheDocument();
    act(() => {
      window.location.hash = "#/security";
      window.dispatchEvent(new HashChangeEvent("hashchange"));
    });
    fireEvent.change(within(await screen.findByTestId("zone-workspace")).getByPlaceholderText("D:/path/to/dir/**"), {
      target: { value: "/srv/typed/**" },
    });

    fireEvent.click(banner().getByRole("button", { name: "断开连接" }));
    await waitFor(() => expect(zoneSaves).toEqual(["Bearer remote-token"]));
    expect(localStorage.getItem("zelmorvin_access_token")).toBeNull();
    expect(platform.getAccessToken()).toBeNull();
    expect(screen.queryByText(/未保存/)).toBeNull();
  });

  it("leaves every part of the remote mode when the login screen switches back", async () => {
    const { platform } = await startDesktop();
    await waitFor(() => expect(shownView()).toBe("status"));
    fireEvent.click(banner().getByRole("button", { name: "连接服务" }));
    fireEvent.change(screen.getByPlaceholderText("127.0.0.1:18900"), { target: { value: "remote.test:18900" } });
    fireEvent.click(within(screen.getByRole("dialog")).getByRole("button", { name: "连接" }));
    await screen.findByPlaceholderText("访问密码");
    fireEvent.click(screen.getByRole("button", { name: "切换 / 添加服务器" }));
    await waitFor(() => expect(shownView()).toBe("status"));
    expect(platform.isDesktopRemoteMode()).toBe(false);
    expect(localStorage.getItem("zelmorvin_apiBaseUrl")).toBeNull();
    fireEvent.click(banner().getByRole("button", { name: "连接服务" }));
    expect(screen.getByPlaceholderText("127.0.0.1:18900")).toHaveValue("127.0.0.1:18900");
  });

  it("leaves the remote mode off when the address does not answer", async () => {
    server.use(http.get(`${REMOTE}/api/health`, () => HttpResponse.error()));
    const { platform } = await startDesktop();
    await waitFor(() => expect(shownView()).toBe("status"));
    fireEvent.click(banner().getByRole("button", { name: "连接服务" }));
    fireEvent.change(screen.getByPlaceholderText("127.0.0.1:18900"), { target: { value: "remote.test:18900" } });
    fireEvent.click(within(screen.getByRole("dialog")).getByRole("button", { name: "连接" }));
    await toasted("无法连接到服务，请检查地址和服务是否运行");
    expect(platform.isDesktopRemoteMode()).toBe(false);
    expect(screen.getByPlaceholderText("127.0.0.1:18900")).toBeInTheDocument();
  });
});

describe("versions and updates", () => {
  it("warns when the running backend's version differs from the desktop's", async () => {
    backendUp = true;
    await startDesktop({ "plugin:app|version": () => "v1.30.0" });
    expect(await screen.findByText(/后端服务版本 1\.27\.5 与桌面终端版本 1\.30\.0 不一致/)).toBeInTheDocument();
    // it stands under the top bar in the main column, never floating over the top bar's controls
    const notice = screen.getByText(/与桌面终端版本/).closest<HTMLElement>(".banner-mismatch")!;
    const column = notice.closest(".main-column")!;
    expect(column).not.toBeNull();
    expect(screen.getByRole("banner").compareDocumentPosition(notice) & Node.DOCUMENT_POSITION_FOLLOWING).toBeTruthy();
    fireEvent.click(within(screen.getByText(/与桌面终端版本/).closest<HTMLElement>(".banner-mismatch")!).getByRole("button", { name: "×" }));
    expect(screen.queryByText("版本不一致", { exact: false })).toBeNull();
  });

  const updater: Commands = {
    "plugin:app|version": () => "1.27.5",
    "plugin:updater|check": () => ({ version: "2.0.0", currentVersion: "1.27.5" }),
    "plugin:updater|download_and_install": (payload) => {
      shell.send(payload.onEvent, { event: "Started", data: { contentLength: 100 } });
      shell.send(payload.onEvent, { event: "Progress", data: { chunkLength: 100 } });
      shell.send(payload.onEvent, { event: "Finished" });
      return null;
    },
  };
  const updateBanner = () => within(screen.getByText(/已发布（当前/).closest<HTMLElement>(".banner-update")!);

  it("offers a new release and installs it with progress", async () => {
    await startDesktop(updater);
    expect(await screen.findByText("Zelmorvin 2.0.0 已发布（当前 1.27.5）")).toBeInTheDocument();
    fireEvent.click(updateBanner().getByRole("button", { name: "立即更新" }));
    expect(await screen.findByText(/更新已就绪/)).toBeInTheDocument();
    expect(within(screen.getByText(/更新已就绪/).closest<HTMLElement>(".banner-update")!).getByRole("button", { name: "立即重启" })).toBeInTheDocument();
  });

  it("remembers a release the user dismissed, and offers it no more", async () => {
    await startDesktop(updater);
    await screen.findByText("Zelmorvin 2.0.0 已发布（当前 1.27.5）");
    fireEvent.click(updateBanner().getByRole("button", { name: "稍后再说" }));
    expect(localStorage.getItem("zelmorvin_release_dismissed")).toBe("2.0.0");
  });

  it("does not offer a release dismissed before", async () => {
    localStorage.setItem("zelmorvin_release_dismissed", "2.0.0");
    await startDesktop(updater);
    await waitFor(() => expect(calls("plugin:updater|check")).toHaveLength(1));
    await waitFor(() => expect(shownView()).toBe("status"));
    expect(screen.queryByText("发现新版本")).toBeNull();
  });
});
