// A workspace made current while the backend runs: a switch restarts nothing, so the backend of
// the workspace left runs on. The top bar, the status view and the lists tell one story: on the
// new workspace's port answers the old workspace's backend (both on one port), or nothing (a port
// of its own, while the old one runs on its port). What answers is never taken for the new
// workspace's: its lists come from its own files, and nothing of it goes to the other backend. A
// restart makes the backend the new workspace's.
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { toast } from "sonner";
import { installFakeShell, QUIET_DESKTOP_ANSWERS, type FakeShell } from "./test/fakeShell";
import { answersThrough, handAnswered, HOLD, type HandAnswered } from "./test/handAnswered";
import { renderFreshApp } from "./test/renderApp";
import { answerWorkspaceCommand, NOT_A_WORKSPACE_COMMAND, type Workspaces } from "./test/workspaceCommands";

vi.mock("./app/viewRegistry", async (importOriginal) =>
  (await import("./test/eagerViewRegistry")).eagerViewRegistry(importOriginal),
);

const W1_PORT = 18901;

/** The backend that listens on W1_PORT: the workspace it was started for, and its pid. */
let listening: { workspace: string; pid: number } | null = null;
/** Ports of the workspaces, by id. */
let ports: Record<string, number> = {};
const workspaces: Workspaces = { current: "w1", list: [] };
let backend: HandAnswered;
let shell: FakeShell;

/** What the backend started for `workspace` answers. */
function answers(workspace: string): Record<string, unknown> {
  return {
    "/api/config/env": { env: { AGENT_NAME: `${workspace}-agent` } },
    "/api/config/endpoints": { endpoints: [{ name: "main", model: `${workspace}-backend-model`, api_key_env: "K", enabled: true }] },
    "/api/config/endpoint-status": { endpoints: [{ name: "main", key_present: true }] },
    "/api/skills": { skills: [1, 2, 3, 4, 5].map((n) => ({ skill_id: `${workspace}-skill-${n}`, name: `s${n}`, system: true })) },
    "/api/im/channels": { channels: [] },
    "/api/config/agent-mode": { multi_agent_enabled: false },
    "/api/config/disabled-views": { disabled_views: [] },
  };
}

/** Whether a probe of a port where nothing listens, after the first, is held (the status read stays out). */
let holdLaterProbes = false;
let silentProbes = 0;

/** For each request, the workspace the page showed when it was sent. */
let shownAt: string[] = [];

function route(method: string, url: URL): unknown {
  shownAt.push(document.querySelector(".topbar-workspace")?.textContent ?? "");
  if (Number(url.port) !== W1_PORT && url.pathname === "/api/health" && holdLaterProbes && ++silentProbes > 1) return HOLD;
  if (Number(url.port) !== W1_PORT || !listening) return undefined;
  if (url.pathname === "/api/health") return { status: "ok", version: "1.0.0", pid: listening.pid };
  if (method === "POST" && url.pathname === "/api/shutdown") {
    listening = null;
    return { ok: true };
  }
  if (method !== "GET") return { ok: true };
  return answers(listening.workspace)[url.pathname] ?? {};
}

const runs = (workspace: string) => listening?.workspace === workspace && ports[workspace] === W1_PORT;

function command(cmd: string, payload: Record<string, unknown>): unknown {
  const workspace = String(payload.workspaceId ?? "");
  const answer = answerWorkspaceCommand(workspaces, cmd, payload);
  if (answer !== NOT_A_WORKSPACE_COMMAND) return answer;
  switch (cmd) {
    case "workspace_read_file":
      if (payload.relativePath === ".env") return `API_PORT=${ports[workspace] ?? 18900}\nAGENT_NAME=${workspace}-agent\n`;
      return JSON.stringify({ endpoints: [{ name: "main", model: `${workspace}-file-model`, api_key_env: "K" }] });
    case "zelmorvin_list_skills":
      // the bridge lists the workspace's own skills
      return JSON.stringify({ skills: [1, 2, 3].map((n) => ({ skill_id: `${workspace}-bridge-${n}`, name: `b${n}`, system: n === 1 })) });
    case "zelmorvin_service_status":
      return runs(workspace) ? { running: true, pid: listening!.pid, pidFile: `/run/${workspace}.pid` } : { running: false, pid: null, pidFile: "" };
    case "zelmorvin_service_stop":
      if (listening?.workspace === workspace) listening = null;
      return { running: false, pid: null, pidFile: "" };
    case "zelmorvin_service_start":
      listening = { workspace, pid: 9 };
      return { running: true, pid: 9, pidFile: `/run/${workspace}.pid` };
    case "zelmorvin_check_pid_alive":
      return runs(workspace);
    default:
      return QUIET_DESKTOP_ANSWERS[cmd] ?? null;
  }
}

// the app's modules are transformed once, before the first test loads them afresh
beforeAll(() => import("./App"));
beforeEach(() => {
  listening = { workspace: "w1", pid: 7 };
  ports = { w1: W1_PORT };
  workspaces.current = "w1";
  workspaces.list = [{ id: "w1", name: "One" }];
  holdLaterProbes = false;
  silentProbes = 0;
  shownAt = [];
  backend = handAnswered(route);
  vi.spyOn(console, "warn").mockImplementation(() => {});
});
afterEach(() => {
  shell.uninstall();
  vi.unstubAllGlobals();
  window.location.hash = "";
  toast.dismiss();
});

// role queries over the whole page cost a tenth of a second each on a busy machine: they look within a part
const banner = () => within(screen.getByRole("banner"));
const content = () => within(screen.getByTestId("content"));
const chip = () => screen.getByTestId("service-chip");
const statusBadge = () => within(screen.getByTestId("service-row")).getAllByText(/./)[1];
const skillsCard = () => within(screen.getByTestId("skills-card"));

async function startAtW1() {
  shell = installFakeShell(command);
  await renderFreshApp();
  await waitFor(() => expect(chip()).toHaveTextContent("运行中"));
  await screen.findByText("w1-backend-model");
}

/** The user creates workspace "second" in the top bar, while w1's backend runs. */
async function createSecond() {
  fireEvent.click(banner().getByRole("button", { name: /One ▾/ }));
  fireEvent.click(banner().getByRole("menuitem", { name: /新建工作区/ }));
  fireEvent.change(banner().getByPlaceholderText("工作区名称"), { target: { value: "second" } });
  fireEvent.click(banner().getByRole("button", { name: "创建" }));
  await banner().findByRole("button", { name: /second ▾/ });
}

/** Does `step` with the page's timers on a fake clock, moved on until `done` holds (or a minute passed). */
async function onPageClock(step: () => void, done: () => boolean) {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval", "Date"] });
  try {
    step();
    for (let tick = 0; tick < 600 && !done(); tick++) {
      await act(() => vi.advanceTimersByTimeAsync(100));
      await answersThrough();
    }
  } finally {
    vi.useRealTimers();
  }
}

/** The backend requests the page made for workspace "second", other than health probes, as "port path". */
const askedForSecond = () =>
  backend.sent
    .filter((_request, index) => shownAt[index].startsWith("second"))
    .map((request) => new URL(request.url))
    .filter((url) => url.pathname !== "/api/health")
    .map((url) => `${url.port} ${url.pathname}`);

describe.each([
  {
    where: "on the old workspace's port",
    port: W1_PORT,
    chip: "运行中：工作区「One」",
    told: "端口 18901 上运行的是工作区「One」的后端，当前工作区的数据不会经它读写。重启服务，使它为当前工作区运行。",
  },
  {
    where: "on a port of its own",
    port: 18902,
    chip: "未运行",
    told: "工作区「One」的后端仍在运行（端口 18901）",
  },
])("a workspace made current while another one's backend runs, $where", ({ port, chip: chipText, told }) => {
  beforeEach(() => {
    ports.second = port;
  });

  it("is told the same by the top bar and the status view, with its own lists beside it", async () => {
    await startAtW1();
    await createSecond();

    await waitFor(() => expect(chip()).toHaveTextContent(chipText));
    expect(statusBadge()).toHaveTextContent(chipText);
    expect(await content().findByText(told)).toBeInTheDocument();
    // one offer in the top bar and the status view: what runs on the port is not this workspace's
    const [offered, other] = port === W1_PORT ? ["重启", "启动服务"] : ["启动服务", "重启"];
    for (const place of [screen.getByRole("banner"), screen.getByTestId("service-row")]) {
      expect(within(place).getByRole("button", { name: offered })).toBeInTheDocument();
      expect(within(place).queryByRole("button", { name: other })).toBeNull();
    }
    // and no version of a backend of its own
    expect(within(screen.getByTestId("sidebar")).queryByText(/^Backend/)).toBeNull();
    // the new workspace's own endpoints and skills, read from its files and its bridge
    expect(await content().findByText("second-file-model")).toBeInTheDocument();
    await waitFor(() => expect(skillsCard().getByText("3")).toBeInTheDocument());
    expect(screen.queryByText("w1-backend-model")).toBeNull();
    // nothing of the new workspace was asked of (or sent to) the old one's backend
    expect(askedForSecond()).toEqual([]);
  });

  it("lists its own skills in the tools step, asking nothing of the other backend", async () => {
    await startAtW1();
    await createSecond();
    await waitFor(() => expect(chip()).toHaveTextContent(chipText));
    act(() => {
      window.location.hash = "#/config/tools";
      window.dispatchEvent(new HashChangeEvent("hashchange"));
    });
    await screen.findByTestId("tools-step");
    // no read of them fails (a toast repeated holds too)
    expect(await screen.findAllByText("已刷新 skills 列表")).not.toHaveLength(0);
    expect(screen.queryByText("无法读取 skills 列表")).toBeNull();
    expect(askedForSecond()).toEqual([]);
  });
});

describe("another workspace's backend left running", () => {
  it("on a port of its own: the new workspace's silent port says it stopped at once, before the status is read again", async () => {
    ports.second = 18902;
    await startAtW1();
    holdLaterProbes = true;
    await createSecond();
    await waitFor(() => expect(chip()).toHaveTextContent("未运行"));
    // the status read of the new port is still out, and nothing else was asked of it
    expect(askedForSecond()).toEqual([]);
  });

  it("on a port of its own is stopped from the status view, which then no longer names it", async () => {
    ports.second = 18902;
    await startAtW1();
    await createSecond();
    const notice = await screen.findByTestId("running-elsewhere");
    expect(notice).toHaveTextContent("工作区「One」的后端仍在运行（端口 18901）");

    fireEvent.click(within(notice).getByRole("button", { name: "停止" }));
    await waitFor(() => expect(screen.queryByTestId("running-elsewhere")).toBeNull());
    expect(shell.posted.filter((message) => message.cmd === "zelmorvin_service_stop").map((message) => message.payload)).toEqual([{ workspaceId: "w1" }]);
    expect(chip()).toHaveTextContent("未运行");
  });

  it("on this workspace's port gives way to this workspace's own after a restart, and the whole page says so", async () => {
    ports.second = W1_PORT;
    await startAtW1();
    await createSecond();
    const card = await screen.findByTestId("served-by");

    // the stop waits a moment for the old backend to go before the start: the page's own pauses
    await onPageClock(() => fireEvent.click(within(card).getByRole("button", { name: "重启" })), () => /^运行中$/.test(chip().textContent ?? ""));
    expect(chip()).toHaveTextContent(/^运行中$/);
    expect(statusBadge()).toHaveTextContent(/^运行中$/);
    expect(screen.queryByTestId("served-by")).toBeNull();
    expect(await content().findByText("second-backend-model")).toBeInTheDocument();
    expect(shell.posted.filter((message) => message.cmd === "zelmorvin_service_start").map((message) => message.payload.workspaceId)).toEqual(["second"]);
  });
});
