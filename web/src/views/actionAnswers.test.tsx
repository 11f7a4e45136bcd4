// An action the user takes says in the user's language that it failed when its request never
// reaches the service (a refused connection, a dropped network) and, when its answer is read (a
// new organisation, a new task, an added server, an imported agent), when the answer is not what
// it should be; it never shows the technical detail or the transport's own English (both are in
// the log).
import { beforeEach, describe, expect, it, vi } from "vitest";
import { fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { http, HttpResponse } from "msw";
import type { ReactElement } from "react";
import { initI18n } from "../i18n";
import { BotManager } from "../im/bots/BotManager";
import { toastError } from "../platform";
import { serveDuringTests } from "../test/serveDuringTests";
import { runningViewProps } from "../test/viewProps";
import AgentManagerView from "./agent_manager/AgentManagerView";
import McpView from "./mcp/McpView";
import MemoryView from "./memory/MemoryView";
import { NodeOverviewTab } from "./org_editor/NodeOverviewTab";
import { OrgCommandConsole } from "./org_editor/OrgCommandConsole";
import OrgEditorView from "./org_editor/OrgEditorView";
import { orgApi } from "./org_editor/orgApi";
import { newNode } from "./org_editor/orgModel";
import SchedulerView from "./scheduler/SchedulerView";

vi.mock("../platform", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../platform")>()),
  toastError: vi.fn(),
  toastSuccess: vi.fn(),
  toastInfo: vi.fn(),
  onWsEvent: () => () => undefined,
}));

const BASE = "http://127.0.0.1:18900";
// a confirmation is answered yes at once
const props = runningViewProps(BASE, { askConfirm: (_message: string, confirmed: () => void) => confirmed() });
type User = ReturnType<typeof userEvent.setup>;

interface ActionCase {
  name: string;
  render: () => ReactElement;
  /** The action's request, by method and path. */
  action: string;
  /** Answers of the view's reads (anything else answers an empty object). */
  reads: Record<string, unknown>;
  /** What a user does to take the action (`t` gives the labels in the page's language). */
  act: (user: User, t: (key: string) => string) => Promise<void>;
  /** Whether the action reads its answer (else any answer that came is a success). */
  readsAnswer: boolean;
}

const TASK = { id: "t1", name: "Standup", task_type: "reminder", trigger_type: "cron", trigger_config: { cron: "30 8 * * 1" }, status: "scheduled", enabled: true, deletable: true, reminder_message: "daily standup" };
const SCHEDULER_READS = { "/api/scheduler/tasks": { tasks: [TASK] }, "/api/scheduler/channels": { channels: [] } };
const PROFILE = { id: "coder", name: "Coder", description: "", icon: "🤖", color: "", skills: [], type: "custom", category: "" };

const ACTIONS: ActionCase[] = [
  {
    name: "a new blank organisation",
    render: () => <OrgEditorView {...props} />,
    action: "POST /api/orgs",
    reads: { "/api/orgs": [], "/api/orgs/templates": [] },
    act: async (user) => user.click(await screen.findByText("新建空白组织")),
    readsAnswer: true,
  },
  {
    name: "a new scheduled task",
    render: () => <SchedulerView {...props} />,
    action: "POST /api/scheduler/tasks",
    reads: { "/api/scheduler/tasks": { tasks: [] }, "/api/scheduler/channels": { channels: [] } },
    act: async (user, t) => {
      const add = await screen.findByRole("button", { name: t("scheduler.addTask") });
      await waitFor(() => expect(add).toBeEnabled());
      await user.click(add);
      await user.type(screen.getByLabelText(t("scheduler.name")), "Digest");
      await user.selectOptions(screen.getByLabelText(t("scheduler.taskType")), "task");
      await user.selectOptions(screen.getByLabelText(t("scheduler.triggerType")), "daily");
      await user.type(screen.getByLabelText(t("scheduler.prompt")), "Sum up the day");
      const [submit] = screen.getAllByRole("button", { name: t("scheduler.addTask") }).filter((button) => button.getAttribute("type") === "submit");
      await user.click(submit);
    },
    readsAnswer: true,
  },
  {
    name: "an added MCP server",
    render: () => <McpView {...props} />,
    action: "POST /api/mcp/servers/add",
    reads: { "/api/mcp/servers": { servers: [] } },
    act: async (user, t) => {
      const add = await screen.findByRole("button", { name: t("mcp.addServer") });
      await waitFor(() => expect(add).toBeEnabled());
      await user.click(add);
      await user.type(screen.getByPlaceholderText(t("mcp.serverNamePlaceholder")), "files");
      await user.type(screen.getByPlaceholderText(t("mcp.commandPlaceholder")), "npx");
      await user.click(screen.getByRole("button", { name: t("mcp.add") }));
    },
    readsAnswer: true,
  },
  {
    name: "an imported agent",
    render: () => <AgentManagerView {...props} />,
    action: "POST /api/agents/package/import",
    reads: { "/api/agents/profiles": { profiles: [] }, "/api/agents/categories": { categories: [] } },
    act: async () => {
      const input = await screen.findByTestId("agent-import-input");
      fireEvent.change(input, { target: { files: [new File(["{}"], "coder.json", { type: "application/json" })] } });
    },
    readsAnswer: true,
  },
  {
    name: "a task run now",
    render: () => <SchedulerView {...props} />,
    action: "POST /api/scheduler/tasks/t1/trigger",
    reads: SCHEDULER_READS,
    act: async (user, t) => user.click(await screen.findByTitle(t("scheduler.trigger"))),
    readsAnswer: true,
  },
  {
    name: "a task deleted",
    render: () => <SchedulerView {...props} />,
    action: "DELETE /api/scheduler/tasks/t1",
    reads: SCHEDULER_READS,
    act: async (user, t) => user.click(await screen.findByTitle(t("scheduler.delete"))),
    readsAnswer: true,
  },
  {
    name: "an MCP server connected",
    render: () => <McpView {...props} />,
    action: "POST /api/mcp/connect",
    reads: { "/api/mcp/servers": { servers: [{ name: "files", transport: "stdio", command: "npx", source: "workspace", removable: true, connected: false }] } },
    act: async (user, t) => user.click(await screen.findByRole("button", { name: t("mcp.connect") })),
    readsAnswer: true,
  },
  {
    name: "memories deleted",
    render: () => <MemoryView {...props} />,
    action: "POST /api/memories/batch-delete",
    reads: { "/api/memories": { memories: [{ id: "m1", type: "fact", content: "likes tea", importance_score: 0.9, created_at: "" }] }, "/api/memories/review/status": { status: "idle" } },
    act: async (user) => {
      await screen.findByTestId("memory-m1");
      await user.click(screen.getByLabelText("全选"));
      await user.click(screen.getByRole("button", { name: /删除 1 条/ }));
      await user.click(within(screen.getByRole("dialog")).getByRole("button", { name: "确认" }));
    },
    readsAnswer: false,
  },
  {
    name: "an agent deleted",
    render: () => <AgentManagerView {...props} />,
    action: "DELETE /api/agents/profiles/coder",
    reads: { "/api/agents/profiles": { profiles: [PROFILE] }, "/api/agents/categories": { categories: [] }, "/api/skills": { skills: [] }, "/api/models": { models: [] } },
    act: async (user, t) => {
      await user.click(await screen.findByRole("button", { name: t("agentManager.delete") }));
      const dialog = await screen.findByRole("alertdialog");
      await user.click(within(dialog).getByRole("button", { name: t("agentManager.delete") }));
    },
    readsAnswer: false,
  },
  {
    name: "a bot deleted",
    render: () => <BotManager apiBase={BASE} multiAgentEnabled venvDir="" apiBaseUrl={BASE} onRequestRestart={() => undefined} />,
    action: "DELETE /api/agents/bots/office",
    reads: { "/api/agents/bots": { bots: [{ id: "office", type: "wework", name: "Office", agent_profile_id: "default", enabled: true, credentials: {} }] }, "/api/agents/profiles": { profiles: [] } },
    act: async (user, t) => {
      await user.click(await within(await screen.findByTestId("bot-office")).findByRole("button", { name: t("common.delete") }));
      await user.click(within(screen.getByRole("dialog")).getByRole("button", { name: t("common.delete") }));
    },
    readsAnswer: false,
  },
  {
    name: "a command sent from the organisation console",
    render: () => <OrgCommandConsole apiBaseUrl={BASE} orgId="o1" orgName="Team" />,
    action: "POST /api/orgs/o1/command",
    reads: {},
    act: async (user) => {
      await user.type(screen.getByRole("textbox"), "plan the week");
      await user.click(screen.getByRole("button", { name: "发送" }));
    },
    readsAnswer: false,
  },
  {
    name: "a node's avatar uploaded",
    render: () => (
      <NodeOverviewTab
        node={newNode("Lead", "Ops")}
        profiles={{ data: [], failed: false, error: null, loading: false, reload: vi.fn(), setData: vi.fn() }}
        api={orgApi(BASE)}
        onPatch={vi.fn()}
      />
    ),
    action: "POST /api/orgs/avatars/upload",
    reads: {},
    act: async () => {
      fireEvent.change(document.querySelector<HTMLInputElement>('input[type="file"]')!, { target: { files: [new File(["png"], "me.png", { type: "image/png" })] } });
    },
    readsAnswer: false,
  },
];

/** What the action's request gets in place of its answer, and what the user is told then. */
const FAILURES = [
  {
    kind: "no answer at all",
    wrong: () => HttpResponse.error(),
    words: { en: "The service could not be reached. Check that it is running, then retry.", zh: "无法连接到服务，请确认服务正在运行后重试。" },
  },
  ...([
    ["a list", () => HttpResponse.json(["x"])],
    ["an HTML page", () => new HttpResponse("<!doctype html><p>proxy</p>", { headers: { "Content-Type": "text/html" } })],
  ] as const).map(([kind, wrong]) => ({
    kind,
    wrong,
    readOnly: true,
    words: {
      en: "The service's answer could not be read: check whether the change went through before trying again.",
      zh: "服务返回的内容无法识别：请先确认操作是否已生效，再决定是否重试。",
    },
  })),
];

let current: ActionCase;
let answer: () => Response;
let actions = 0;

serveDuringTests(
  http.post("*/api/logs/*", () => new HttpResponse(null, { status: 204 })),
  http.all(`${BASE}/*`, ({ request }) => {
    const path = new URL(request.url).pathname;
    if (`${request.method} ${path}` === current.action) {
      actions += 1;
      return answer();
    }
    return HttpResponse.json((current.reads[path] ?? {}) as never);
  }),
);

beforeEach(() => {
  actions = 0;
  alerts.length = 0;
  vi.spyOn(window, "alert").mockImplementation((text) => void alerts.push(String(text)));
  vi.mocked(toastError).mockClear();
  vi.spyOn(console, "warn").mockImplementation(() => {});
  vi.stubGlobal("WebSocket", class {
    close() {}
    addEventListener() {}
    removeEventListener() {}
  });
});

/** Everything the user was told: the page's text and the error toasts with their descriptions. */
const alerts: string[] = [];
const told = () =>
  [
    document.body.textContent ?? "",
    ...alerts,
    ...vi.mocked(toastError).mock.calls.map(([text, options]) => `${text} ${options?.description ?? ""}`),
  ].join("\n");

const cases = ACTIONS.flatMap((action) =>
  FAILURES.filter((failure) => action.readsAnswer || !("readOnly" in failure)).flatMap((failure) =>
    (["en", "zh"] as const).map((language) => ({ ...action, ...failure, name: action.name, language })),
  ),
);

describe("an action whose request fails or whose answer cannot be read", () => {
  it.each(cases)("$name, answered with $kind ($language): says it failed in the user's words", async (action) => {
    const i18n = initI18n(action.language);
    await i18n.changeLanguage(action.language);
    current = action;
    answer = action.wrong;
    const user = userEvent.setup();
    render(action.render());
    await action.act(user, (key) => i18n.t(key));
    await waitFor(() => expect(actions).toBe(1));
    await waitFor(() => expect(told()).toContain(action.words[action.language]));
    expect(told()).not.toMatch(/Unexpected answer|Invalid input|HTML instead of JSON|Failed to fetch|NetworkError|TypeError/);
  });
});
