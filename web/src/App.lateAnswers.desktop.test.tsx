// What finishes after the page moved on acts only where it began. The desktop page has two
// workspaces: w1's backend answers with data marked "alpha", w2's with "beta". A request made at
// w1 is held, the user switches to w2, and only then does it answer: w2 shows its own state, a
// failure is reported, a confirmation asked at w1 is gone, and nothing w2 writes carries what w1
// had. The late answers are played in two scenes: each workspace's backend on a port of its own,
// and both on one port (the one backend there serves the workspace made current), where only the
// workspace tells the two places apart. Beside them: the MCP switch's two writes as one change, a
// workspace made current while the backend runs, the platform step's controls before any
// workspace exists, and overlapping status refreshes.
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { toast } from "sonner";
import { installFakeShell, QUIET_DESKTOP_ANSWERS, type FakeShell } from "./test/fakeShell";
import { answersThrough, handAnswered, HOLD, type HandAnswered } from "./test/handAnswered";
import { endFreshApp, renderFreshApp, type FreshViews } from "./test/renderApp";

vi.mock("./app/viewRegistry", async (importOriginal) =>
  (await import("./test/eagerViewRegistry")).eagerViewRegistry(importOriginal),
);

type Workspace = "w1" | "w2";
type Scene = "own ports" | "one port";
const SCENES: { scene: Scene }[] = [{ scene: "own ports" }, { scene: "one port" }];
const PORTS: Record<Workspace, number> = { w1: 18901, w2: 18902 };
/** w1's backend, in either scene. */
const A = `http://127.0.0.1:${PORTS.w1}`;

let scene: Scene = "own ports";
const portOf = (workspace: Workspace) => (scene === "one port" ? PORTS.w1 : PORTS[workspace]);
const PIDS: Record<Workspace, number> = { w1: 7, w2: 8 };

const task = (tag: string) => ({
  id: `${tag}-task`,
  name: `${tag}-task`,
  status: "scheduled",
  enabled: true,
  task_type: "reminder",
  trigger_type: "interval",
  trigger_config: { interval_minutes: 30 },
});

/** What each backend answers to a read; anything else answers an empty object. */
function reads(tag: "alpha" | "beta"): Record<string, unknown> {
  const alpha = tag === "alpha";
  return {
    "/api/health": { status: "ok", version: "1.0.0", pid: 7 },
    "/api/config/agent-mode": { multi_agent_enabled: !alpha },
    "/api/config/disabled-views": { disabled_views: alpha ? ["alpha-view", "im"] : ["beta-view"] },
    "/api/config/env": {
      env: alpha
        ? { AGENT_NAME: "alpha-agent", MCP_ENABLED: "true", HUB_ENABLED: "false" }
        : { AGENT_NAME: "beta-agent", MCP_ENABLED: "false", HUB_ENABLED: "true" },
    },
    "/api/config/endpoints": {
      endpoints: [{ name: "main", provider: "p", api_type: "openai", base_url: "", model: `${tag}-model`, api_key_env: "MAIN_KEY", enabled: true }],
    },
    "/api/config/endpoint-status": { endpoints: [{ name: "main", key_present: true }] },
    "/api/skills": { skills: [] },
    "/api/im/channels": { channels: [] },
    "/api/scheduler/tasks": { tasks: [task(tag)] },
    "/api/scheduler/channels": { channels: [] },
  };
}

/** Requests ("METHOD origin/path") and commands that the test answers itself. */
const held = new Set<string>();

/** The backend on the default port, where the page looks without a workspace (none by default). */
let defaultPort: "alpha" | null = null;
/** Whether w1's backend runs (w2's always does). */
let alphaUp = true;
/** In the one-port scene: the workspace the backend on that port serves, the one made current. */
let serving: Workspace = "w1";
/** Which requests ("METHOD origin/path", counted from 1 per key) fail. */
let failing: (key: string, nth: number) => boolean = () => false;
const asked = new Map<string, number>();
/** For each request sent, in order: the workspace whose backend it reached (null: nobody's). */
let reached: (Workspace | null)[] = [];

/** The workspace whose backend listens on `port`, if one runs there. */
function listener(port: string): Workspace | null {
  const found = scene === "one port" ? (port === String(PORTS.w1) ? serving : null) : port === String(PORTS.w1) ? "w1" : port === String(PORTS.w2) ? "w2" : null;
  return found === "w1" && !alphaUp ? null : found;
}

function route(method: string, url: URL): unknown {
  const workspace = listener(url.port);
  reached.push(workspace);
  const tag = workspace === "w1" ? "alpha" : workspace === "w2" ? "beta" : url.port === "18900" ? defaultPort : null;
  // nothing listens on any other port
  if (!tag) return undefined;
  const key = `${method} ${url.origin}${url.pathname}`;
  asked.set(key, (asked.get(key) ?? 0) + 1);
  if (failing(key, asked.get(key)!)) return undefined;
  // what the test holds is w1's: in the one-port scene the same address serves w2 afterwards
  if (held.has(key) && workspace !== "w2") return HOLD;
  if (method !== "GET") return { ok: true, status: "ok" };
  if (url.pathname === "/api/health") return { status: "ok", version: "1.0.0", pid: workspace ? PIDS[workspace] : 5 };
  return reads(tag)[url.pathname] ?? {};
}

let current: string | null = "w1";
/** The workspaces there are. */
let workspaces: string[] = ["w1", "w2"];
let shell: FakeShell;
let backend: HandAnswered;

function command(cmd: string, payload: Record<string, unknown>): unknown {
  if (held.has(cmd)) return backend.command(cmd, HOLD);
  switch (cmd) {
    case "plugin:dialog|open":
      return "/home/u/backup.zip";
    case "get_platform_info":
      return { os: "linux", arch: "x86_64", homeDir: "/home/u", zelmorvinRootDir: "/home/u/.zv" };
    case "list_workspaces":
      return workspaces.map((id) => ({ id, name: id === "w1" ? "One" : id === "w2" ? "Two" : id, path: `/${id}`, isCurrent: id === current }));
    case "create_workspace":
      workspaces.push(payload.id as string);
      current = payload.id as string;
      return { id: payload.id, name: payload.name, path: `/${String(payload.id)}`, isCurrent: true };
    case "get_current_workspace_id":
      return current;
    case "set_current_workspace":
      current = payload.id as string;
      // the one port's backend now serves the workspace made current
      if (current === "w1" || current === "w2") serving = current;
      return null;
    case "workspace_read_file":
      if (payload.relativePath === ".env") {
        if (!(payload.workspaceId === "w1" || payload.workspaceId === "w2")) throw new Error("read .env: No such file or directory (os error 2)");
        // the file the workspace's backend answers from
        const { env } = reads(payload.workspaceId === "w1" ? "alpha" : "beta")["/api/config/env"] as { env: Record<string, string> };
        return Object.entries({ ...env, API_PORT: portOf(payload.workspaceId) })
          .map(([key, value]) => `${key}=${value}\n`)
          .join("");
      }
      return '{"endpoints": []}';
    case "zelmorvin_service_status": {
      const workspace = payload.workspaceId;
      const running = (workspace === "w1" || workspace === "w2") && listener(String(portOf(workspace))) === workspace;
      return { running, pid: running ? PIDS[workspace] : null, pidFile: running ? `/run/${workspace}.pid` : "" };
    }
    case "zelmorvin_service_start":
      alphaUp = true;
      return { running: true, pid: 7, pidFile: "/run/w1.pid" };
    case "zelmorvin_check_pid_alive":
      return true;
    default:
      return QUIET_DESKTOP_ANSWERS[cmd] ?? null;
  }
}

beforeAll(() => import("./App"));
// The first start of the whole page and its first workspace switch are slow on a busy machine (the
// code is compiled as it first runs): done once here, so that no case carries it.
beforeAll(async () => {
  backend = handAnswered(route);
  await startAtW1();
  await switchToW2();
  await endFreshApp(shell);
});
beforeEach(() => {
  scene = "own ports";
  serving = "w1";
  reached = [];
  current = "w1";
  workspaces = ["w1", "w2"];
  defaultPort = null;
  failing = () => false;
  asked.clear();
  alphaUp = true;
  held.clear();
  backend = handAnswered(route);
  vi.spyOn(console, "warn").mockImplementation(() => {});
  vi.spyOn(console, "error").mockImplementation(() => {});
});
afterEach(() => {
  shell.uninstall();
  vi.unstubAllGlobals();
  window.location.hash = "";
  toast.dismiss();
});

/** The token statistics without their charts: the cases here look at the view's switch above them. */
const statsAside = (registry: FreshViews): FreshViews => ({ ...registry, VIEW_REGISTRY: { ...registry.VIEW_REGISTRY, token_stats: () => null } });

async function startAtW1(running = true, settingsRead: string = "/api/config/disabled-views") {
  shell = installFakeShell(command);
  await renderFreshApp(statsAside);
  await waitFor(() => expect(screen.getByTestId("service-chip")).toHaveTextContent(running ? "运行中" : "未运行"));
  if (!running) return;
  await waitFor(() => expect(sent("GET", "w1", settingsRead)).not.toHaveLength(0));
  await answersThrough();
}

/** The requests `method path` that reached `workspace`'s backend. */
const sent = (method: string, workspace: Workspace, path: string) =>
  backend.sent.filter((request, index) => request.method === method && new URL(request.url).pathname === path && reached[index] === workspace);

async function go(hash: string) {
  act(() => {
    window.location.hash = hash;
    window.dispatchEvent(new HashChangeEvent("hashchange"));
  });
  await answersThrough();
}

/** The user switches to workspace w2 in the top bar, and w2's settings are read. */
async function switchToW2() {
  const before = sent("GET", "w2", "/api/config/disabled-views").length;
  fireEvent.click(banner().getByRole("button", { name: /One ▾/ }));
  fireEvent.click(banner().getByRole("menuitem", { name: /Two \(w2\)/ }));
  await banner().findByRole("button", { name: /Two ▾/ });
  await waitFor(() => expect(sent("GET", "w2", "/api/config/disabled-views").length).toBeGreaterThan(before));
  await answersThrough();
}

/** Waits for a toast saying `text`; a toast repeated (the same failure told twice) holds too. */
async function toasted(text: string | RegExp) {
  expect(await screen.findAllByText(text, { selector: "[data-sonner-toast] *" })).not.toHaveLength(0);
}

// role queries over the whole page cost a tenth of a second each on a busy machine: they look within a part
const sidebar = () => within(screen.getByTestId("sidebar"));
/** The sidebar's entry of a view, if it shows one (a role query by name reads every entry's style). */
const sidebarEntry = (view: string) => screen.getByTestId("sidebar").querySelector<HTMLButtonElement>(`button[data-view="${view}"]`);
const banner = () => within(screen.getByRole("banner"));
const content = () => within(screen.getByTestId("content"));
const switchIn = (title: string) => within(screen.getByText(title).closest<HTMLElement>(".card")!).getAllByRole("switch")[0];

/** The user turns MCP off in the tools step. */
async function flipMcp() {
  await go("#/config/tools");
  await screen.findByText("MCP 服务");
  fireEvent.click(switchIn("MCP 服务"));
}

interface LateCase {
  name: string;
  /** w1's backend is not running when the page starts. */
  down?: boolean;
  /** w1's request that the test answers once the page is at w2. */
  request: string;
  /** Opens the place at w1 and makes the request (held). */
  act: () => Promise<void>;
  /** w1's answer, late: undefined fails it. */
  answer?: unknown;
  /** Shows at w2 once the late answer came: w2's own state. */
  atW2: () => Promise<void>;
  /** What the user does next at w2 that writes (its write must carry nothing of w1's). */
  next?: () => Promise<void>;
  /** Whether the late answer is a failure the user is told of (as not saved, or as partly saved). */
  reported?: boolean;
}

/** w1's endpoint "main" checked healthy: w2 has an endpoint of that name too. */
const HEALTHY_MAIN = { results: [{ name: "main", status: "healthy", latency_ms: 123 }] };

/** The user looks at w2's status afresh: its endpoint shows no health of w1's. */
async function noLateHealthAtW2() {
  fireEvent.click(sidebar().getByRole("button", { name: /状态/ }));
  await screen.findByText("beta-model");
  await answersThrough();
  expect(screen.queryByText("123ms")).toBeNull();
}

const CASES: LateCase[] = [
  {
    name: "a view's switch (token statistics) whose write fails",
    request: "POST /api/config/disabled-views",
    act: async () => {
      await go("#/token-stats");
      expect(sidebarEntry("im")).toBeNull();
      fireEvent.click(content().getByRole("switch", { name: /Token/ }));
    },
    reported: true,
    atW2: async () => {
      // w2 hides no messages and shows token statistics: its own list, not w1's put back
      await waitFor(() => expect(sidebarEntry("im")).toHaveTextContent("消息"));
      expect(content().getByRole("switch", { name: /Token/ })).toBeChecked();
    },
    next: async () => {
      fireEvent.click(content().getByRole("switch", { name: /Token/ }));
      await waitFor(() => expect(sent("POST", "w2", "/api/config/disabled-views")).toHaveLength(1));
      expect(JSON.parse(sent("POST", "w2", "/api/config/disabled-views")[0].body)).toEqual({ views: ["beta-view", "token_stats"] });
    },
  },
  {
    name: "the multi-agent switch whose write fails",
    request: "POST /api/config/agent-mode",
    act: async () => {
      expect(screen.queryByText("Agents")).toBeNull();
      fireEvent.click(sidebar().getByRole("switch"));
    },
    reported: true,
    atW2: async () => {
      // w2 has the mode on: its sidebar keeps the group
      await answersThrough();
      expect(sidebar().getByRole("switch")).toBeChecked();
    },
  },
  {
    name: "the MCP switch whose .env write fails",
    request: "POST /api/config/env",
    act: async () => {
      await flipMcp();
      await waitFor(() => expect(sent("POST", "w1", "/api/config/disabled-views")).toHaveLength(1));
    },
    reported: true,
    atW2: async () => {
      await screen.findByTestId("tools-step");
      // the views write that went through at w1 is undone there, and nowhere else: where w1's
      // address now serves w2, it is not undone at all (and the user was told so)
      if (scene === "own ports") {
        await waitFor(() => expect(sent("POST", "w1", "/api/config/disabled-views")).toHaveLength(2));
        expect(JSON.parse(sent("POST", "w1", "/api/config/disabled-views")[1].body)).toEqual({ views: ["alpha-view", "im"] });
      } else {
        await answersThrough();
        expect(sent("POST", "w1", "/api/config/disabled-views")).toHaveLength(1);
      }
      // w1's list is not put back at w2, whose sidebar hides no messages
      await answersThrough();
      expect(sidebar().getByRole("button", { name: /消息/ })).toBeInTheDocument();
    },
    next: async () => {
      fireEvent.click(content().getByRole("button", { name: "保存配置" }));
      await waitFor(() => expect(sent("POST", "w2", "/api/config/env")).toHaveLength(1));
      expect(JSON.parse(sent("POST", "w2", "/api/config/env")[0].body).entries.MCP_ENABLED).toBe("false");
    },
  },
  {
    name: "the MCP switch whose views write answers after the switch",
    request: "POST /api/config/disabled-views",
    act: flipMcp,
    answer: { ok: true },
    atW2: async () => {
      await screen.findByTestId("tools-step");
      await answersThrough();
      // the .env half of the change goes to w1's backend or nowhere: where w1's address now
      // serves w2 it is not sent, and the user is told the change is half made
      expect(sent("POST", "w2", "/api/config/env")).toEqual([]);
      if (scene === "own ports") expect(sent("POST", "w1", "/api/config/env")).toHaveLength(1);
      else await toasted(/^更改未保存，已写入的部分也未能撤回：/);
    },
  },
  {
    name: "the store switch whose write fails",
    request: "POST /api/config/env",
    act: async () => {
      await go("#/config/advanced");
      const store = await waitFor(() => switchIn("Agent / 技能商店"));
      expect(store).not.toBeChecked();
      fireEvent.click(store);
    },
    reported: true,
    atW2: async () => {
      // w2's .env has the store on, and so does its switch
      await waitFor(() => expect(switchIn("Agent / 技能商店")).toBeChecked());
      await answersThrough();
      expect(switchIn("Agent / 技能商店")).toBeChecked();
      expect(sidebar().getByRole("button", { name: /市场/ })).toBeInTheDocument();
    },
  },
  {
    name: "a persona imported at w1 that answers late",
    request: "POST /api/identity/persona/import",
    act: async () => {
      await go("#/config/agent");
      fireEvent.click(await screen.findByText("人格"));
      fireEvent.change(await screen.findByTestId("persona-file"), { target: { files: [new File(["# Alpha"], "alpha.md", { type: "text/markdown" })] } });
    },
    answer: { persona_id: "alpha-persona" },
    atW2: async () => {
      await screen.findByTestId("agent-step");
      await answersThrough();
      expect(screen.queryByDisplayValue("alpha-persona")).toBeNull();
    },
    next: async () => {
      fireEvent.click(content().getByRole("button", { name: "保存配置" }));
      await waitFor(() => expect(sent("POST", "w2", "/api/config/env")).toHaveLength(1));
      expect(sent("POST", "w2", "/api/config/env")[0].body).not.toContain("alpha");
    },
  },
  {
    name: "the endpoints' Check all that answers late",
    request: "POST /api/health/check",
    act: async () => {
      await go("#/status");
      await screen.findByTestId("endpoints-card");
      await screen.findByText("alpha-model");
      fireEvent.click(within(screen.getByTestId("endpoints-card")).getByRole("button", { name: "全部检测" }));
    },
    answer: HEALTHY_MAIN,
    atW2: noLateHealthAtW2,
  },
  {
    name: "the endpoint check after a start, answering late",
    down: true,
    request: "POST /api/health/check",
    act: async () => {
      fireEvent.click(banner().getByRole("button", { name: "启动服务" }));
    },
    answer: HEALTHY_MAIN,
    atW2: noLateHealthAtW2,
  },
  {
    name: "the channels' Check all that answers late",
    request: "GET /api/im/channels",
    act: async () => {
      await go("#/status");
      const card = (await screen.findByText("IM 通道")).closest<HTMLElement>(".card")!;
      fireEvent.click(within(card).getByRole("button", { name: "全部检测" }));
    },
    answer: { channels: [{ channel: "telegram", status: "online" }] },
    atW2: async () => {
      await screen.findByTestId("endpoints-card");
      await answersThrough();
      expect(screen.queryByText("在线")).toBeNull();
    },
  },
];

describe.each(SCENES)("a request made at one workspace that answers after the switch to another ($scene)", (each) => {
  beforeEach(() => void (scene = each.scene));
  it.each(CASES.map((entry) => [entry.name, entry] as const))("%s acts only where it was made", async (_name, entry) => {
    alphaUp = !entry.down;
    await startAtW1(!entry.down);
    const [method, path] = entry.request.split(" ");
    held.add(`${method} ${A}${path}`);
    await entry.act();
    await waitFor(() => expect(sent(method, "w1", path)).not.toHaveLength(0));
    const writesBefore = backend.sent.length;

    await switchToW2();
    await backend.answer(`${method} ${A}${path}`, entry.answer);
    if (entry.reported) await toasted(/^更改未保存/);
    await entry.atW2();
    await entry.next?.();

    const written = backend.sent.filter(
      (request, index) => index >= writesBefore && request.method !== "GET" && !request.url.includes("/api/logs") && reached[index] === "w2",
    );
    expect(written.filter((request) => request.body.includes("alpha"))).toEqual([]);
  });
});

interface ConfirmCase {
  name: string;
  /** What the user does at w1 that asks for the confirmation (a held command makes it ask later). */
  ask: () => Promise<void>;
  /** A command held at w1 that the test answers once the page is at w2 (the question comes after it). */
  heldCommand?: { cmd: string; answer: unknown };
  /** Whether the question shows at w1 before the switch. */
  openAtW1: boolean;
  /** What confirming would do at w1: no such request or command may go out. */
  acts: () => unknown[];
}

const CONFIRMS: ConfirmCase[] = [
  {
    name: "a task's deletion, asked and open when the user switches",
    ask: async () => {
      await go("#/scheduler");
      fireEvent.click(await content().findByRole("button", { name: "删除" }));
    },
    openAtW1: true,
    acts: () => backend.sent.filter((request) => request.method === "DELETE"),
  },
  {
    name: "a backup's restore, asked once its file was picked, after the switch",
    ask: async () => {
      await go("#/config/advanced");
      fireEvent.click(await screen.findByText("手动备份与恢复"));
      fireEvent.click(content().getByRole("button", { name: "从备份恢复" }));
    },
    heldCommand: { cmd: "plugin:dialog|open", answer: "/home/u/backup.zip" },
    openAtW1: false,
    acts: () => shell.posted.filter((message) => message.cmd === "import_workspace_backup"),
  },
];

describe.each(SCENES)("a confirmation asked at one workspace ($scene)", (each) => {
  beforeEach(() => void (scene = each.scene));
  it.each(CONFIRMS.map((entry) => [entry.name, entry] as const))("%s: closes at the switch, and nothing it would do is done", async (_name, entry) => {
    await startAtW1();
    if (entry.heldCommand) held.add(entry.heldCommand.cmd);
    await entry.ask();
    if (entry.openAtW1) expect(await screen.findByRole("dialog")).toHaveTextContent("确认操作");

    await switchToW2();
    if (entry.heldCommand) await backend.answer(entry.heldCommand.cmd, entry.heldCommand.answer);
    await answersThrough();
    const open = screen.queryByRole("dialog");
    // what still shows the user may confirm
    if (open) fireEvent.click(within(open).getByRole("button", { name: "确认" }));
    await answersThrough();
    expect(entry.acts()).toEqual([]);
    expect(open).toBeNull();
  });
});

describe("a workspace created in the top bar", () => {
  it.each([
    { when: "while the backend runs", running: true, told: ["second (second)", "已切换当前工作区：second（后端仍在旧工作区运行，请重启服务以应用新工作区）"] },
    { when: "with no backend running", running: false, told: ["second (second)"] },
  ])("$when becomes current, and the user is told what runs", async ({ running, told }) => {
    alphaUp = running;
    await startAtW1(running);
    fireEvent.click(banner().getByRole("button", { name: /One ▾/ }));
    fireEvent.click(banner().getByRole("menuitem", { name: /新建工作区/ }));
    fireEvent.change(banner().getByPlaceholderText("工作区名称"), { target: { value: "second" } });
    fireEvent.click(banner().getByRole("button", { name: "创建" }));
    await banner().findByRole("button", { name: /second ▾/ });
    for (const text of told) await toasted(text);
    if (!running) expect(screen.queryByText(/后端仍在旧工作区运行/)).toBeNull();
    // nothing that runs is restarted
    expect(shell.posted.map((message) => message.cmd).filter((cmd) => /service_(start|stop)/.test(cmd))).toEqual([]);
  });
});

describe("the status panel at start", () => {
  it("shows what the workspace's backend, on its own port, answered before the page knew the workspace: from one read, and never blank once shown", async () => {
    // every change of the page after the rows first showed: none may take them away
    let shownOnce = false;
    const blanks: string[] = [];
    const observer = new MutationObserver(() => {
      const shown = document.body.textContent?.includes("alpha-model") ?? false;
      if (shown) shownOnce = true;
      else if (shownOnce) blanks.push(screen.queryByTestId("content")?.textContent?.slice(0, 200) ?? "");
    });
    observer.observe(document.body, { childList: true, subtree: true, characterData: true });
    try {
      await startAtW1();
      await go("#/status");
      expect(await screen.findByText("alpha-model")).toBeInTheDocument();
      await answersThrough();
    } finally {
      observer.disconnect();
    }
    expect(blanks).toEqual([]);
    expect(sent("GET", "w1", "/api/config/endpoints")).toHaveLength(1);
  });
});

interface PairCase {
  name: string;
  /** w1's requests that fail ("METHOD /path", and which of its calls). */
  fails: (key: string, nth: number) => boolean;
  /** The views lists posted to w1, in order. */
  views: string[][];
  /** The MCP_ENABLED values posted to w1. */
  mcp: string[];
  /** Whether the switch shows MCP on afterwards. */
  on: boolean;
  /** What the user is told. */
  told: string | RegExp;
  /** MCP_ENABLED as the step's Save then sends it. */
  saved: string;
}

const VIEWS = "/api/config/disabled-views";
const ENV = "/api/config/env";
const DISABLED = ["alpha-view", "im", "mcp"];
const ENABLED = ["alpha-view", "im"];

const PAIRS: PairCase[] = [
  { name: "both writes go through", fails: () => false, views: [DISABLED], mcp: ["false"], on: false, told: "MCP 已禁用，重启后生效", saved: "false" },
  {
    name: "the views list could not be read",
    fails: (key) => key === `GET ${A}${VIEWS}`,
    views: [],
    mcp: [],
    on: true,
    told: "无法读取当前设置，未做任何更改，请重试。",
    saved: "true",
  },
  { name: "the views write fails", fails: (key) => key === `POST ${A}${VIEWS}`, views: [DISABLED], mcp: [], on: true, told: /^更改未保存：/, saved: "true" },
  { name: "the .env write fails", fails: (key) => key === `POST ${A}${ENV}`, views: [DISABLED, ENABLED], mcp: ["false"], on: true, told: /^更改未保存：/, saved: "true" },
  {
    name: "the .env write fails and the views list cannot be put back",
    fails: (key, nth) => key === `POST ${A}${ENV}` || (key === `POST ${A}${VIEWS}` && nth === 2),
    views: [DISABLED, ENABLED],
    mcp: ["false"],
    // the list stays as written, and says so
    on: false,
    told: /^更改未保存，已写入的部分也未能撤回：/,
    saved: "true",
  },
];

describe("the MCP switch, which writes the views list and MCP_ENABLED", () => {
  it.each(PAIRS.map((entry) => [entry.name, entry] as const))("when %s: writes both or neither, and says which", async (_name, entry) => {
    failing = entry.fails;
    await startAtW1();
    await go("#/config/tools");
    await screen.findByText("MCP 服务");
    expect(switchIn("MCP 服务")).toBeChecked();
    const before = backend.sent.length;
    fireEvent.click(switchIn("MCP 服务"));
    await toasted(entry.told);
    await answersThrough();

    const posted = backend.sent.slice(before).filter((request) => request.method === "POST");
    expect(posted.filter((request) => request.url === `${A}${VIEWS}`).map((request) => JSON.parse(request.body).views)).toEqual(entry.views);
    expect(posted.filter((request) => request.url === `${A}${ENV}`).map((request) => JSON.parse(request.body).entries.MCP_ENABLED)).toEqual(entry.mcp);
    expect(switchIn("MCP 服务")).toHaveAttribute("aria-checked", String(entry.on));

    failing = () => false;
    fireEvent.click(content().getByRole("button", { name: "保存配置" }));
    await waitFor(() => expect(backend.sent.slice(before).filter((request) => request.method === "POST" && request.url === `${A}${ENV}`)).toHaveLength(entry.mcp.length + 1));
    const saved = backend.sent.filter((request) => request.method === "POST" && request.url === `${A}${ENV}`).at(-1)!;
    expect(JSON.parse(saved.body).entries.MCP_ENABLED).toBe(entry.saved);
  });
});

describe("the platform step before any workspace exists", () => {
  it("offers the store switch and the address's Save off, and neither writes", async () => {
    workspaces = [];
    current = null;
    defaultPort = "alpha";
    shell = installFakeShell(command);
    await renderFreshApp();
    await waitFor(() => expect(screen.getByTestId("service-chip")).toHaveTextContent("运行中"));
    await go("#/config/advanced");
    const store = await waitFor(() => switchIn("Agent / 技能商店"));
    fireEvent.click(screen.getByText("Agent / 技能商店"));
    const save = within(store.closest<HTMLElement>(".card")!).getByRole("button", { name: "保存" });
    const before = backend.sent.length;

    fireEvent.click(store);
    fireEvent.click(save);
    await answersThrough();
    expect(backend.sent.slice(before).filter((request) => request.method === "POST" && !request.url.includes("/api/logs"))).toEqual([]);
    expect(store).not.toBeChecked();
    expect(sidebar().queryByRole("button", { name: /市场/ })).toBeNull();
    expect(store).toBeDisabled();
    expect(save).toBeDisabled();
  });
});

describe("a status refresh still out at a switch", () => {
  it("runs again at the workspace the page went to, which then shows its own endpoints", async () => {
    await startAtW1();
    await go("#/status");
    await screen.findByText("alpha-model");
    held.add(`GET ${A}/api/config/endpoints`);
    fireEvent.click(banner().getByRole("button", { name: "刷新" }));
    await waitFor(() => expect(sent("GET", "w1", "/api/config/endpoints").length).toBeGreaterThan(1));

    await switchToW2();
    expect(await screen.findByText("beta-model")).toBeInTheDocument();
    expect(screen.queryByText("alpha-model")).toBeNull();
  });
});

describe.each(SCENES)("a configuration save whose request fails after a switch ($scene)", (each) => {
  beforeEach(() => void (scene = each.scene));
  it("is reported, and stands in nothing: no workspace file is written and the next workspace's step keeps its own .env", async () => {
    await startAtW1();
    await go("#/config/agent");
    held.add(`POST ${A}/api/config/env`);
    fireEvent.click(await content().findByRole("button", { name: "保存配置" }));
    await waitFor(() => expect(sent("POST", "w1", "/api/config/env")).toHaveLength(1));

    await switchToW2();
    await backend.answer(`POST ${A}/api/config/env`, undefined);
    // told what was not done in the user's words, never in the transport's
    await toasted("配置未保存：无法连接到服务，请确认服务正在运行后重试。");
    fireEvent.click(await screen.findByText("认知核心"));
    expect(await screen.findByDisplayValue("beta-agent")).toBeInTheDocument();
    expect(shell.posted.filter((message) => message.cmd === "workspace_update_env")).toEqual([]);
  });
});

describe("two status refreshes that overlap", () => {
  it("show the newer one's .env, also when the older one's answer comes last", async () => {
    await startAtW1();
    await go("#/status");
    await screen.findByText("alpha-model");
    held.add(`GET ${A}/api/config/env`);
    fireEvent.click(banner().getByRole("button", { name: "刷新" }));
    await waitFor(() => expect(backend.sent.filter((request) => request.url === `${A}/api/config/env`)).toHaveLength(2));
    held.clear();
    // the newer refresh, asked from the sidebar, reads the .env as it is now
    fireEvent.click(sidebar().getByRole("button", { name: /状态/ }));
    await waitFor(() => expect(backend.sent.filter((request) => request.url === `${A}/api/config/env`)).toHaveLength(3));
    await answersThrough();

    await backend.answer(`GET ${A}/api/config/env`, { env: { TELEGRAM_ENABLED: "true", TELEGRAM_BOT_TOKEN: "old" } });
    await answersThrough();
    expect(screen.getByTestId("im-telegram")).toHaveTextContent("未启用");
  });
});

describe.each(SCENES)("a setting switched while it is still being read ($scene)", (each) => {
  beforeEach(() => void (scene = each.scene));
  it.each([
    {
      name: "a view's switch",
      setting: "/api/config/disabled-views",
      flip: async () => {
        await go("#/token-stats");
        fireEvent.click(content().getByRole("switch", { name: /Token/ }));
      },
    },
    { name: "the multi-agent switch", setting: "/api/config/agent-mode", flip: async () => void fireEvent.click(sidebar().getByRole("switch")) },
  ])("$name, when the page goes to another workspace before the read answers, writes nothing and says why", async ({ setting, flip }) => {
    held.add(`GET ${A}${setting}`);
    await startAtW1(true, setting);
    await flip();
    await switchToW2();
    await toasted("更改未执行：写入前页面已切换到其他服务或工作区。");
    await answersThrough();
    expect(backend.sent.filter((request) => request.method === "POST" && request.url.endsWith(setting))).toEqual([]);
  });
});
