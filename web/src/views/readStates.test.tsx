// Every view that shows a list or figures tells a failed read from an empty one: whatever way
// its read fails (an error status, an HTML page, a wrong shape, an object without its list, no
// answer at all, none in time) it shows the failure with Retry and never its empty note nor a
// count, and offers nothing that writes beside the list it could not read; Retry reads again; a
// really empty answer shows the empty note and no failure.
import { beforeEach, describe, expect, it, vi } from "vitest";
import { render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { http, HttpResponse, type JsonBodyType } from "msw";
import type { ComponentType } from "react";
import { initI18n } from "../i18n";
import { BotManager } from "../im/bots/BotManager";
import { serveDuringTests } from "../test/serveDuringTests";
import { runningViewProps } from "../test/viewProps";
import type { ViewProps } from "../services/AppServices";
import AgentManagerView from "./agent_manager/AgentManagerView";
import AgentStoreView from "./agent_store/AgentStoreView";
import DashboardView from "./dashboard/DashboardView";
import IdentityView from "./identity/IdentityView";
import ImView from "./im/ImView";
import McpView from "./mcp/McpView";
import MemoryView from "./memory/MemoryView";
import OrgEditorView from "./org_editor/OrgEditorView";
import PluginsView from "./plugins/PluginsView";
import SchedulerView from "./scheduler/SchedulerView";
import SecurityView from "./security/SecurityView";
import SkillStoreView from "./skill_store/SkillStoreView";
import SkillsView from "./skills/SkillsView";
import { NodeLiveCards } from "./org_editor/NodeLiveCards";
import { newNode } from "./org_editor/orgModel";
import TokenStatsView from "./token_stats/TokenStatsView";

vi.mock("../platform", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../platform")>()),
  toastError: vi.fn(),
  toastSuccess: vi.fn(),
  onWsEvent: () => () => undefined,
}));

initI18n("en");

const BASE = "http://127.0.0.1:18900";

interface ViewCase {
  name: string;
  View: ComponentType<ViewProps>;
  /** The read that fails, by its path (or the reads whose paths match). */
  read: string | RegExp;
  /** A really empty answer of that read. */
  empty: JsonBodyType;
  /** What the view shows for it (none: the view shows nothing more for an empty list). */
  emptyText?: string | RegExp;
  /** The buttons that write beside the list; none may be enabled while its read has failed. */
  writes?: RegExp;
  /** The view's own words for the failure, where it has them. */
  failureText?: RegExp;
  /** Answers of the view's other reads (anything else answers an empty object). */
  others?: Record<string, JsonBodyType>;
  props?: Partial<ViewProps>;
  /** What a user does to reach the read. */
  open?: (user: User) => Promise<void>;
}

type User = ReturnType<typeof userEvent.setup>;
const IM_CHANNEL = { channels: [{ channel: "tg", name: "Team TG", status: "online", sessionCount: 1 }] };
const IM_SESSION = { sessions: [{ sessionId: "s1", channel: "tg", chatId: "c1", chatType: "group", chatName: "Crew" }] };
const pickChannel = async (user: User) => user.click(await screen.findByRole("button", { name: /Team TG/ }));
// the live cards of an organisation's node panel
const NodePanel = ({ apiBaseUrl }: ViewProps) => <NodeLiveCards apiBaseUrl={apiBaseUrl} orgId="o1" node={newNode("CTO", "", { id: "n1" })} />;
// the bot panel of the messaging step
const Bots = ({ apiBaseUrl }: ViewProps) => (
  <BotManager apiBase={apiBaseUrl} apiBaseUrl={apiBaseUrl} multiAgentEnabled venvDir="" onRequestRestart={() => undefined} />
);
// a profile whose editor offers skills and models (its prompt keeps the editor's counter from reading "0")
const CODER = { profiles: [{ id: "coder", name: "Coder", custom_prompt: "Writes code", skills_mode: "inclusive" }] };
const editCoder = async (user: User) => user.click(await screen.findByRole("button", { name: "Edit" }));
const MANAGER_READS = {
  "/api/agents/profiles": CODER,
  "/api/agents/categories": { categories: [] },
  "/api/skills": { skills: [{ skill_id: "mail", name: "mail" }] },
  "/api/models": { models: [{ name: "main", model: "m-1", status: "healthy" }] },
};

const VIEWS: ViewCase[] = [
  {
    name: "agent manager",
    View: AgentManagerView,
    read: "/api/agents/profiles",
    empty: { profiles: [] },
    emptyText: "No data",
    others: { "/api/agents/categories": { categories: [] }, "/api/skills": { skills: [] }, "/api/models": { models: [] } },
  },
  { name: "scheduler", View: SchedulerView, read: "/api/scheduler/tasks", empty: { tasks: [] }, emptyText: "No scheduled tasks" },
  { name: "token statistics", View: TokenStatsView, read: /^\/api\/stats\/tokens\//, empty: {}, emptyText: "No data" },
  {
    name: "security audit",
    View: SecurityView,
    read: "/api/config/security/audit",
    empty: { entries: [] },
    emptyText: "No audit entries",
    open: async (user) => user.click(screen.getByRole("tab", { name: "Audit Log" })),
  },
  {
    name: "security checkpoints",
    View: SecurityView,
    read: "/api/config/security/checkpoints",
    empty: { checkpoints: [] },
    emptyText: "No checkpoints",
    open: async (user) => user.click(screen.getByRole("tab", { name: "Checkpoints" })),
  },
  { name: "skills", View: SkillsView, read: "/api/skills", empty: { skills: [] }, emptyText: "No skills installed" },
  {
    name: "skill market",
    View: SkillsView,
    // the backend's search, then the search service itself: the last one's failure is shown
    read: /^\/api\/(skills\/marketplace|search)$/,
    empty: { skills: [] },
    emptyText: /^Nothing to show from the marketplace yet/,
    failureText: /^Marketplace: /,
    others: { "/api/skills": { skills: [{ skill_id: "mail", name: "mail" }] } },
    open: async (user) => user.click(screen.getByRole("tab", { name: /Marketplace/ })),
  },
  {
    name: "agent manager skill choices",
    View: AgentManagerView,
    read: "/api/skills",
    empty: { skills: [] },
    emptyText: "No data",
    others: MANAGER_READS,
    open: editCoder,
  },
  {
    name: "agent manager model choices",
    View: AgentManagerView,
    read: "/api/models",
    empty: { models: [] },
    others: MANAGER_READS,
    open: editCoder,
  },
  {
    name: "bots",
    View: Bots,
    read: "/api/agents/bots",
    empty: { bots: [] },
    emptyText: "No bots yet",
    writes: /^(New Bot|Setup Wizard)$/,
    others: { "/api/agents/profiles": CODER },
  },
  {
    name: "agent topology",
    View: DashboardView,
    read: "/api/agents/topology",
    empty: { nodes: [], edges: [], stats: { total_requests: 0, successful: 0, avg_latency_ms: 0 } },
    emptyText: "Waiting for neurons to activate...",
  },
  { name: "agent store", View: AgentStoreView, read: "/api/hub/agents", empty: { agents: [], total: 0 }, emptyText: "No agents found" },
  { name: "skill store", View: SkillStoreView, read: "/api/hub/skills", empty: { skills: [], total: 0 }, emptyText: "No skills found" },
  { name: "identity", View: IdentityView, read: "/api/identity/files", empty: { files: [] }, emptyText: "Source Files" },
  { name: "IM channels", View: ImView, read: "/api/im/channels", empty: { channels: [] }, emptyText: "No channels" },
  {
    name: "IM sessions",
    View: ImView,
    read: "/api/im/sessions",
    empty: { sessions: [] },
    emptyText: "No sessions",
    others: { "/api/im/channels": IM_CHANNEL },
    open: pickChannel,
  },
  {
    name: "IM messages",
    View: ImView,
    read: "/api/im/sessions/s1/messages",
    empty: { messages: [], total: 0, offset: 0 },
    emptyText: "No messages",
    others: { "/api/im/channels": IM_CHANNEL, "/api/im/sessions": IM_SESSION },
    // without a session the panel says "No messages" too; the session opens with the channel
    open: async (user) => {
      await pickChannel(user);
      await screen.findByRole("heading", { name: /^Messages/ });
    },
  },
  {
    name: "IM group policy",
    View: ImView,
    read: "/api/im/sessions",
    empty: { sessions: [] },
    emptyText: /^No groups found yet/,
    others: { "/api/im/channels": IM_CHANNEL },
    open: async (user) => {
      await user.click(screen.getByRole("tab", { name: "Group Policy" }));
      await pickChannel(user);
    },
  },
  { name: "MCP servers", View: McpView, read: "/api/mcp/servers", empty: { servers: [] }, emptyText: "No MCP servers" },
  {
    name: "memory",
    View: MemoryView,
    read: "/api/memories",
    empty: { memories: [] },
    emptyText: "暂无记忆数据",
    // the figures another read gave stay beside the list's failure
    others: { "/api/memories/review/status": { status: "idle" }, "/api/memories/stats": { total: 2, avg_score: 0.75, by_type: { fact: 2 } } },
  },
  { name: "plug-ins", View: PluginsView, read: "/api/plugins/list", empty: { plugins: [], failed: {} }, emptyText: /^No plugins installed/ },
  {
    name: "organisation editor",
    View: OrgEditorView,
    read: "/api/orgs",
    empty: [],
    emptyText: "暂无组织，点击上方创建",
    others: { "/api/orgs/templates": [], "/api/mcp/servers": { servers: [] }, "/api/skills": { skills: [] }, "/api/agents/profiles": { profiles: [] } },
  },
  {
    name: "organisation node activity",
    View: NodePanel,
    read: "/api/orgs/o1/events",
    empty: [],
    emptyText: "暂无活动记录",
    others: { "/api/orgs/o1/nodes/n1/schedules": [], "/api/orgs/o1/nodes/n1/thinking": { timeline: [{ type: "event", event_type: "started" }] } },
  },
  {
    name: "organisation node thinking",
    View: NodePanel,
    read: "/api/orgs/o1/nodes/n1/thinking",
    empty: { timeline: [] },
    emptyText: "暂无思维链记录",
    others: { "/api/orgs/o1/nodes/n1/schedules": [], "/api/orgs/o1/events": [{ event_id: "e1", event_type: "started" }] },
  },
];

/** A count of nothing ("0", "(0)", "0 installed", "0.00") or a note that there is nothing. */
const NOTHING = [/^\(?0(\.0+)?\)?$/, /(^|[\s(])0(\.0+)?([\s)]|$)/, /^(No|Nothing) /, /暂无/, /^Select /, /^选择或创建/];

/** The texts on the page that say "none" or count zero. */
function nothingShown(): string[] {
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  const found: string[] = [];
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const text = (node.textContent ?? "").trim();
    if (NOTHING.some((pattern) => pattern.test(text))) found.push(text);
  }
  return found;
}

type Failure = "500" | "HTML page" | "wrong shape" | "object without its list" | "network error" | "time-out";
const FAILURES: Failure[] = ["500", "HTML page", "wrong shape", "object without its list", "network error", "time-out"];

/** An answer that has the wrong shape for the read whose empty answer is `empty`. */
const wrongShape = (empty: JsonBodyType) => (Array.isArray(empty) ? { items: 1 } : ["x"]);
/** Whether the read's answer is an object that carries its list (so `{}` lacks it). */
const carriesList = (empty: JsonBodyType) =>
  typeof empty === "object" && empty !== null && !Array.isArray(empty) && Object.values(empty).some(Array.isArray);
/** What the page's fetch gives when a request's time limit passed. */
const timedOut = () => Promise.reject(new DOMException("signal timed out", "TimeoutError"));

function failing(failure: Failure, empty: JsonBodyType) {
  switch (failure) {
    case "500":
      return HttpResponse.json({ detail: "boom" }, { status: 500 });
    case "HTML page":
      return new HttpResponse("<!doctype html><html><body>Not here</body></html>", {
        status: 200,
        headers: { "Content-Type": "text/html" },
      });
    case "wrong shape":
      return HttpResponse.json(wrongShape(empty));
    case "object without its list":
      return HttpResponse.json({});
    case "network error":
    case "time-out":
      return HttpResponse.error();
  }
}

let current: ViewCase;
let mode: Failure | "empty";
let reads = 0;

const hits = (url: string) => {
  const path = new URL(url).pathname;
  return typeof current.read === "string" ? path === current.read : current.read.test(path);
};

serveDuringTests(
  http.post("*/api/logs/*", () => new HttpResponse(null, { status: 204 })),
  http.all("*", ({ request }) => {
    const path = new URL(request.url).pathname;
    if (hits(request.url) && request.method === "GET") {
      reads += 1;
      return mode === "empty" ? HttpResponse.json(current.empty) : failing(mode, current.empty);
    }
    return HttpResponse.json(current.others?.[path] ?? {});
  }),
);

const props = runningViewProps(BASE);

beforeEach(() => {
  reads = 0;
  // the read's time limit passes: the page's fetch rejects as it does in the browser
  const answer = globalThis.fetch;
  vi.spyOn(globalThis, "fetch").mockImplementation((input, init) => {
    const url = input instanceof Request ? input.url : String(input);
    const get = (init?.method ?? (input instanceof Request ? input.method : "GET")) === "GET";
    return mode === "time-out" && get && hits(url) ? timedOut() : answer(input, init);
  });
  vi.spyOn(console, "warn").mockImplementation(() => {});
  // jsdom cannot paint; the pictures are drawn without it
  vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockReturnValue(null);
});

const cases = VIEWS.flatMap((view) =>
  FAILURES.filter((failure) => failure !== "object without its list" || carriesList(view.empty)).map((failure) => ({ ...view, failure })),
);

describe("a view whose read fails", () => {
  it.each(cases)("$name, $failure: shows the failure with Retry, not its empty note, and reads again", async (view) => {
    current = view;
    mode = view.failure;
    const user = userEvent.setup();
    render(<view.View {...props} {...view.props} />);
    await view.open?.(user);

    const alert = await screen.findByRole("alert");
    if (view.emptyText) expect(screen.queryAllByText(view.emptyText)).toEqual([]);
    // nor any count or "nothing" note of what could not be read
    expect(nothingShown()).toEqual([]);
    if (view.writes) expect(screen.getAllByRole("button", { name: view.writes }).filter((button) => !button.hasAttribute("disabled"))).toEqual([]);
    // the user's words; the technical detail is in the log
    expect(alert.textContent).toMatch(view.failureText ?? /Could not load|Failed to load|Internal server error|Cannot connect|Request timed out/);
    expect(document.body.textContent).not.toMatch(/Invalid input|Unexpected answer|HTTP \d{3}|<html|Failed to fetch|signal timed out/);
    // a read that ran past its limit says so, not that the service could not be reached
    if (view.failure === "time-out") expect(alert.textContent).toMatch(/did not answer in time/);
    if (view.failure === "time-out") expect(alert.textContent).not.toMatch(/could not be reached|Cannot connect/i);

    const before = reads;
    mode = "empty";
    await user.click(within(alert).getByRole("button", { name: /^Retry/ }));
    if (view.emptyText) expect((await screen.findAllByText(view.emptyText))[0]).toBeInTheDocument();
    await waitFor(() => expect(screen.queryByRole("alert")).toBeNull());
    expect(reads).toBeGreaterThan(before);
  });
});

describe("a view whose read is really empty", () => {
  it.each(VIEWS)("$name: shows its empty note and no failure", async (view) => {
    current = view;
    mode = "empty";
    render(<view.View {...props} {...view.props} />);
    await view.open?.(userEvent.setup());
    if (view.emptyText) expect((await screen.findAllByText(view.emptyText))[0]).toBeInTheDocument();
    else await waitFor(() => expect(reads).toBeGreaterThan(0));
    expect(screen.queryByRole("alert")).toBeNull();
    if (view.writes) expect(screen.getAllByRole("button", { name: view.writes }).filter((button) => button.hasAttribute("disabled"))).toEqual([]);
  });
});
