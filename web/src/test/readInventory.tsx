// The reads a view shows as failed, one row each: the view, the read's path, a really empty answer
// and what the view shows for it, the view's other reads, and how a user reaches it. The tables of
// failed reads (views/readStates, views/readRefusals.*) run every row against each way a read fails.
import userEvent from "@testing-library/user-event";
import { screen } from "@testing-library/react";
import type { JsonBodyType } from "msw";
import type { ComponentType } from "react";
import { BotManager } from "../im/bots/BotManager";
import type { ViewProps } from "../services/AppServices";
import AgentManagerView from "../views/agent_manager/AgentManagerView";
import AgentStoreView from "../views/agent_store/AgentStoreView";
import DashboardView from "../views/dashboard/DashboardView";
import IdentityView from "../views/identity/IdentityView";
import ImView from "../views/im/ImView";
import McpView from "../views/mcp/McpView";
import MemoryView from "../views/memory/MemoryView";
import OrgEditorView from "../views/org_editor/OrgEditorView";
import PluginsView from "../views/plugins/PluginsView";
import SchedulerView from "../views/scheduler/SchedulerView";
import SecurityView from "../views/security/SecurityView";
import SkillStoreView from "../views/skill_store/SkillStoreView";
import SkillsView from "../views/skills/SkillsView";
import { NodeLiveCards } from "../views/org_editor/NodeLiveCards";
import { newNode } from "../views/org_editor/orgModel";
import TokenStatsView from "../views/token_stats/TokenStatsView";

export const BASE = "http://127.0.0.1:18900";

export interface ViewCase {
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

export type User = ReturnType<typeof userEvent.setup>;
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

export const VIEWS: ViewCase[] = [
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

/** A read a view shows as failed in a place of its own (a dialog's line), not as a list's failure with Retry. */
export interface ShownRead {
  name: string;
  View: ComponentType<ViewProps>;
  read: string | RegExp;
  others?: Record<string, JsonBodyType>;
  props?: Partial<ViewProps>;
  open: (user: User) => Promise<void>;
}

export const SHOWN_READS: ShownRead[] = [
  {
    name: "skill content",
    View: SkillsView,
    read: "/api/skills/content/mail",
    others: { "/api/skills": { skills: [{ skill_id: "mail", name: "mail", path: "/srv/skills/mail/SKILL.md" }] } },
    open: async (user) => user.click(await screen.findByRole("button", { name: "View" })),
  },
];
