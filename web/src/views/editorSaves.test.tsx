// Every editor that saves what it read keeps one rule: while its read has failed (an error
// status or an answer of the wrong shape) it shows the failure with Retry and no editor beside
// it, offers no enabled Save (nor New/Add that writes beside an unread list), and sends nothing
// when its Save is clicked or Ctrl+S is pressed, also after a Retry that failed again; a Retry
// that goes well brings the editor back. An editor whose read went well and whose next read (a
// Retry, a Refresh or a poll) failed keeps what it showed, but saves none of it.
import { beforeEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { http, HttpResponse, type JsonBodyType } from "msw";
import type { ReactElement } from "react";
import { initI18n } from "../i18n";
import { BotManager } from "../im/bots/BotManager";
import { createWorkspaceFileAccess } from "../config/workspaceFileAccess";
import { standInForLayoutAndSocket } from "../test/pageStandIns";
import { serveDuringTests } from "../test/serveDuringTests";
import { runningViewProps } from "../test/viewProps";
import AgentManagerView from "./agent_manager/AgentManagerView";
import IdentityView from "./identity/IdentityView";
import McpView from "./mcp/McpView";
import OrgEditorView from "./org_editor/OrgEditorView";
import PluginsView from "./plugins/PluginsView";
import SchedulerView from "./scheduler/SchedulerView";
import SecurityView from "./security/SecurityView";
import SkillsView from "./skills/SkillsView";
import WizardView, { type WizardViewProps } from "./wizard/WizardView";

vi.mock("../platform", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../platform")>()),
  toastError: vi.fn(),
  toastSuccess: vi.fn(),
  toastLoading: () => "loading",
  toastDismiss: () => undefined,
  onWsEvent: () => () => undefined,
}));

initI18n("en");

const BASE = "http://127.0.0.1:18900";
type User = ReturnType<typeof userEvent.setup>;

interface EditorCase {
  name: string;
  render: () => ReactElement;
  /** The read the editor saves back, by its path. */
  read: string;
  /** Answers of the other reads (anything else answers an empty object). */
  others?: Record<string, JsonBodyType>;
  /** An answer of the wrong shape for the read (else a list where an object is read). */
  wrongShape?: JsonBodyType;
  /** What a user does to reach the editor. */
  open?: (user: User) => Promise<void>;
  /** The buttons that would write; none may be enabled while the read has failed. */
  saves: RegExp;
  /** Shown by the editor once its read went well (and not beside the failure). */
  editor: () => HTMLElement | null;
  /** How the user reads again (else the failure's Retry). */
  retry?: (user: User) => Promise<void>;
}

const props = runningViewProps(BASE, { platformInfo: { os: "web", arch: "", homeDir: "", zelmorvinRootDir: "" } });

const remoteFiles = createWorkspaceFileAccess(() => ({ shouldUseHttpApi: true, httpApiBase: BASE, dataMode: "remote", currentWorkspaceId: null }));
const wizard = (step: string) => <WizardView {...({ ...props, ...remoteFiles, step } as unknown as WizardViewProps)} />;
const tab = (name: string) => async (user: User) => user.click(screen.getByRole("tab", { name }));
const ENV = { env: { AGENT_NAME: "Morvin", MAIL_HOST: "smtp.example" } };

const EDITORS: EditorCase[] = [
  {
    name: "security zones",
    render: () => <SecurityView {...props} />,
    read: "/api/config/security/zones",
    saves: /^Save$/,
    editor: () => screen.queryByTestId("zone-workspace"),
  },
  {
    name: "security commands",
    render: () => <SecurityView {...props} />,
    read: "/api/config/security/commands",
    open: tab("Commands"),
    saves: /^Save$/,
    editor: () => screen.queryByText("CRITICAL patterns (denied)"),
  },
  {
    name: "security sandbox",
    render: () => <SecurityView {...props} />,
    read: "/api/config/security/sandbox",
    open: tab("Sandbox"),
    saves: /^Save$/,
    editor: () => screen.queryByRole("switch"),
  },
  {
    name: "identity file",
    render: () => <IdentityView {...props} />,
    read: "/api/identity/file",
    // a file's answer without its text is no empty file
    wrongShape: { name: "SOUL.md" },
    others: { "/api/identity/files": { files: [{ name: "SOUL.md" }] } },
    open: async (user) => user.click(await screen.findByTestId("identity-file-SOUL.md")),
    // the file is opened again; the list stays as it was read
    retry: async (user) => user.click(screen.getByTestId("identity-file-SOUL.md")),
    saves: /^Save$/,
    editor: () => screen.queryByLabelText("SOUL.md"),
  },
  {
    name: "plug-in settings",
    render: () => <PluginsView {...props} />,
    read: "/api/plugins/weather/config",
    others: {
      "/api/plugins/list": { plugins: [{ id: "weather", name: "Weather", version: "1", has_config_schema: true }], failed: {} },
      "/api/plugins/weather/schema": { schema: { properties: { city: { type: "string" } } } },
    },
    open: async (user) => user.click(within(await screen.findByTestId("plugin-weather")).getByRole("button", { name: "Settings" })),
    saves: /^Save$/,
    editor: () => screen.queryByLabelText("city"),
  },
  {
    name: ".env fields of a configuration step",
    render: () => wizard("agent"),
    read: "/api/config/env",
    saves: /^(Save Config|Apply & Restart)$/,
    editor: () => screen.queryByRole("button", { name: "Save Config" }),
  },
  {
    name: ".env fields of a skill's configuration",
    render: () => <SkillsView {...props} />,
    read: "/api/config/env",
    others: { "/api/skills": { skills: [{ skill_id: "mail", name: "mail", path: "/s/mail/SKILL.md", config: [{ key: "MAIL_HOST", label: "Host" }] }] } },
    open: async (user) => user.click(within(await screen.findByTestId("skill-card-mail")).getByRole("button", { name: "Configure" })),
    saves: /^Save config to \.env$/,
    editor: () => screen.queryByLabelText(/Host/),
  },
  {
    name: "endpoints",
    render: () => wizard("llm"),
    read: "/api/config/endpoints",
    saves: /Add endpoint$/,
    editor: () => screen.queryByTestId("endpoint-row-main"),
    others: { "/api/config/endpoints": { endpoints: [{ name: "main", model: "m", base_url: "https://x.test/v1" }] } },
  },
  {
    name: "scheduler tasks",
    render: () => <SchedulerView {...props} />,
    read: "/api/scheduler/tasks",
    others: { "/api/scheduler/tasks": { tasks: [{ id: "t1", name: "Daily digest", status: "scheduled", enabled: true }] } },
    saves: /^New Task$/,
    editor: () => screen.queryByText("Daily digest"),
  },
  {
    name: "bots",
    render: () => <BotManager apiBase={BASE} multiAgentEnabled venvDir="" apiBaseUrl={BASE} onRequestRestart={() => undefined} />,
    read: "/api/agents/bots",
    others: { "/api/agents/bots": { bots: [{ id: "tg-1", type: "telegram", name: "Ops bot" }] } },
    saves: /^(New Bot|Setup Wizard)$/,
    editor: () => screen.queryByTestId("bot-tg-1"),
  },
  {
    name: "agent profiles",
    render: () => <AgentManagerView {...props} />,
    read: "/api/agents/profiles",
    others: { "/api/agents/profiles": { profiles: [{ id: "coder", name: "Coder" }] } },
    saves: /^New Agent$/,
    editor: () => screen.queryByText("Coder"),
  },
  {
    name: "MCP servers",
    render: () => <McpView {...props} />,
    read: "/api/mcp/servers",
    others: { "/api/mcp/servers": { servers: [{ name: "files", status: "connected" }] } },
    saves: /Add Server$/,
    editor: () => screen.queryByText("files"),
  },
  {
    name: "platform address and store switch",
    render: () => wizard("advanced"),
    read: "/api/config/env",
    saves: /^(Save|On|Off)$/,
    editor: () => screen.queryByText("Agent / Skill Store"),
  },
  {
    name: "organisation list",
    render: () => <OrgEditorView {...props} />,
    read: "/api/orgs",
    others: { "/api/orgs": [{ id: "o1", name: "Alpha", node_count: 0, status: "dormant" }], "/api/orgs/templates": [] },
    saves: /^(从模板创建|新建空白组织|导入组织)$/,
    editor: () => screen.queryByText("Alpha"),
  },
  {
    name: "organisation settings",
    render: () => <OrgEditorView {...props} />,
    read: "/api/orgs/o1",
    others: {
      "/api/orgs": [{ id: "o1", name: "Alpha", node_count: 0, status: "dormant" }],
      "/api/orgs/o1": { id: "o1", name: "Alpha", status: "dormant", nodes: [], edges: [] },
      "/api/orgs/templates": [],
    },
    open: async (user) => user.click(await screen.findByText("Alpha")),
    saves: /^保存$/,
    editor: () => screen.queryByLabelText("组织名称"),
  },
];

type Failure = "500" | "wrong shape";
const FAILURES: Failure[] = ["500", "wrong shape"];

let current: Pick<EditorCase, "read" | "others" | "wrongShape">;
let failing: Failure | null;
let writes: string[] = [];
let reads = 0;

serveDuringTests(
  http.post("*/api/logs/*", () => new HttpResponse(null, { status: 204 })),
  http.all(`${BASE}/*`, ({ request }) => {
    const path = new URL(request.url).pathname;
    if (request.method !== "GET") {
      writes.push(`${request.method} ${path}`);
      return HttpResponse.json({ status: "ok" });
    }
    if (path === current.read) reads += 1;
    if (path === current.read && failing === "500") return HttpResponse.json({ detail: "boom" }, { status: 500 });
    if (path === current.read && failing === "wrong shape") return HttpResponse.json(current.wrongShape ?? ["x"]);
    if (path === "/api/config/env") return HttpResponse.json(ENV);
    return HttpResponse.json(current.others?.[path] ?? defaultAnswer(path));
  }),
);

/** What a read answers when the case does not say: enough for the editor to show. */
function defaultAnswer(path: string): JsonBodyType {
  if (path === "/api/config/security/zones") return { workspace: ["/w/**"], controlled: [], protected: [], forbidden: [] };
  if (path === "/api/config/security/commands") return { custom_critical: [], custom_high: [], excluded_patterns: [], blocked_commands: [] };
  if (path === "/api/config/security/sandbox") return { enabled: true, backend: "auto", sandbox_risk_levels: [], exempt_commands: [] };
  if (path === "/api/identity/file") return { content: "# Soul" };
  if (path === "/api/plugins/weather/config") return { city: "Oslo" };
  // the lists an editor reads beside its own
  if (path === "/api/mcp/servers") return { servers: [] };
  if (path === "/api/skills") return { skills: [] };
  if (path === "/api/agents/profiles") return { profiles: [] };
  return {};
}

/** Lets the answers given so far reach the page: reading a body takes turns of the event loop. */
async function answersThrough() {
  for (let turn = 0; turn < 10; turn++) {
    await act(() => new Promise<void>((resolve) => setImmediate(resolve)));
  }
}

/** Nothing the user can press writes: every Save is off, a click on it and Ctrl+S send nothing. */
async function nothingSaves(user: User, saves: RegExp) {
  for (const button of [...screen.queryAllByRole("button", { name: saves }), ...screen.queryAllByRole("switch", { name: saves })]) {
    expect(button).toBeDisabled();
    fireEvent.click(button);
  }
  await user.keyboard("{Control>}s{/Control}");
  expect(writes).toEqual([]);
}

beforeEach(() => {
  writes = [];
  reads = 0;
  vi.spyOn(console, "warn").mockImplementation(() => {});
  // the organisation's canvas measures itself and its live mode opens a socket: neither is under test
  standInForLayoutAndSocket();
});

const cases = EDITORS.flatMap((editor) => FAILURES.map((failure) => ({ ...editor, failure })));

describe("an editor whose read failed", () => {
  it.each(cases)("$name, $failure: shows the failure alone, offers no Save and sends nothing", async (editor) => {
    current = editor;
    failing = editor.failure;
    const user = userEvent.setup();
    render(editor.render());
    await editor.open?.(user);

    // a view may show the one failure in each place that needs the read
    await screen.findAllByRole("alert");
    await nothingSaves(user, editor.saves);
    expect(editor.editor()).toBeNull();

    const retry = async () => {
      if (editor.retry) await editor.retry(user);
      else await user.click(within(screen.getAllByRole("alert")[0]).getByRole("button", { name: /^Retry/ }));
    };
    // a Retry that fails again leaves it all as it was
    const before = reads;
    await retry();
    await waitFor(() => expect(reads).toBeGreaterThan(before));
    await answersThrough();
    await screen.findAllByRole("alert");
    await nothingSaves(user, editor.saves);
    expect(editor.editor()).toBeNull();

    // Retry reads again, and the editor comes with what was read
    failing = null;
    await retry();
    await waitFor(() => expect(editor.editor()).not.toBeNull());
    expect(writes).toEqual([]);
  });
});

interface RereadCase {
  name: string;
  render: () => ReactElement;
  /** The read whose second answer fails. */
  read: string;
  others: Record<string, JsonBodyType>;
  /** Shown once the first read went well. */
  editor: () => HTMLElement | null;
  /** What a user does with what was read before it is read again (opens a form, changes a switch). */
  prepare?: (user: User) => Promise<void>;
  /** How it is read again: the view's Refresh, or its poll a period later. */
  reread: { refresh: RegExp } | { pollMs: number };
  saves: RegExp;
}

const TASK = { id: "t1", name: "Daily digest", status: "scheduled", enabled: true, task_type: "reminder", trigger_type: "interval", trigger_config: { interval_minutes: 30 } };
const BOT = { id: "tg-1", type: "telegram", name: "Ops bot", enabled: true, credentials: {} };
const SKILL = { skill_id: "mail", name: "mail", path: "/s/mail/SKILL.md", enabled: true };
const bots = () => <BotManager apiBase={BASE} multiAgentEnabled venvDir="" apiBaseUrl={BASE} onRequestRestart={() => undefined} />;
const editTask = async (user: User) => user.click(await screen.findByTitle("Edit Task"));
const editBot = async (user: User) => user.click(within(screen.getByTestId("bot-tg-1")).getByRole("button", { name: "Edit" }));

const SCHEDULER = {
  render: () => <SchedulerView {...props} />,
  read: "/api/scheduler/tasks",
  others: { "/api/scheduler/tasks": { tasks: [TASK] }, "/api/scheduler/channels": { channels: [] } },
  editor: () => screen.queryByText("Daily digest"),
  prepare: editTask,
  saves: /^(New Task|Save)$/,
};
const BOTS = {
  render: bots,
  read: "/api/agents/bots",
  others: { "/api/agents/bots": { bots: [BOT] } },
  editor: () => screen.queryByTestId("bot-tg-1"),
};

const REREADS: RereadCase[] = [
  { name: "scheduler tasks, Refresh", ...SCHEDULER, reread: { refresh: /^Refresh$/ } },
  { name: "scheduler tasks, poll", ...SCHEDULER, reread: { pollMs: 60_000 } },
  { name: "bots, Refresh", ...BOTS, prepare: editBot, reread: { refresh: /^refresh$/ }, saves: /^(New Bot|Setup Wizard|Save Only|Apply & Restart)$/ },
  { name: "bots, poll", ...BOTS, reread: { pollMs: 60_000 }, saves: /^(New Bot|Setup Wizard)$/ },
  {
    name: "skills' switches, Refresh",
    render: () => <SkillsView {...props} />,
    read: "/api/skills",
    others: { "/api/skills": { skills: [SKILL] } },
    editor: () => screen.queryByTestId("skill-card-mail"),
    prepare: async (user) => user.click(within(screen.getByTestId("skill-card-mail")).getByRole("switch")),
    reread: { refresh: /Refresh$/ },
    saves: /^Save$/,
  },
];

describe("an editor whose read went well and whose next read failed", () => {
  it.each(REREADS)("$name: keeps what it showed beside the failure, offers no Save and sends nothing", async (editor) => {
    const polled = "pollMs" in editor.reread;
    if (polled) vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"], shouldAdvanceTime: true });
    try {
      current = { read: editor.read, others: editor.others };
      failing = null;
      const user = userEvent.setup(polled ? { advanceTimers: vi.advanceTimersByTime } : {});
      render(editor.render());
      await waitFor(() => expect(editor.editor()).not.toBeNull());
      await editor.prepare?.(user);

      failing = "500";
      const before = reads;
      const { reread } = editor;
      if ("pollMs" in reread) await act(() => vi.advanceTimersByTimeAsync(reread.pollMs));
      else await user.click(screen.getByRole("button", { name: reread.refresh }));
      await waitFor(() => expect(reads).toBeGreaterThan(before));
      await screen.findAllByRole("alert");
      expect(editor.editor()).not.toBeNull();
      // what the view did to read again (a reload it asks of the service) is not a save
      writes = [];
      await nothingSaves(user, editor.saves);
    } finally {
      vi.useRealTimers();
    }
  });
});
