// Every read that a later one can overtake shows the later one's answer, whichever lands first:
// two organisations opened quickly, the .env read behind the configuration steps and the endpoint
// lists across a workspace switch, the refresh at start-up against a switch's refresh, the
// shell's settings and the status refresh across a server switch. A read dropped at a switch
// (or when its view is left) aborts its request and asks nothing in its place: the workspace's
// file stands in for a failed read of the local backend, never for a dropped one. A switch
// flipped while its setting is being read waits for that read. A change the user made while a
// read of what it changes is out (a skill's switch, an instruction sent) is never undone by it.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fireEvent, render, renderHook, screen, within } from "@testing-library/react";
import { createElement } from "react";
import { ENDPOINTS_FILE } from "../api/endpointFile";
import { WEB_PLATFORM_INFO } from "../api/types";
import type { ConfigServiceInputs, ConfigServices } from "../config/useConfigServices";
import { installCommands, removeCommands, type CommandShell } from "../test/commandTable";
import { answersThrough, handAnswered, HOLD, type HandAnswered } from "../test/handAnswered";
import { SETTLED_DESKTOP_ANSWERS } from "../test/fakeShell";
import { runningViewProps } from "../test/viewProps";

vi.mock("../platform", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../platform")>()),
  onWsEvent: () => () => undefined,
}));
vi.mock("./org_editor/OrgCanvas", () => ({ OrgCanvas: () => null }));

const A = "http://a.test:18900";
const B = "http://b.test:18900";
const LOCAL = "http://127.0.0.1:18900";
// a server whose every read is held until the test answers it
const C = "http://c.test:18900";

const org = (id: string, name: string) => ({ id, name, description: "", status: "dormant", nodes: [], edges: [] });

/** The backend's answers; the reads under test are held until the test answers them. */
function route(method: string, url: URL): unknown {
  if (method !== "GET") return { ok: true };
  if (url.origin === C) return HOLD;
  const answers: Record<string, unknown> = {
    "/api/orgs": [
      { id: "o1", name: "first-org", node_count: 0, status: "dormant" },
      { id: "o2", name: "second-org", node_count: 0, status: "dormant" },
    ],
    "/api/orgs/templates": [],
    "/api/orgs/o1": HOLD,
    "/api/orgs/o2": HOLD,
    "/api/mcp/servers": { servers: [] },
    "/api/skills": { skills: [] },
    "/api/agents/profiles": { profiles: [] },
    "/api/health": { status: "ok", version: "1.0.0" },
    "/api/config/env": { env: {} },
    "/api/config/endpoints": HOLD,
    "/api/config/endpoint-status": { endpoints: [] },
    "/api/config/agent-mode": { multi_agent_enabled: true },
    "/api/config/disabled-views": HOLD,
    "/api/im/channels": { channels: [] },
  };
  return url.pathname in answers ? answers[url.pathname] : url.pathname.endsWith("/events") ? [] : {};
}

let backend: HandAnswered;
let commands: CommandShell;
let currentAsks = 0;
beforeEach(async () => {
  backend = handAnswered(route);
  currentAsks = 0;
  commands = installCommands({
    get_platform_info: () => SETTLED_DESKTOP_ANSWERS.get_platform_info,
    list_workspaces: () => [
      { id: "w1", name: "One", path: "/w1", isCurrent: false },
      { id: "w2", name: "Two", path: "/w2", isCurrent: true },
    ],
    get_current_workspace_id: () => backend.command(`current workspace #${++currentAsks}`, HOLD),
    set_current_workspace: () => null,
    autostart_is_enabled: () => false,
    get_auto_update: () => false,
    // each workspace's backend listens on its own port; its other files are read when the test says
    workspace_read_file: ({ workspaceId, relativePath }) =>
      relativePath === ".env" && currentAsks > 0
        ? `API_PORT=1900${String(workspaceId).slice(1)}\n`
        : backend.command(`read ${String(workspaceId)} ${String(relativePath)}`, HOLD),
  });
  // the shell's side of a command call loads on the first one: loaded here, a call goes out at once
  await import("../platform/shell/core");
});
afterEach(() => {
  removeCommands();
  vi.unstubAllGlobals();
});

const configAt = (workspace: string, base = LOCAL): ConfigServiceInputs => ({
  shouldUseHttpApi: false,
  httpApiBase: base,
  dataMode: "local",
  currentWorkspaceId: workspace,
  apiBaseUrl: base,
  venvDir: "",
  workspaces: [],
  setBackendVersion: () => undefined,
  refreshStatus: async () => undefined,
  waitForServiceDown: async () => true,
});

const httpConfigAt = (base: string): ConfigServiceInputs => ({ ...configAt("w1", base), shouldUseHttpApi: true, dataMode: "remote" });
/** The local backend while it runs: a failed read of it is stood in for by the workspace's own file. */
const localHttpConfigAt = (base: string): ConfigServiceInputs => ({ ...configAt("w1", base), shouldUseHttpApi: true });
const settingsAt = (base: string) => ({
  shouldUseHttpApi: true,
  httpApiBase: base,
  currentWorkspaceId: null,
  serviceRunning: true,
  dataMode: "remote",
  apiBaseUrl: base,
});
const statusAt = (base: string) => ({
  dataMode: "remote" as const,
  httpApiBase: base,
  portStoryAt: () => Promise.reject(new Error("a remote backend has no port story")),
  currentWorkspaceId: null,
  platformInfo: WEB_PLATFORM_INFO,
  serviceRunning: true,
  venvDir: "",
  setServiceStatus: () => undefined,
  setServiceRunning: () => undefined,
  setBackendVersion: () => undefined,
});

interface OrderCase {
  name: string;
  /** Starts the first read and the later one that overtakes it (both held); returns what is shown. */
  start: () => Promise<() => unknown>;
  first: [key: string, answer: unknown];
  second: [key: string, answer: unknown];
  /** What the second answer shows. */
  shows: unknown;
}

const CASES: OrderCase[] = [
  {
    name: "two organisations opened quickly",
    start: async () => {
      const { default: OrgEditorView } = await import("./org_editor/OrgEditorView");
      render(createElement(OrgEditorView, runningViewProps(A, { platformInfo: WEB_PLATFORM_INFO, workspaces: [] })));
      fireEvent.click(await screen.findByText("first-org"));
      fireEvent.click(screen.getByText("second-org"));
      await answersThrough();
      return () => (screen.queryByLabelText("组织名称") as HTMLInputElement | null)?.value;
    },
    first: [`GET ${A}/api/orgs/o1`, org("o1", "first-org opened")],
    second: [`GET ${A}/api/orgs/o2`, org("o2", "second-org opened")],
    shows: "second-org opened",
  },
  {
    name: "the .env read behind the configuration steps, across a workspace switch",
    start: async () => {
      const { useConfigServices } = await import("../config/useConfigServices");
      const { envEditorRead } = await import("../config/useEnvManager");
      const hook = renderHook(useConfigServices, { initialProps: configAt("w1") });
      void hook.result.current.env.ensureEnvLoaded("w1").catch(() => undefined);
      hook.rerender(configAt("w2"));
      void hook.result.current.env.ensureEnvLoaded("w2").catch(() => undefined);
      await answersThrough();
      return () => {
        const read = envEditorRead(hook.result.current.env, "w2");
        return read.data ? `draft ${read.data.AGENT_NAME}` : "loading";
      };
    },
    first: ["read w1 .env", "AGENT_NAME=first\n"],
    second: ["read w2 .env", "AGENT_NAME=second\n"],
    shows: "draft second",
  },
  {
    name: "the endpoint lists, across a workspace switch",
    start: async () => {
      const { useConfigServices } = await import("../config/useConfigServices");
      const hook = renderHook(useConfigServices, { initialProps: configAt("w1") });
      void hook.result.current.endpoints.loadSavedEndpoints();
      hook.rerender(configAt("w2"));
      void hook.result.current.endpoints.loadSavedEndpoints();
      await answersThrough();
      return () => hook.result.current.endpoints.savedEndpoints.map((entry) => entry.name);
    },
    first: [`read w1 ${ENDPOINTS_FILE}`, JSON.stringify({ endpoints: [{ name: "first-endpoint" }] })],
    second: [`read w2 ${ENDPOINTS_FILE}`, JSON.stringify({ endpoints: [{ name: "second-endpoint" }] })],
    shows: ["second-endpoint"],
  },
  {
    name: "the refresh at start-up, against a workspace switch",
    start: async () => {
      const { useWorkspaces } = await import("../app/useWorkspaces");
      const hook = renderHook(useWorkspaces);
      void hook.result.current.refreshAll().catch(() => undefined);
      void hook.result.current.switchWorkspace("w2", false).catch(() => undefined);
      await answersThrough();
      return () => `${hook.result.current.currentWorkspaceId} at ${hook.result.current.localBackend}`;
    },
    first: ["current workspace #1", "w1"],
    second: ["current workspace #2", "w2"],
    shows: "w2 at http://127.0.0.1:19002",
  },
  {
    name: "the shell's disabled views, across a server switch",
    start: async () => {
      const { useBackendSettings } = await import("../app/useBackendSettings");
      const hook = renderHook(useBackendSettings, { initialProps: settingsAt(A) });
      await answersThrough();
      hook.rerender(settingsAt(B));
      await answersThrough();
      return () => hook.result.current.disabledViews;
    },
    first: [`GET ${A}/api/config/disabled-views`, { disabled_views: ["first-view"] }],
    second: [`GET ${B}/api/config/disabled-views`, { disabled_views: ["second-view"] }],
    shows: ["second-view"],
  },
  {
    name: "the status refresh, across a server switch",
    start: async () => {
      const { useStatusRefresh } = await import("../app/useStatusRefresh");
      const hook = renderHook(useStatusRefresh, { initialProps: statusAt(A) });
      void hook.result.current.refreshStatus(true);
      await answersThrough();
      hook.rerender(statusAt(B));
      // the Refresh at the new server
      void hook.result.current.refreshStatus(true);
      await answersThrough();
      return () => hook.result.current.panel.endpointSummary.map((entry) => entry.name);
    },
    first: [`GET ${A}/api/config/endpoints`, { endpoints: [{ name: "first-endpoint" }] }],
    second: [`GET ${B}/api/config/endpoints`, { endpoints: [{ name: "second-endpoint" }] }],
    shows: ["second-endpoint"],
  },
];

describe("an overtaken read", () => {
  it.each(CASES.map((entry) => [entry.name, entry] as const))("of %s never shows once the later one answered", async (_name, entry) => {
    const shown = await entry.start();
    await backend.answer(...entry.second);
    expect(shown()).toEqual(entry.shows);
    await backend.answer(...entry.first);
    expect(shown()).toEqual(entry.shows);
  });
});

interface EditCase {
  name: string;
  /** Shows the view at C with a read of what it edits out (held), and makes the user's change; returns what is shown. */
  start: () => Promise<() => unknown>;
  /** The read asked before the change, and what the backend held then. */
  late: [key: string, answer: unknown];
  /** What the change shows. */
  shows: unknown;
}

const SKILL = { skill_id: "alpha", name: "alpha", path: "/s/alpha/SKILL.md" };

const EDIT_CASES: EditCase[] = [
  {
    name: "a skill's switch, flipped while a Refresh reads the list",
    start: async () => {
      const { default: SkillsView } = await import("./skills/SkillsView");
      render(createElement(SkillsView, runningViewProps(C, { dataMode: "remote" })));
      await answersThrough();
      await backend.answer(`GET ${C}/api/skills`, { skills: [SKILL] });
      const shown = () => (within(screen.getByTestId("skill-card-alpha")).getByRole("switch") as HTMLInputElement).checked;
      fireEvent.click(screen.getByRole("button", { name: "topbar.refresh" }));
      await answersThrough();
      fireEvent.click(within(screen.getByTestId("skill-card-alpha")).getByRole("switch"));
      return shown;
    },
    late: [`GET ${C}/api/skills`, { skills: [SKILL] }],
    shows: false,
  },
  {
    name: "an instruction sent in the organisation console while its history is read",
    start: async () => {
      const { OrgCommandConsole } = await import("./org_editor/OrgCommandConsole");
      render(createElement(OrgCommandConsole, { apiBaseUrl: C, orgId: "o1", orgName: "first-org" }));
      const field = await screen.findByPlaceholderText(/输入/);
      fireEvent.change(field, { target: { value: "写周报" } });
      fireEvent.keyDown(field, { key: "Enter" });
      await answersThrough();
      return () => screen.queryByText("写周报") !== null;
    },
    late: [`GET ${C}/api/sessions/org_o1/history`, { messages: [] }],
    shows: true,
  },
];

describe("a change the user made while a read of what it changes is out", () => {
  it.each(EDIT_CASES.map((entry) => [entry.name, entry] as const))("%s stays when that read answers late", async (_name, entry) => {
    const shown = await entry.start();
    expect(shown()).toEqual(entry.shows);
    await backend.answer(...entry.late);
    expect(shown()).toEqual(entry.shows);
  });
});

interface AbortCase {
  name: string;
  /** Starts a read at C (or opens an organisation) and leaves it: another server, or the view unmounted. */
  leave: () => Promise<void>;
  /** The request that must be aborted. */
  key: string;
}

/** Starts a read of the shell's configuration services at C, then switches to B. */
const configReadLeft =
  (read: (services: ConfigServices) => Promise<unknown> | void, at = httpConfigAt) =>
  async () => {
    const { useConfigServices } = await import("../config/useConfigServices");
    const { EnvReadDropped } = await import("../config/useEnvManager");
    const hook = renderHook(useConfigServices, { initialProps: at(C) });
    const pending = read(hook.result.current);
    let outcome: unknown = pending ? "still out" : "dropped";
    // a read left behind fails as dropped at once, never as an answer of the place it left, and
    // asks nothing else in its place
    void pending?.then(
      () => (outcome = "answered"),
      (error: unknown) => (outcome = error instanceof EnvReadDropped ? "dropped" : error),
    );
    await answersThrough();
    hook.rerender(at(B));
    await answersThrough();
    expect(outcome).toBe("dropped");
  };

const ABORT_CASES: AbortCase[] = [
  {
    name: "the .env read",
    leave: configReadLeft((services) => services.env.ensureEnvLoaded("w1")),
    key: `GET ${C}/api/config/env`,
  },
  {
    name: "the .env read of the local backend, for which the workspace's file stands in only when it failed",
    leave: configReadLeft((services) => services.env.ensureEnvLoaded("w1"), localHttpConfigAt),
    key: `GET ${C}/api/config/env`,
  },
  {
    name: "the endpoint lists",
    leave: configReadLeft((services) => void services.endpoints.loadSavedEndpoints()),
    key: `GET ${C}/api/config/endpoints`,
  },
  {
    name: "the endpoint lists of the local backend, for which the workspace's file stands in only when they failed",
    leave: configReadLeft((services) => void services.endpoints.loadSavedEndpoints(), localHttpConfigAt),
    key: `GET ${C}/api/config/endpoints`,
  },
  {
    name: "the shell's settings",
    leave: async () => {
      const { useBackendSettings } = await import("../app/useBackendSettings");
      const hook = renderHook(useBackendSettings, { initialProps: settingsAt(C) });
      await answersThrough();
      hook.rerender(settingsAt(B));
    },
    key: `GET ${C}/api/config/agent-mode`,
  },
  {
    name: "the status refresh",
    leave: async () => {
      const { useStatusRefresh } = await import("../app/useStatusRefresh");
      const hook = renderHook(useStatusRefresh, { initialProps: statusAt(C) });
      void hook.result.current.refreshStatus(true);
      await answersThrough();
      hook.rerender(statusAt(B));
    },
    key: `GET ${C}/api/health`,
  },
  {
    name: "an organisation being opened, when the editor is left",
    leave: async () => {
      const { default: OrgEditorView } = await import("./org_editor/OrgEditorView");
      const page = render(createElement(OrgEditorView, runningViewProps(A, { platformInfo: WEB_PLATFORM_INFO, workspaces: [] })));
      fireEvent.click(await screen.findByText("first-org"));
      await answersThrough();
      page.unmount();
    },
    key: `GET ${A}/api/orgs/o1`,
  },
];

describe("a dropped read", () => {
  it.each(ABORT_CASES.map((entry) => [entry.name, entry] as const))("of %s aborts its request and asks nothing in its place", async (_name, entry) => {
    await entry.leave();
    await answersThrough();
    expect(backend.aborted).toContain(entry.key);
    expect(commands.calls("workspace_read_file")).toEqual([]);
  });
});

describe("a view's switch flipped while the shell's settings are read", () => {
  it("waits for that read and writes over what it gave, asking nothing twice", async () => {
    const { useBackendSettings } = await import("../app/useBackendSettings");
    const hook = renderHook(useBackendSettings, { initialProps: settingsAt(A) });
    await answersThrough();
    hook.result.current.toggleViewDisabled("memory");
    await answersThrough();
    await backend.answer(`GET ${A}/api/config/disabled-views`, { disabled_views: ["skills"] });
    const asked = (method: string) =>
      backend.sent.filter((request) => request.method === method && request.url === `${A}/api/config/disabled-views`);
    expect(asked("GET")).toHaveLength(1);
    expect(asked("POST").map((request) => JSON.parse(request.body))).toEqual([{ views: ["skills", "memory"] }]);
  });
});
