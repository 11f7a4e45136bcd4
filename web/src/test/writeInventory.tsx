// Every write the page can start at its backend, with where it is made and how a test starts it
// as a user would. The rule every write keeps is proven over this whole list by one table
// (views/writeInventory.test.tsx), and views/sourceInventories.test finds every place the source
// sends a write from (test/requestSites), through wrappers and aliases: a write added later without
// its row here fails it.
import { screen, waitFor, within } from "@testing-library/react";
import { expect } from "vitest";
import type userEvent from "@testing-library/user-event";
import type { JsonBodyType } from "msw";
import { useState, type ReactElement } from "react";
import { useBackendSettings } from "../app/useBackendSettings";
import { createWorkspaceFileAccess } from "../config/workspaceFileAccess";
import { BotManager } from "../im/bots/BotManager";
import { AGENT_STORE, SKILL_STORE } from "../api/hubStore";
import AgentManagerView from "../views/agent_manager/AgentManagerView";
import { WebPasswordSection } from "../views/advanced/WebPasswordSection";
import { HubStoreView } from "../views/hub_store/HubStoreView";
import BugReportDialog from "../views/feedback/BugReportDialog";
import { EndpointsCard } from "../views/status/EndpointsCard";
import { OrgCommandConsole } from "../views/org_editor/OrgCommandConsole";
import OrgEditorView from "../views/org_editor/OrgEditorView";
import ChatView from "../views/chat/ChatView";
import { PluginOnboardDialog } from "../im/onboard/PluginOnboardDialog";
import { WecomQrDialog } from "../im/onboard/WecomQrDialog";
import { FeishuQrDialog } from "../im/onboard/FeishuQrDialog";
import { QqBotQrDialog } from "../im/onboard/QqBotQrDialog";
import { WechatQrDialog } from "../im/onboard/WechatQrDialog";
import IdentityView from "../views/identity/IdentityView";
import PluginsView from "../views/plugins/PluginsView";
import SkillsView from "../views/skills/SkillsView";
import WizardView, { type WizardViewProps } from "../views/wizard/WizardView";
import ImView from "../views/im/ImView";
import McpView from "../views/mcp/McpView";
import MemoryView from "../views/memory/MemoryView";
import SchedulerView from "../views/scheduler/SchedulerView";
import SecurityView from "../views/security/SecurityView";
import { runningViewProps } from "./viewProps";

export const BASE = "http://127.0.0.1:18900";
export type User = ReturnType<typeof userEvent.setup>;

/** How a test starts a write the user starts. */
export interface Start {
  render: () => ReactElement;
  /** Answers of the reads, by path (any other read answers an empty object). */
  reads?: Record<string, JsonBodyType>;
  /** Answers of the scene's other writes, by method and path (any other answers `{status: "ok"}`). */
  answers?: Record<string, () => Response>;
  /** What the user does; `t` gives the page's words. */
  act: (user: User, t: (key: string, options?: Record<string, unknown>) => string) => Promise<void>;
  /** What the view shows once the write was refused: what the server holds in the switch, field or list it changes, and what was typed still there to send again. */
  holds: () => boolean;
}

export interface WriteRow {
  name: string;
  view: string;
  /** The source file (below src/) where the write's path is made: the call of the write helper, or of a wrapper around it (a component's element where its props decide the path). */
  file: string;
  /** Its request: method and path, "*" standing for one part of a path. */
  request: string;
  /** How the user starts it. */
  start?: Start;
  /** Or: why no user starts it, and what happens when it fails. */
  byThePage?: string;
  /** Or: the step of a larger action it is, and where that action's failure is told and proven. */
  toldByItsAction?: string;
  /** Another way to the place of the row of this name (another action calls the same code). */
  sameCall?: string;
}

/** The view's props while the backend runs at BASE; a confirmation is answered yes at once. */
export const props = runningViewProps(BASE, {
  askConfirm: (_message: string, confirmed: () => void) => confirmed(),
  platformInfo: { os: "web", arch: "", homeDir: "", zelmorvinRootDir: "" },
});

const pressed = (button: HTMLElement) => button.getAttribute("aria-pressed");
/** Whether the page shows `text` (not as what a field holds). */
const shows = (text: string | RegExp) => screen.queryAllByText(text, { ignore: "script, style, textarea" }).length > 0;
/** Whether a field still holds `text`, typed before a refused save. */
const stillTyped = (text: string) => screen.queryByDisplayValue(text) !== null;

// ---- security
export const SECURITY_READS = {
  "/api/config/security/zones": { workspace: ["/w/**"], controlled: [], protected: [], forbidden: [] },
  "/api/config/security/commands": { custom_critical: [], custom_high: [], excluded_patterns: [], blocked_commands: [] },
  "/api/config/security/sandbox": { enabled: true, backend: "auto", sandbox_risk_levels: ["HIGH"], exempt_commands: [] },
  "/api/config/security/checkpoints": { checkpoints: [{ checkpoint_id: "cp-1", tool_name: "write", file_count: 1, timestamp: 1 }] },
};
/** Opens a tab of the policy, makes `edit` there and presses its Save. */
const securitySave =
  (tab: string | null, edit: (user: User) => Promise<void>): Start["act"] =>
  async (user) => {
    if (tab) await user.click(await screen.findByRole("tab", { name: tab }));
    const save = await screen.findByRole("button", { name: "Save" });
    await waitFor(() => expect(save).toBeEnabled());
    await edit(user);
    await user.click(save);
  };
/** The refused edit is still shown, to save again. */
const securityEditShown = (edited: () => boolean) => () => edited() && screen.getByRole("button", { name: "Save" }).hasAttribute("disabled") === false;

// ---- IM
const IM_SESSION = { sessionId: "s1", channel: "tg", chatId: "g1", chatType: "group", chatName: "Crew", botEnabled: true, messageCount: 1 };
export const IM_READS = {
  "/api/im/channels": { channels: [{ channel: "tg", name: "Team TG", status: "online", sessionCount: 1 }] },
  "/api/im/sessions": { sessions: [IM_SESSION] },
  "/api/im/sessions/s1/messages": { messages: [], total: 0, offset: 0 },
};
const openImChannel = async (user: User) => user.click(await screen.findByRole("button", { name: /Team TG/ }));
const imMenu = async (user: User, item: string) => {
  await openImChannel(user);
  await user.click(within(await screen.findByTestId("session-s1")).getByRole("button", { name: "menu" }));
  await user.click(screen.getByRole("menuitem", { name: item }));
};

// ---- scheduler
const TASK = { id: "t1", name: "Standup", task_type: "reminder", trigger_type: "cron", trigger_config: { cron: "30 8 * * 1" }, status: "scheduled", enabled: true, deletable: true, reminder_message: "daily standup" };
export const SCHEDULER_READS = { "/api/scheduler/tasks": { tasks: [TASK] }, "/api/scheduler/channels": { channels: [] } };

// ---- MCP
const mcpServer = (connected: boolean) => ({
  "/api/mcp/servers": { servers: [{ name: "files", transport: "stdio", command: "npx", source: "workspace", removable: true, connected }] },
});

// ---- memory
export const MEMORY_READS = {
  "/api/memories": { memories: [{ id: "m1", type: "fact", content: "likes tea", importance_score: 0.9, created_at: "" }] },
  "/api/memories/review/status": { status: "idle" },
  "/api/memories/stats": { total: 1, avg_score: 0.9, by_type: { fact: 1 } },
};

// ---- bots
const BOT = { id: "office", type: "wework", name: "Office", agent_profile_id: "default", enabled: true, credentials: {} };
const bots = () => <BotManager apiBase={BASE} multiAgentEnabled venvDir="" apiBaseUrl={BASE} onRequestRestart={() => undefined} />;
export const BOT_READS = { "/api/agents/bots": { bots: [BOT] }, "/api/agents/profiles": { profiles: [] } };


// ---- agent manager
export const AGENT_READS = {
  "/api/agents/profiles": {
    profiles: [
      { id: "coder", name: "Coder", type: "custom", category: "mine" },
      { id: "helper", name: "Helper", type: "system", user_customized: true },
      { id: "old", name: "Old", type: "system", hidden: true },
    ],
  },
  "/api/agents/categories": { categories: [{ id: "mine", label: "Mine", color: "#00ff00", builtin: false, agent_count: 1 }] },
  "/api/skills": { skills: [] },
  "/api/models": { models: [] },
};
const agentCard = async (id: string) => within(await screen.findByTestId(`agent-card-${id}`));
const agents = () => <AgentManagerView {...props} />;

// ---- plug-ins
const PLUGIN = { id: "weather", name: "Weather", version: "1", enabled: true, has_config_schema: true, permissions: ["memory.read"], granted_permissions: [], pending_permissions: ["memory.read"] };
export const PLUGIN_READS = {
  "/api/plugins/list": { plugins: [PLUGIN], failed: {} },
  "/api/plugins/weather/schema": { schema: { properties: { city: { type: "string" } } } },
  "/api/plugins/weather/config": { city: "Oslo" },
};
const plugins = () => <PluginsView {...props} />;
const pluginCard = async () => within(await screen.findByTestId("plugin-weather"));

// ---- identity
export const IDENTITY_READS = { "/api/identity/files": { files: [{ name: "SOUL.md", exists: true }] }, "/api/identity/file": { content: "be kind" } };
const identity = () => <IdentityView {...props} />;
const openSoul = async (user: User) => {
  await user.click(await screen.findByTestId("identity-file-SOUL.md"));
  return (await screen.findByLabelText("SOUL.md")) as HTMLTextAreaElement;
};
const editSoulAndSave = async (user: User) => {
  await user.type(await openSoul(user), " and brief");
  await user.click(screen.getByRole("button", { name: "Save" }));
};

// ---- skills
export const SKILL_READS = {
  "/api/skills": { skills: [{ skill_id: "alpha", name: "alpha", description: "first", path: "/s/alpha/SKILL.md" }] },
  "/api/config/env": { env: {} },
  "/api/skills/content/alpha": { content: "old" },
};
const skills = () => <SkillsView {...props} />;
const skillCard = async () => within(await screen.findByTestId("skill-card-alpha"));
const saveSkillSwitches = async (user: User) => {
  await user.click((await skillCard()).getByRole("switch"));
  await user.click(within(await screen.findByTestId("unsaved-bar")).getByRole("button", { name: "Save" }));
};
const installFromLink = async (user: User) => {
  await skillCard();
  await user.click(screen.getByRole("tab", { name: /Marketplace/ }));
  await user.type(screen.getByPlaceholderText("owner/repo or a GitHub/Gitee URL"), "owner/repo{Enter}");
};
// ---- hub stores
const installFromStore = async (user: User) => {
  await user.click(within(await screen.findByTestId("hub-entry")).getByRole("button", { name: "Install" }));
  await user.click(within(screen.getByRole("dialog")).getByRole("button", { name: "Install" }));
};
/** The store's entry can still be installed: nothing shows it installed. */
const storeEntryNotInstalled = () => within(screen.getByTestId("hub-entry")).queryByRole("button", { name: "Install" }) !== null;

// ---- configuration steps
const remoteFiles = createWorkspaceFileAccess(() => ({ shouldUseHttpApi: true, httpApiBase: BASE, dataMode: "remote", currentWorkspaceId: null }));
const wizardProps = (step: string, extra: Record<string, unknown> = {}) => ({ ...props, ...remoteFiles, step, ...extra }) as unknown as WizardViewProps;
export const ENV_READS = {
  "/api/config/env": { env: { HUB_ENABLED: "false", MCP_ENABLED: "true", AGENT_NAME: "Morvin" } },
  "/api/config/agent-mode": { multi_agent_enabled: false },
  "/api/config/disabled-views": { disabled_views: [] },
  "/api/config/extensions": { extensions: [] },
  "/api/skills": { skills: [] },
};
function StoreHost() {
  const [storeVisible, setStoreVisible] = useState(false);
  return <WizardView {...wizardProps("advanced", { storeVisible, setStoreVisible })} />;
}
const shellSettings = { shouldUseHttpApi: true, httpApiBase: BASE, currentWorkspaceId: null, serviceRunning: true, dataMode: "remote", apiBaseUrl: BASE } as const;
/** The tools step with the shell's views list: its MCP switch writes the list and MCP_ENABLED as one change. */
function ToolsHost() {
  const settings = useBackendSettings(shellSettings);
  return <WizardView {...wizardProps("tools", { disabledViews: settings.disabledViews, toggleViewDisabled: settings.toggleViewDisabled })} />;
}
/** The shell's own switches: the multi-agent mode and a view shown or hidden, as the sidebar and the token view offer them. */
function ShellSwitches() {
  const settings = useBackendSettings(shellSettings);
  return (
    <>
      <button type="button" role="switch" aria-checked={settings.multiAgentEnabled} onClick={() => void settings.toggleMultiAgent(!settings.multiAgentEnabled)}>
        multi-agent
      </button>
      <button type="button" role="switch" aria-checked={!settings.disabledViews.includes("token_stats")} onClick={() => void settings.toggleViewDisabled("token_stats")}>
        token statistics
      </button>
    </>
  );
}
const switchState = (name: string) => screen.getByRole("switch", { name }).getAttribute("aria-checked");
const section = async (title: string) => within((await screen.findByText(title)).closest<HTMLElement>(".card")!);

// ---- endpoints (the configuration's first step, through the backend)
export const ENDPOINT_READS = { ...ENV_READS, "/api/config/endpoints": { endpoints: [{ name: "main", model: "m1", base_url: "https://x.test/v1" }, { name: "spare", model: "m2", base_url: "https://y.test/v1" }] } };
const llmStep = () => <WizardView {...wizardProps("llm")} />;
const endpointRow = async (name: string) => within(await screen.findByTestId(`endpoint-row-${name}`));

// ---- organisations
const ORG_NODE = { id: "n1", role_title: "CTO", position: { x: 0, y: 0 }, mcp_servers: [], skills: [], external_tools: [] };
export const ORG_READS = {
  "/api/orgs": [{ id: "o1", name: "Alpha", node_count: 1, status: "dormant" }],
  "/api/orgs/templates": [{ id: "t1", name: "Software team", node_count: 4 }],
  "/api/orgs/o1": { id: "o1", name: "Alpha", description: "", status: "dormant", nodes: [ORG_NODE], edges: [] },
  "/api/orgs/o1/projects": [{ id: "p1", name: "Launch", tasks: [{ id: "k1", title: "Draft", status: "todo" }] }],
  "/api/orgs/o1/inbox": { messages: [{ id: "i1", title: "Approve", status: "unread" }], total: 1, unread: 1 },
  "/api/orgs/o1/memory": [{ id: "b1", content: "note", memory_type: "fact" }],
  "/api/mcp/servers": { servers: [] },
  "/api/skills": { skills: [] },
  "/api/agents/profiles": { profiles: [] },
};
const orgEditor = () => <OrgEditorView {...props} />;
const openAlpha = async (user: User) => {
  await user.click(await screen.findByText("Alpha"));
  await screen.findByRole("button", { name: "保存" });
};
export const openProjects = async (user: User) => {
  await openAlpha(user);
  await user.click(screen.getByRole("tab", { name: "项目" }));
};
/** A sign-in dialog whose start was refused: no code to scan, and a way to start again. */
const noCodeToScan = () => screen.queryByRole("img") === null && screen.queryByRole("button", { name: /Retry/ }) !== null;
/** The organisation list as the server holds it: Alpha only. */
const onlyAlpha = () => screen.queryAllByRole("button", { name: "删除组织" }).length === 1 && shows("Alpha");
/** The inbox as the server holds it: its message still unread (in bold). */
const inboxUnread = () => within(screen.getByRole("complementary", { name: "组织消息" })).getByText("Approve").style.fontWeight === "700";
const orgSettings = async (user: User) => {
  await openAlpha(user);
  if (!screen.queryByRole("complementary", { name: "组织设置" })) await user.click(screen.getByRole("button", { name: "组织设置" }));
};

// ---- chat
export const CHAT_READS = {
  "/api/sessions": { sessions: [{ id: "talk", title: "Our talk", messageCount: 2 }], ready: true },
  "/api/sessions/talk/history": { messages: [] },
  "/api/chat/busy": { busy_conversations: [] },
  "/api/stats/tokens/context": { context_tokens: 0, context_limit: 0 },
};
const chat = () => <ChatView {...props} endpoints={[]} />;
/** Reply streams still open; each test's end closes them. */
const openStreams: Array<() => void> = [];
export const closeStreams = () => openStreams.splice(0).forEach((close) => close());
/** A reply that sends `events` and stays open. */
const heldReply = (events: object[]) => () => {
  const stream = new ReadableStream<Uint8Array>({
    start(controller) {
      controller.enqueue(new TextEncoder().encode(events.map((event) => `data: ${JSON.stringify(event)}\n`).join("")));
      openStreams.push(() => {
        try {
          controller.close();
        } catch {
          // the page has ended it already
        }
      });
    },
  });
  return new Response(stream, { headers: { "Content-Type": "text/event-stream" } });
};
const composer = () => screen.getByPlaceholderText(/Type a message|Enter to queue/) as HTMLTextAreaElement;
/** Sends a message whose reply stays open with `events` shown. */
const streaming = async (user: User, shown: string) => {
  await screen.findByText("Our talk");
  await user.type(composer(), "Do it{Enter}");
  // the conversation may keep an earlier test's reply in this page's store
  await screen.findAllByText(shown);
};

export const WRITES: WriteRow[] = [
  // security
  {
    name: "the security zones' Save",
    view: "security",
    file: "views/security/SecurityView.tsx",
    request: "POST /api/config/security/zones",
    start: {
      render: () => <SecurityView {...props} />,
      reads: SECURITY_READS,
      act: securitySave(null, async (user) => user.type(within(screen.getByTestId("zone-workspace")).getByRole("textbox"), "/data/**{Enter}")),
      holds: securityEditShown(() => shows("/data/**") && shows("/w/**")),
    },
  },
  {
    name: "the command patterns' Save",
    view: "security",
    file: "views/security/SecurityView.tsx",
    request: "POST /api/config/security/commands",
    start: {
      render: () => <SecurityView {...props} />,
      reads: SECURITY_READS,
      act: securitySave("Commands", async (user) => user.type(screen.getAllByRole("textbox")[0], "rm -rf{Enter}")),
      holds: securityEditShown(() => shows("rm -rf")),
    },
  },
  {
    name: "the sandbox's Save",
    view: "security",
    file: "views/security/SecurityView.tsx",
    request: "POST /api/config/security/sandbox",
    start: {
      render: () => <SecurityView {...props} />,
      reads: SECURITY_READS,
      act: securitySave("Sandbox", async (user) => user.click(screen.getByRole("switch"))),
      holds: securityEditShown(() => !(screen.getByRole("switch") as HTMLInputElement).checked),
    },
  },
  {
    name: "the security policy saved on leaving the view",
    view: "security",
    file: "views/security/SecurityView.tsx",
    request: "POST /api/config/security/zones",
    toldByItsAction: "the leave of an editor with typed input: a refused save is told (the editor inventory's row \"a security zone's typed path\")",
  },
  {
    name: "a checkpoint's rewind",
    view: "security",
    file: "views/security/securityApi.ts",
    request: "POST /api/config/security/checkpoint/rewind",
    start: {
      render: () => <SecurityView {...props} />,
      reads: SECURITY_READS,
      act: async (user) => {
        await user.click(await screen.findByRole("tab", { name: "Checkpoints" }));
        await user.click(await screen.findByRole("button", { name: "Rewind" }));
      },
      holds: () => screen.queryByTestId("checkpoint") !== null,
    },
  },
  // IM
  {
    name: "a group's response mode",
    view: "im",
    file: "views/im/imApi.ts",
    request: "POST /api/im/bot-config",
    start: {
      render: () => <ImView {...props} />,
      reads: IM_READS,
      act: async (user) => {
        await user.click(await screen.findByRole("tab", { name: "Group Policy" }));
        await openImChannel(user);
        await user.click(within(await screen.findByTestId("group-row-g1")).getByRole("button", { name: "Off" }));
      },
      holds: () => pressed(within(screen.getByTestId("group-row-g1")).getByRole("button", { name: "Off" })) === "false",
    },
  },
  {
    name: "a session's bot switched off",
    sameCall: "a group's response mode",
    view: "im",
    file: "views/im/imApi.ts",
    request: "POST /api/im/bot-config",
    start: {
      render: () => <ImView {...props} />,
      reads: IM_READS,
      act: (user) => imMenu(user, "Disable Bot"),
      holds: () => screen.queryByLabelText("bot-off") === null,
    },
  },
  {
    name: "a session deleted",
    view: "im",
    file: "views/im/imApi.ts",
    request: "DELETE /api/im/sessions/s1",
    start: { render: () => <ImView {...props} />, reads: IM_READS, act: (user) => imMenu(user, "Delete session"), holds: () => screen.queryByTestId("session-s1") !== null },
  },
  {
    name: "a chat's alias",
    view: "im",
    file: "views/im/imApi.ts",
    request: "POST /api/im/chat-aliases",
    start: {
      render: () => <ImView {...props} />,
      reads: IM_READS,
      act: async (user) => {
        await openImChannel(user);
        const row = within(await screen.findByTestId("session-s1"));
        await user.dblClick(row.getByTestId("session-title"));
        await user.type(row.getByRole("textbox"), "Friends{Enter}");
      },
      holds: () => screen.queryByText("Friends") === null,
    },
  },
  {
    name: "a chat's alias removed",
    view: "im",
    file: "views/im/imApi.ts",
    request: "DELETE /api/im/chat-aliases",
    start: {
      render: () => <ImView {...props} />,
      reads: { ...IM_READS, "/api/im/sessions": { sessions: [{ ...IM_SESSION, alias: "Friends" }] } },
      act: async (user) => {
        await openImChannel(user);
        const row = within(await screen.findByTestId("session-s1"));
        await user.dblClick(row.getByTestId("session-title"));
        await user.clear(row.getByRole("textbox"));
        await user.keyboard("{Enter}");
      },
      holds: () => screen.queryAllByText("Friends").length > 0,
    },
  },
  // scheduler
  {
    name: "a new scheduled task",
    view: "scheduler",
    file: "views/scheduler/schedulerApi.ts",
    request: "POST /api/scheduler/tasks",
    start: {
      render: () => <SchedulerView {...props} />,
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
      // the form keeps what was typed, and the list has no such task
      holds: () => stillTyped("Digest") && stillTyped("Sum up the day") && !shows("Digest"),
    },
  },
  {
    name: "a scheduled task edited",
    view: "scheduler",
    file: "views/scheduler/schedulerApi.ts",
    request: "PUT /api/scheduler/tasks/t1",
    start: {
      render: () => <SchedulerView {...props} />,
      reads: SCHEDULER_READS,
      act: async (user, t) => {
        await user.click(await screen.findByTitle(t("scheduler.editTask")));
        await user.type(screen.getByLabelText(t("scheduler.name")), " call");
        await user.click(screen.getByRole("button", { name: t("scheduler.save") }));
      },
      holds: () => stillTyped("Standup call") && !shows("Standup call"),
    },
  },
  {
    name: "a task paused",
    view: "scheduler",
    file: "views/scheduler/SchedulerView.tsx",
    request: "POST /api/scheduler/tasks/t1/toggle",
    start: {
      render: () => <SchedulerView {...props} />,
      reads: SCHEDULER_READS,
      act: async (user, t) => user.click(await screen.findByTitle(t("scheduler.disable"))),
      holds: () => screen.queryByTitle("Pause") !== null,
    },
  },
  {
    name: "a task run now",
    view: "scheduler",
    file: "views/scheduler/SchedulerView.tsx",
    request: "POST /api/scheduler/tasks/t1/trigger",
    start: { render: () => <SchedulerView {...props} />, reads: SCHEDULER_READS, act: async (user, t) => user.click(await screen.findByTitle(t("scheduler.trigger"))), holds: () => shows("Standup") && screen.queryByText("Running") === null },
  },
  {
    name: "a task deleted",
    view: "scheduler",
    file: "views/scheduler/schedulerApi.ts",
    request: "DELETE /api/scheduler/tasks/t1",
    start: { render: () => <SchedulerView {...props} />, reads: SCHEDULER_READS, act: async (user, t) => user.click(await screen.findByTitle(t("scheduler.delete"))), holds: () => shows("Standup") },
  },
  // MCP
  {
    name: "an added MCP server",
    view: "mcp",
    file: "views/mcp/McpView.tsx",
    request: "POST /api/mcp/servers/add",
    start: {
      render: () => <McpView {...props} />,
      reads: { "/api/mcp/servers": { servers: [] } },
      act: async (user, t) => {
        const add = await screen.findByRole("button", { name: t("mcp.addServer") });
        await waitFor(() => expect(add).toBeEnabled());
        await user.click(add);
        await user.type(screen.getByPlaceholderText(t("mcp.serverNamePlaceholder")), "files");
        await user.type(screen.getByPlaceholderText(t("mcp.commandPlaceholder")), "npx");
        await user.click(screen.getByRole("button", { name: t("mcp.add") }));
      },
      holds: () => stillTyped("files") && stillTyped("npx") && screen.queryByTestId("mcp-server-files") === null,
    },
  },
  {
    name: "an MCP server connected",
    view: "mcp",
    file: "views/mcp/McpView.tsx",
    request: "POST /api/mcp/connect",
    start: {
      render: () => <McpView {...props} />,
      reads: mcpServer(false),
      act: async (user, t) => user.click(await screen.findByRole("button", { name: t("mcp.connect") })),
      holds: () => screen.queryByRole("button", { name: "Connect" }) !== null && screen.queryByRole("button", { name: "Disconnect" }) === null,
    },
  },
  {
    name: "an MCP server disconnected",
    view: "mcp",
    file: "views/mcp/McpView.tsx",
    request: "POST /api/mcp/disconnect",
    start: {
      render: () => <McpView {...props} />,
      reads: mcpServer(true),
      act: async (user, t) => user.click(await screen.findByRole("button", { name: t("mcp.disconnect") })),
      holds: () => screen.queryByRole("button", { name: "Disconnect" }) !== null,
    },
  },
  {
    name: "an MCP server deleted",
    view: "mcp",
    file: "views/mcp/McpView.tsx",
    request: "DELETE /api/mcp/servers/files",
    start: {
      render: () => <McpView {...props} />,
      reads: mcpServer(false),
      act: async (user, t) => {
        await user.click(await screen.findByRole("button", { name: t("mcp.deleteServer") }));
        await user.click(within(screen.getByRole("dialog")).getByRole("button", { name: t("common.confirm") }));
      },
      holds: () => screen.queryByTestId("mcp-server-files") !== null,
    },
  },
  // memory
  {
    name: "a memory deleted",
    view: "memory",
    file: "views/memory/memoryApi.ts",
    request: "DELETE /api/memories/m1",
    start: {
      render: () => <MemoryView {...props} />,
      reads: MEMORY_READS,
      act: async (user) => {
        await user.click(within(await screen.findByTestId("memory-m1")).getByRole("button", { name: "删除" }));
        await user.click(within(screen.getByRole("dialog")).getByRole("button", { name: "确认" }));
      },
      holds: () => screen.queryByTestId("memory-m1") !== null,
    },
  },
  {
    name: "memories deleted together",
    view: "memory",
    file: "views/memory/memoryApi.ts",
    request: "POST /api/memories/batch-delete",
    start: {
      render: () => <MemoryView {...props} />,
      reads: MEMORY_READS,
      act: async (user) => {
        await screen.findByTestId("memory-m1");
        await user.click(screen.getByLabelText("全选"));
        await user.click(screen.getByRole("button", { name: /删除 1 条/ }));
        await user.click(within(screen.getByRole("dialog")).getByRole("button", { name: "确认" }));
      },
      holds: () => screen.queryByTestId("memory-m1") !== null,
    },
  },
  {
    name: "a memory edited",
    view: "memory",
    file: "views/memory/memoryApi.ts",
    request: "PUT /api/memories/m1",
    start: {
      render: () => <MemoryView {...props} />,
      reads: MEMORY_READS,
      act: async (user) => {
        const row = within(await screen.findByTestId("memory-m1"));
        await user.click(row.getByRole("button", { name: "编辑" }));
        await user.type(row.getByLabelText("内容"), " and cake");
        await user.click(row.getByRole("button", { name: "保存" }));
      },
      // the editor keeps what was typed; nothing of it shows as the memory's content
      holds: () => stillTyped("likes tea and cake") && !shows("likes tea and cake"),
    },
  },
  {
    name: "a memory review started",
    view: "memory",
    file: "views/memory/memoryApi.ts",
    request: "POST /api/memories/review",
    start: {
      render: () => <MemoryView {...props} />,
      reads: MEMORY_READS,
      act: async (user) => {
        await screen.findByTestId("memory-m1");
        await user.click(screen.getByRole("button", { name: "LLM 智能审查" }));
        await user.click(within(screen.getByRole("dialog")).getByRole("button", { name: "确认审查" }));
      },
      holds: () => screen.queryByRole("button", { name: "取消审查" }) === null,
    },
  },
  {
    name: "a memory review cancelled",
    view: "memory",
    file: "views/memory/memoryApi.ts",
    request: "POST /api/memories/review/cancel",
    start: {
      render: () => <MemoryView {...props} />,
      reads: { ...MEMORY_READS, "/api/memories/review/status": { status: "running", batch: 1, total_batches: 4 } },
      act: async (user) => user.click(await screen.findByRole("button", { name: "取消审查" })),
      holds: () => screen.queryByRole("button", { name: "取消审查" }) !== null,
    },
  },
  // bots
  {
    name: "a bot switched off",
    view: "im (bots)",
    file: "im/bots/botApi.ts",
    request: "POST /api/agents/bots/office/toggle",
    start: {
      render: bots,
      reads: BOT_READS,
      act: async (user) => user.click(within(await screen.findByTestId("bot-office")).getByRole("button", { name: "Pause" })),
      holds: () => within(screen.getByTestId("bot-office")).queryByText("Enabled") !== null,
    },
  },
  {
    name: "a bot deleted",
    view: "im (bots)",
    file: "im/bots/botApi.ts",
    request: "DELETE /api/agents/bots/office",
    start: {
      render: bots,
      reads: BOT_READS,
      act: async (user, t) => {
        await user.click(within(await screen.findByTestId("bot-office")).getByRole("button", { name: t("common.delete") }));
        await user.click(within(screen.getByRole("dialog")).getByRole("button", { name: t("common.delete") }));
      },
      holds: () => screen.queryByTestId("bot-office") !== null,
    },
  },
  {
    name: "a new bot",
    view: "im (bots)",
    file: "im/bots/botApi.ts",
    request: "POST /api/agents/bots",
    start: {
      render: bots,
      reads: { "/api/agents/bots": { bots: [] }, "/api/agents/profiles": { profiles: [] } },
      act: async (user) => {
        await screen.findByText("No bots yet");
        await user.click(screen.getByRole("button", { name: "New Bot" }));
        await user.type(screen.getByLabelText("App Secret"), "very-secret-value");
        await user.click(screen.getByRole("button", { name: "Save Only" }));
      },
      holds: () => stillTyped("very-secret-value") && shows("No bots yet"),
    },
  },
  {
    name: "a bot edited",
    view: "im (bots)",
    file: "im/bots/botApi.ts",
    request: "PUT /api/agents/bots/office",
    start: {
      render: bots,
      reads: BOT_READS,
      act: async (user) => {
        await user.click(within(await screen.findByTestId("bot-office")).getByRole("button", { name: "Edit" }));
        await user.type(screen.getByLabelText("Name"), " desk");
        await user.click(screen.getByRole("button", { name: "Save Only" }));
      },
      holds: () => stillTyped("Office desk") && within(screen.getByTestId("bot-office")).queryByText("Office desk") === null,
    },
  },
  // agent manager
  {
    name: "a new agent",
    view: "agent_manager",
    file: "views/agent_manager/AgentManagerView.tsx",
    request: "POST /api/agents/profiles",
    start: {
      render: agents,
      reads: AGENT_READS,
      act: async (user) => {
        await screen.findByTestId("agent-card-coder");
        await user.click(screen.getByRole("button", { name: "New Agent" }));
        const panel = within(screen.getByRole("dialog"));
        await user.type(panel.getByPlaceholderText("My Agent"), "Reviewer");
        await user.click(panel.getByRole("button", { name: "Save" }));
      },
      holds: () => stillTyped("Reviewer") && screen.queryAllByTestId(/^agent-card-/).length === 2,
    },
  },
  {
    name: "an agent edited",
    view: "agent_manager",
    file: "views/agent_manager/AgentManagerView.tsx",
    request: "PUT /api/agents/profiles/coder",
    start: {
      render: agents,
      reads: AGENT_READS,
      act: async (user) => {
        await user.click((await agentCard("coder")).getByRole("button", { name: "Edit" }));
        const panel = within(screen.getByRole("dialog"));
        await user.type(panel.getByPlaceholderText("My Agent"), " 2");
        await user.click(panel.getByRole("button", { name: "Save" }));
      },
      holds: () => stillTyped("Coder 2") && within(screen.getByTestId("agent-card-coder")).queryByText("Coder 2") === null,
    },
  },
  {
    name: "an agent deleted",
    view: "agent_manager",
    file: "views/agent_manager/AgentManagerView.tsx",
    request: "DELETE /api/agents/profiles/coder",
    start: {
      render: agents,
      reads: AGENT_READS,
      act: async (user, t) => {
        await user.click((await agentCard("coder")).getByRole("button", { name: t("agentManager.delete") }));
        await user.click(within(await screen.findByRole("alertdialog")).getByRole("button", { name: t("agentManager.delete") }));
      },
      holds: () => screen.queryByTestId("agent-card-coder") !== null,
    },
  },
  { name: "a system agent hidden", view: "agent_manager", file: "views/agent_manager/AgentManagerView.tsx", request: "PATCH /api/agents/profiles/helper/visibility", start: { render: agents, reads: AGENT_READS, act: async (user) => user.click((await agentCard("helper")).getByRole("button", { name: "Hide" })), holds: () => screen.queryByTestId("agent-card-helper") !== null } },
  {
    name: "a hidden agent restored",
    view: "agent_manager",
    file: "views/agent_manager/AgentManagerView.tsx",
    request: "PATCH /api/agents/profiles/old/visibility",
    start: {
      render: agents,
      reads: AGENT_READS,
      act: async (user) => {
        await user.click(await screen.findByRole("button", { name: /Hidden agents \(1\)/ }));
        await user.click(within(screen.getByTestId("hidden-card-old")).getByRole("button", { name: "Restore" }));
      },
      holds: () => screen.queryByTestId("hidden-card-old") !== null,
    },
  },
  {
    name: "a system agent reset",
    view: "agent_manager",
    file: "views/agent_manager/AgentManagerView.tsx",
    request: "POST /api/agents/profiles/helper/reset",
    start: {
      render: agents,
      reads: AGENT_READS,
      act: async (user) => user.click((await agentCard("helper")).getByRole("button", { name: "Reset to default" })),
      holds: () => within(screen.getByTestId("agent-card-helper")).queryByText("Customized") !== null,
    },
  },
  {
    name: "a category added",
    view: "agent_manager",
    file: "views/agent_manager/AgentManagerView.tsx",
    request: "POST /api/agents/categories",
    start: {
      render: agents,
      reads: AGENT_READS,
      act: async (user) => {
        const bar = within(await screen.findByTestId("category-bar"));
        await user.click(bar.getByRole("button", { name: "+ Add category" }));
        await user.type(bar.getByPlaceholderText("分类名称"), "Data{Enter}");
      },
      holds: () => stillTyped("Data") && within(screen.getByTestId("category-bar")).queryByRole("button", { name: /^Data/ }) === null,
    },
  },
  {
    name: "a category deleted",
    view: "agent_manager",
    file: "views/agent_manager/AgentManagerView.tsx",
    request: "DELETE /api/agents/categories/mine",
    start: {
      render: agents,
      reads: AGENT_READS,
      act: async (user) => {
        const bar = within(await screen.findByTestId("category-bar"));
        await user.click(await bar.findByRole("button", { name: /^Mine/ }));
        await user.click(bar.getByRole("button", { name: "删除此分类 Mine" }));
      },
      holds: () => within(screen.getByTestId("category-bar")).queryByRole("button", { name: /^Mine/ }) !== null,
    },
  },
  {
    name: "an agent imported",
    view: "agent_manager",
    file: "views/agent_manager/agentApi.ts",
    request: "POST /api/agents/package/import",
    start: {
      render: agents,
      reads: AGENT_READS,
      act: async (user) => {
        await screen.findByTestId("agent-card-coder");
        await user.upload(screen.getByTestId("agent-import-input"), new File(["{}"], "coder.morvin-agent"));
      },
      holds: () => screen.queryAllByTestId(/^agent-card-/).length === 2,
    },
  },
  {
    name: "an agent exported",
    view: "agent_manager",
    file: "views/agent_manager/agentApi.ts",
    request: "POST /api/agents/package/export-json",
    start: {
      render: agents,
      reads: AGENT_READS,
      act: async (user) => user.click((await agentCard("coder")).getByRole("button", { name: "Export" })),
      holds: () => screen.queryAllByTestId(/^agent-card-/).length === 2,
    },
  },
  {
    name: "agents exported together",
    view: "agent_manager",
    file: "views/agent_manager/agentApi.ts",
    request: "POST /api/agents/package/batch-export-json",
    start: {
      render: agents,
      reads: AGENT_READS,
      act: async (user) => {
        await user.click((await agentCard("coder")).getByRole("checkbox"));
        await user.click((await agentCard("helper")).getByRole("checkbox"));
        await user.click(screen.getByRole("button", { name: "Batch Export (2)" }));
      },
      // the agents stay chosen, to export again
      holds: () => screen.queryByRole("button", { name: "Batch Export (2)" }) !== null,
    },
  },
  {
    name: "an agent exported by the desktop's own backend to the chosen file",
    view: "agent_manager",
    file: "views/agent_manager/agentApi.ts",
    request: "POST /api/agents/package/export-json",
    toldByItsAction: "the export in the desktop shell with the local backend, which writes the file the user chose: told by the same code as the export above (agentManager.test)",
  },
  {
    name: "agents exported together by the desktop's own backend to the chosen file",
    view: "agent_manager",
    file: "views/agent_manager/agentApi.ts",
    request: "POST /api/agents/package/batch-export-json",
    toldByItsAction: "the batch export in the desktop shell with the local backend, which writes the file the user chose: told by the same code as the batch export above (agentManager.test)",
  },
  // plug-ins
  {
    name: "a plug-in installed",
    view: "plugins",
    file: "views/plugins/pluginsApi.ts",
    request: "POST /api/plugins/install",
    start: {
      render: plugins,
      reads: PLUGIN_READS,
      act: async (user) => {
        await screen.findByTestId("plugin-weather");
        await user.type(screen.getByPlaceholderText("Plugin URL or local path"), "./p{Enter}");
      },
      holds: () => stillTyped("./p"),
    },
  },
  {
    name: "a plug-in switched off",
    view: "plugins",
    file: "views/plugins/pluginsApi.ts",
    request: "POST /api/plugins/weather/disable",
    start: { render: plugins, reads: PLUGIN_READS, act: async (user) => user.click((await pluginCard()).getByRole("button", { name: "Disable" })), holds: () => within(screen.getByTestId("plugin-weather")).queryByRole("button", { name: "Disable" }) !== null },
  },
  { name: "a plug-in removed", view: "plugins", file: "views/plugins/pluginsApi.ts", request: "DELETE /api/plugins/weather", start: { render: plugins, reads: PLUGIN_READS, act: async (user) => user.click((await pluginCard()).getByRole("button", { name: "Remove" })), holds: () => screen.queryByTestId("plugin-weather") !== null } },
  {
    name: "a plug-in's settings saved",
    view: "plugins",
    file: "views/plugins/pluginsApi.ts",
    request: "PUT /api/plugins/weather/config",
    start: {
      render: plugins,
      reads: PLUGIN_READS,
      act: async (user) => {
        await user.click((await pluginCard()).getByRole("button", { name: "Settings" }));
        const form = within(await screen.findByTestId("plugin-settings"));
        await user.type(await form.findByLabelText("city"), "!");
        await user.click(form.getByRole("button", { name: "Save" }));
      },
      holds: () => stillTyped("Oslo!"),
    },
  },
  {
    name: "a plug-in's permissions granted",
    view: "plugins",
    file: "views/plugins/PluginsView.tsx",
    request: "POST /api/plugins/weather/permissions/grant",
    start: { render: plugins, reads: PLUGIN_READS, act: async (user) => user.click(await screen.findByRole("button", { name: "Grant all" })), holds: () => screen.queryByTestId("pending-banner") !== null },
  },
  {
    name: "a plug-in's permission revoked in its panel",
    view: "plugins",
    file: "views/plugins/PluginsView.tsx",
    request: "POST /api/plugins/weather/permissions/revoke",
    start: {
      render: plugins,
      reads: { ...PLUGIN_READS, "/api/plugins/list": { plugins: [{ ...PLUGIN, granted_permissions: ["memory.read"], pending_permissions: [] }], failed: {} } },
      act: async (user) => {
        await user.click((await pluginCard()).getByRole("button", { name: "Permissions" }));
        await user.click(within(await screen.findByTestId("perm-memory.read")).getByRole("button", { name: "Revoke" }));
      },
      holds: () => within(screen.getByTestId("perm-memory.read")).queryByText("Granted") !== null,
    },
  },
  {
    name: "a plug-in switched on",
    view: "plugins",
    file: "views/plugins/pluginsApi.ts",
    request: "POST /api/plugins/weather/enable",
    start: {
      render: plugins,
      reads: { ...PLUGIN_READS, "/api/plugins/list": { plugins: [{ ...PLUGIN, enabled: false }], failed: {} } },
      act: async (user) => user.click((await pluginCard()).getByRole("button", { name: "Enable" })),
      holds: () => within(screen.getByTestId("plugin-weather")).queryByRole("button", { name: "Enable" }) !== null,
    },
  },
  {
    name: "a plug-in's folder opened",
    view: "plugins",
    file: "views/plugins/pluginsApi.ts",
    request: "POST /api/plugins/weather/open-folder",
    start: { render: plugins, reads: PLUGIN_READS, act: async (user) => user.click((await pluginCard()).getByRole("button", { name: "Open folder" })), holds: () => screen.queryByTestId("plugin-weather") !== null },
  },
  // identity
  {
    name: "an identity file checked before its save",
    view: "identity",
    file: "views/identity/identityApi.ts",
    request: "POST /api/identity/validate",
    start: { render: identity, reads: IDENTITY_READS, act: editSoulAndSave, holds: () => stillTyped("be kind and brief") },
  },
  {
    name: "an identity file saved",
    view: "identity",
    file: "views/identity/identityApi.ts",
    request: "PUT /api/identity/file",
    start: { render: identity, reads: { ...IDENTITY_READS, "/api/identity/validate": { errors: [], warnings: [] } }, act: editSoulAndSave, holds: () => stillTyped("be kind and brief") },
  },
  {
    name: "the identity reloaded",
    view: "identity",
    file: "views/identity/identityApi.ts",
    request: "POST /api/identity/reload",
    start: {
      render: identity,
      reads: IDENTITY_READS,
      act: async (user) => {
        await openSoul(user);
        await user.click(screen.getByRole("button", { name: "Reload" }));
      },
      holds: () => stillTyped("be kind"),
    },
  },
  {
    name: "the identity compiled",
    view: "identity",
    file: "views/identity/identityApi.ts",
    request: "POST /api/identity/compile",
    start: {
      render: identity,
      reads: IDENTITY_READS,
      act: async (user) => {
        await openSoul(user);
        await user.click(screen.getByRole("button", { name: "Rule Compile" }));
      },
      holds: () => stillTyped("be kind"),
    },
  },
  // skills
  {
    name: "the skills' switches saved",
    view: "skills",
    file: "views/skills/skillApi.ts",
    request: "POST /api/config/skills",
    start: {
      render: skills,
      reads: SKILL_READS,
      act: saveSkillSwitches,
      // the switch stays as the user set it, still to be saved
      holds: () => screen.queryByTestId("unsaved-bar") !== null && !(within(screen.getByTestId("skill-card-alpha")).getByRole("switch") as HTMLInputElement).checked,
    },
  },
  {
    name: "the skills reloaded",
    view: "skills",
    file: "views/skills/skillApi.ts",
    request: "POST /api/skills/reload",
    start: {
      render: skills,
      reads: SKILL_READS,
      act: async (user) => {
        await skillCard();
        await user.click(screen.getByRole("button", { name: /Refresh/ }));
      },
      holds: () => screen.queryByTestId("skill-card-alpha") !== null,
    },
  },
  {
    name: "a skill uninstalled",
    view: "skills",
    file: "views/skills/skillApi.ts",
    request: "POST /api/skills/uninstall",
    start: {
      render: skills,
      reads: SKILL_READS,
      act: async (user) => {
        await user.click((await skillCard()).getByRole("button", { name: "Uninstall" }));
        await user.click(within(screen.getByRole("dialog")).getByRole("button", { name: "Uninstall" }));
      },
      holds: () => screen.queryByTestId("skill-card-alpha") !== null,
    },
  },
  {
    name: "a skill's file saved",
    view: "skills",
    file: "views/skills/skillApi.ts",
    request: "PUT /api/skills/content/alpha",
    start: {
      render: skills,
      reads: SKILL_READS,
      act: async (user) => {
        await user.click((await skillCard()).getByRole("button", { name: /View/ }));
        const dialog = within(await screen.findByRole("dialog"));
        await dialog.findByText("old");
        await user.click(dialog.getByRole("button", { name: "Edit" }));
        await user.type(dialog.getByRole("textbox"), " and new");
        await user.click(dialog.getByRole("button", { name: /Save & Reload/ }));
      },
      holds: () => stillTyped("old and new"),
    },
  },
  {
    name: "a skill installed from a link",
    view: "skills",
    file: "views/skills/skillApi.ts",
    request: "POST /api/skills/install",
    start: {
      render: skills,
      reads: SKILL_READS,
      act: installFromLink,
      holds: () => stillTyped("owner/repo"),
    },
  },
  {
    name: "the skills reloaded after the switches were saved",
    view: "skills",
    file: "views/skills/skillApi.ts",
    request: "POST /api/skills/reload",
    sameCall: "the skills reloaded",
    // the switches were saved: nothing is left to save, and the user is told they are not in effect
    start: { render: skills, reads: SKILL_READS, act: saveSkillSwitches, holds: () => screen.queryByTestId("unsaved-bar") === null },
  },
  {
    name: "the skills reloaded after an install",
    view: "skills",
    file: "views/skills/skillApi.ts",
    request: "POST /api/skills/reload",
    sameCall: "the skills reloaded",
    // the install went through: its link is no longer waiting in the field
    start: { render: skills, reads: SKILL_READS, act: installFromLink, holds: () => (screen.getByPlaceholderText("owner/repo or a GitHub/Gitee URL") as HTMLInputElement).value === "" },
  },
  {
    name: "the agent asked to organise the skills",
    view: "skills",
    file: "views/skills/skillApi.ts",
    request: "POST /api/chat",
    start: {
      render: skills,
      reads: SKILL_READS,
      act: async (user) => {
        await skillCard();
        await user.click(screen.getByRole("button", { name: /AI Organize/ }));
      },
      holds: () => screen.queryByTestId("skill-card-alpha") !== null,
    },
  },
  // hub stores
  {
    name: "an agent installed from the store",
    view: "agent_store",
    file: "views/agent_store/AgentStoreView.tsx",
    request: "POST /api/hub/agents/a1/install",
    start: {
      render: () => <HubStoreView spec={AGENT_STORE} apiBaseUrl={BASE} visible />,
      reads: { "/api/hub/agents": { agents: [{ id: "a1", name: "Helper" }], total: 1 } },
      act: installFromStore,
      holds: storeEntryNotInstalled,
    },
  },
  {
    name: "a skill installed from the store",
    view: "skill_store",
    file: "views/skill_store/SkillStoreView.tsx",
    request: "POST /api/hub/skills/pdf/install",
    start: {
      render: () => <HubStoreView spec={SKILL_STORE} apiBaseUrl={BASE} visible />,
      reads: { "/api/hub/skills": { skills: [{ id: "pdf", name: "pdf" }], total: 1 } },
      act: installFromStore,
      holds: storeEntryNotInstalled,
    },
  },
  {
    name: "the skills reloaded after a store install",
    view: "skill_store",
    file: "views/hub_store/HubStoreView.tsx",
    request: "POST /api/skills/reload",
    start: {
      render: () => <HubStoreView spec={SKILL_STORE} apiBaseUrl={BASE} visible />,
      reads: { "/api/hub/skills": { skills: [{ id: "pdf", name: "pdf" }], total: 1 } },
      act: installFromStore,
      holds: storeEntryNotInstalled,
    },
  },
  // configuration steps and the shell's settings
  {
    name: "the store switch",
    view: "wizard (advanced)",
    file: "views/advanced/NetworkAndPlatform.tsx",
    request: "POST /api/config/env",
    start: {
      render: () => <StoreHost />,
      reads: ENV_READS,
      act: async (user) => {
        const store = (await section("Agent / Skill Store")).getByRole("switch");
        await waitFor(() => expect(store).toBeEnabled());
        await user.click(store);
      },
      holds: () => within(screen.getByText("Agent / Skill Store").closest<HTMLElement>(".card")!).getByRole("switch").getAttribute("aria-checked") === "false",
    },
  },
  {
    name: "the store's platform address",
    view: "wizard (advanced)",
    file: "config/useEnvManager.ts",
    request: "POST /api/config/env",
    start: {
      render: () => <StoreHost />,
      reads: ENV_READS,
      act: async (user, t) => {
        await user.click(await screen.findByText("Agent / Skill Store"));
        const card = await section("Agent / Skill Store");
        await user.type(card.getByPlaceholderText(t("adv.hubUrlPlaceholder")), "https://hub.example/api");
        const save = card.getByRole("button", { name: "Save" });
        await waitFor(() => expect(save).toBeEnabled());
        await user.click(save);
      },
      holds: () => stillTyped("https://hub.example/api"),
    },
  },
  {
    name: "the web access password",
    view: "wizard (advanced)",
    file: "views/advanced/WebPasswordSection.tsx",
    request: "POST /api/auth/change-password",
    start: {
      render: () => <WebPasswordSection httpApiBase={BASE} />,
      act: async (user, t) => {
        await user.click(screen.getByText(t("adv.webPasswordTitle")));
        await user.type(await screen.findByPlaceholderText(t("adv.webPasswordNewPlaceholder")), "s3cret-pass");
        await user.click(screen.getByRole("button", { name: t("adv.webPasswordSet") }));
      },
      holds: () => stillTyped("s3cret-pass"),
    },
  },
  {
    name: "the MCP switch's MCP_ENABLED",
    view: "wizard (tools)",
    file: "views/wizard-steps/ToolsStep.tsx",
    request: "POST /api/config/env",
    start: {
      render: () => <ToolsHost />,
      reads: ENV_READS,
      act: async (user) => {
        const mcp = (await section("MCP Servers")).getAllByRole("switch")[0];
        await waitFor(() => expect(mcp).toBeEnabled());
        await user.click(mcp);
      },
      holds: () => within(screen.getByText("MCP Servers").closest<HTMLElement>(".card")!).getAllByRole("switch")[0].getAttribute("aria-checked") === "true",
    },
  },
  {
    name: "the multi-agent switch",
    view: "shell",
    file: "app/useBackendSettings.ts",
    request: "POST /api/config/agent-mode",
    start: { render: () => <ShellSwitches />, reads: ENV_READS, act: async (user) => user.click(screen.getByRole("switch", { name: "multi-agent" })), holds: () => switchState("multi-agent") === "false" },
  },
  {
    name: "a view hidden",
    view: "shell",
    file: "app/useBackendSettings.ts",
    request: "POST /api/config/disabled-views",
    start: { render: () => <ShellSwitches />, reads: ENV_READS, act: async (user) => user.click(screen.getByRole("switch", { name: "token statistics" })), holds: () => switchState("token statistics") === "true" },
  },
  // the .env, the endpoints and the checks
  {
    name: "a configuration step's .env fields",
    sameCall: "the store's platform address",
    view: "wizard (agent)",
    file: "config/useEnvManager.ts",
    request: "POST /api/config/env",
    start: {
      render: () => <WizardView {...wizardProps("agent")} />,
      reads: ENV_READS,
      act: async (user, t) => {
        await user.click(await screen.findByText(t("config.agentCore")));
        const name = await screen.findByLabelText(t("config.agentName"));
        await user.type(name, " 2");
        const save = screen.getByRole("button", { name: t("config.saveEnv") });
        await waitFor(() => expect(save).toBeEnabled());
        await user.click(save);
      },
      holds: () => stillTyped("Morvin 2"),
    },
  },
  {
    name: "an endpoint deleted",
    view: "wizard (llm)",
    file: "views/endpoints/endpointActions.ts",
    request: "DELETE /api/config/endpoint/spare",
    start: { render: llmStep, reads: ENDPOINT_READS, act: async (user, t) => user.click((await endpointRow("spare")).getByRole("button", { name: t("common.delete") })), holds: () => screen.queryByTestId("endpoint-row-spare") !== null },
  },
  {
    name: "an endpoint added",
    view: "wizard (llm)",
    file: "views/endpoints/endpointActions.ts",
    request: "POST /api/config/save-endpoint",
    start: {
      render: llmStep,
      reads: ENDPOINT_READS,
      act: async (user, t) => {
        await endpointRow("main");
        await user.click(screen.getByRole("button", { name: `${t("llm.title")} ${t("llm.addEndpoint")}` }));
        const dialog = within(await screen.findByTestId("add-endpoint-dialog"));
        await user.type(dialog.getByLabelText("API Key"), "sk-new");
        await user.type(dialog.getByLabelText(t("llm.selectModel")), "gpt-4.1");
        await user.click(dialog.getByRole("button", { name: t("llm.addEndpoint") }));
      },
      // the dialog keeps what was typed; the list has no new endpoint
      holds: () => stillTyped("sk-new") && screen.queryAllByTestId(/^endpoint-row-/).length === 2,
    },
  },
  {
    name: "the endpoint file written back (another endpoint made primary)",
    view: "wizard (llm)",
    file: "config/workspaceFileAccess.ts",
    request: "POST /api/config/endpoints",
    start: {
      render: llmStep,
      reads: ENDPOINT_READS,
      act: async (user, t) => user.click((await endpointRow("spare")).getByRole("button", { name: t("llm.setPrimary") })),
      // the order the file holds: "main" first
      holds: () => screen.getAllByTestId(/^endpoint-row-/)[0].getAttribute("data-testid") === "endpoint-row-main",
    },
  },
  {
    name: "the configuration reloaded after the endpoint file was written",
    view: "wizard (llm)",
    file: "config/workspaceFileAccess.ts",
    request: "POST /api/config/reload",
    toldByItsAction: "a step of writing the endpoint file: the file is saved, and a reload that fails is told as the warning that the saved change has not taken effect (workspaceFileAccess)",
  },
  {
    name: "an endpoint's health checked",
    view: "status",
    file: "views/status/EndpointsCard.tsx",
    request: "POST /api/health/check",
    start: {
      render: () => (
        <EndpointsCard
          items={[{ name: "main", provider: "openai", apiType: "openai", baseUrl: "https://x.test/v1", model: "m1", keyEnv: "K", keyPresent: true, enabled: true }]}
          failure={null}
          onRetry={() => undefined}
          health={{}}
          setHealth={() => undefined}
          shouldUseHttpApi
          httpApiBase={BASE}
          busy={false}
        />
      ),
      act: async (user, t) => user.click(screen.getByRole("button", { name: t("status.checkAll") })),
      // no health is shown that the check did not give
      holds: () => !shows(/\d+ms|^OK$/) && screen.getByRole("button", { name: "Check all" }).hasAttribute("disabled") === false,
    },
  },
  { name: "the endpoints' health checked after a start", view: "shell", file: "app/useStatusRefresh.ts", request: "POST /api/health/check", byThePage: "the check the shell runs after a start or a connection: the rows keep their last health, and Check all tells its own failure" },
  {
    name: "a model list asked for in an endpoint dialog",
    view: "wizard (llm)",
    file: "config/modelListing.ts",
    request: "POST /api/config/list-models",
    toldByItsAction: "the dialog's model list: a failure is shown in the dialog in the user's words, by kind (modelListing.test, LLMView.test)",
  },
  {
    name: "the service asked to stop before a restart from the configuration",
    view: "wizard",
    file: "config/restartService.ts",
    request: "POST /api/shutdown",
    toldByItsAction: "the first step of Apply & Restart on a remote service, which judges by the service going down and answering again and tells the outcome (restartService.test)",
  },
  {
    name: "the service restarted from the configuration",
    view: "wizard",
    file: "config/restartService.ts",
    request: "POST /api/config/restart",
    toldByItsAction: "a step of Apply & Restart, which judges by the service going down and answering again and tells the outcome (restartService.test)",
  },
  {
    name: "the service stopped",
    view: "shell",
    file: "app/useSupervision.ts",
    request: "POST /api/shutdown",
    toldByItsAction: "the first step of a stop: the shell stops the service itself next, and a service that still answers is told as not stopped (useSupervision.test)",
  },
  {
    name: "the endpoints saved by the onboarding's setup run",
    view: "onboarding",
    file: "onboarding/setupRun.ts",
    request: "POST /api/config/save-endpoint",
    toldByItsAction: "a step of the setup run: a refused save fails the endpoint row with its reason in the task list and the run's log (setupRun.test)",
  },
  {
    name: "the keys saved by the onboarding's setup run",
    view: "onboarding",
    file: "onboarding/setupRun.ts",
    request: "POST /api/config/env",
    toldByItsAction: "a step of the setup run: a failed save marks the environment row failed with its reason (setupRun.test)",
  },
  { name: "a conversation's title asked for", view: "chat", file: "views/chat/chatEngine.ts", request: "POST /api/sessions/generate-title", byThePage: "asked after a conversation's first reply: without an answer the conversation keeps the title it has" },
  // the platform's own requests
  { name: "a sign-in", view: "login", file: "platform/auth.ts", request: "POST /api/auth/login", toldByItsAction: "the sign-in screen: a refused password is told with the service's reason and the password stays typed (authAnswers.test, App.web.test)" },
  { name: "a session's token renewed", view: "shell", file: "platform/auth.ts", request: "POST /api/auth/refresh", byThePage: "renewed before a request when the token is about to expire: a refusal signs the page out, and the sign-in screen says so" },
  { name: "a sign-out", view: "shell", file: "platform/auth.ts", request: "POST /api/auth/logout", byThePage: "the token is forgotten here whatever the service answers, so a refusal leaves nothing signed in on this page" },
  { name: "the page's log lines sent to the service", view: "shell", file: "platform/logger.ts", request: "POST /api/logs/frontend", byThePage: "the page's own log, sent in the background outside the desktop: lines not taken are kept for the next upload (logger.test)" },
  { name: "the page's last log lines sent as it closes", view: "shell", file: "platform/logger.ts", request: "POST /api/logs/frontend", byThePage: "sent by the browser as the page goes, with no answer to read" },
  // feedback, personas
  {
    name: "a bug report",
    view: "feedback",
    file: "views/feedback/BugReportDialog.tsx",
    request: "POST /api/bug-report",
    start: {
      render: () => <BugReportDialog httpApiBase={BASE} onClose={() => undefined} />,
      act: async (user) => {
        await user.type(screen.getByPlaceholderText(/Briefly describe/), "Crash");
        await user.type(screen.getByPlaceholderText(/What happened/), "on start");
        await user.click(screen.getByRole("button", { name: "Submit" }));
      },
      holds: () => stillTyped("Crash") && stillTyped("on start"),
    },
  },
  {
    name: "a feature request",
    view: "feedback",
    file: "views/feedback/BugReportDialog.tsx",
    request: "POST /api/feature-request",
    start: {
      render: () => <BugReportDialog httpApiBase={BASE} onClose={() => undefined} />,
      act: async (user) => {
        await user.click(screen.getByRole("tab", { name: "Feature Request" }));
        await user.type(screen.getByPlaceholderText("Describe the feature in one sentence"), "Dark mode");
        await user.type(screen.getByPlaceholderText("Describe the use case and the result you hope for"), "at night");
        await user.click(screen.getByRole("button", { name: "Submit" }));
      },
      holds: () => stillTyped("Dark mode") && stillTyped("at night"),
    },
  },
  {
    name: "a persona imported",
    view: "wizard (agent)",
    file: "views/wizard-steps/personaActions.ts",
    request: "POST /api/identity/persona/import",
    start: {
      render: () => <WizardView {...wizardProps("agent")} />,
      reads: ENV_READS,
      act: async (user, t) => {
        await user.click(await screen.findByText(t("config.agentPersona")));
        await user.upload(await screen.findByTestId("persona-file"), new File(["# persona"], "mine.md", { type: "text/markdown" }));
      },
      holds: () => !shows(/mine/),
    },
  },
  {
    name: "the memories reviewed from the configuration",
    view: "wizard (agent)",
    file: "views/wizard-steps/personaActions.ts",
    request: "POST /api/memories/review",
    start: {
      render: () => <WizardView {...wizardProps("agent")} />,
      reads: ENV_READS,
      act: async (user, t) => {
        await user.click(await screen.findByText(t("sidebar.memory")));
        await user.click(await screen.findByRole("button", { name: t("config.memoryReviewBtn") }));
        await user.click(within(await screen.findByRole("dialog")).getByRole("button", { name: t("config.memoryReviewConfirm") }));
      },
      // the review can be asked for again
      holds: () => screen.getByRole("button", { name: "LLM smart review" }).hasAttribute("disabled") === false,
    },
  },
  // IM channel onboarding
  {
    name: "a plug-in channel's sign-in started",
    view: "im (onboarding)",
    file: "im/bots/QrDialogHost.tsx",
    request: "POST /api/plugins/whatsapp-channel/onboard/start",
    start: {
      render: () => (
        <PluginOnboardDialog
          pluginId="whatsapp-channel"
          apiBaseUrl={BASE}
          onboard={{ type: "qr", start_endpoint: "/onboard/start", poll_endpoint: "/onboard/poll", description: "Scan" }}
          onClose={() => undefined}
          onSuccess={() => undefined}
        />
      ),
      act: async () => undefined,
      // no code to scan, and a way to start again
      holds: noCodeToScan,
    },
  },
  {
    name: "a WeCom sign-in started",
    view: "im (onboarding)",
    file: "im/onboard/WecomQrDialog.tsx",
    request: "POST /api/wecom/onboard/start",
    start: {
      render: () => <WecomQrDialog venvDir="/v" apiBaseUrl={BASE} onClose={() => undefined} onSuccess={() => undefined} />,
      act: async () => undefined,
      holds: noCodeToScan,
    },
  },
  {
    name: "a Feishu sign-in started",
    view: "im (onboarding)",
    file: "im/onboard/FeishuQrDialog.tsx",
    request: "POST /api/feishu/onboard/start",
    start: {
      render: () => <FeishuQrDialog venvDir="/v" apiBaseUrl={BASE} onClose={() => undefined} onSuccess={() => undefined} />,
      act: async () => undefined,
      holds: noCodeToScan,
    },
  },
  {
    name: "a QQ bot sign-in started",
    view: "im (onboarding)",
    file: "im/onboard/QqBotQrDialog.tsx",
    request: "POST /api/qqbot/onboard/start",
    start: {
      render: () => <QqBotQrDialog venvDir="/v" apiBaseUrl={BASE} onClose={() => undefined} onSuccess={() => undefined} />,
      act: async () => undefined,
      holds: noCodeToScan,
    },
  },
  {
    name: "a WeChat sign-in started",
    view: "im (onboarding)",
    file: "im/onboard/WechatQrDialog.tsx",
    request: "POST /api/wechat/onboard/start",
    start: {
      render: () => <WechatQrDialog venvDir="/v" apiBaseUrl={BASE} onClose={() => undefined} onSuccess={() => undefined} />,
      act: async () => undefined,
      holds: noCodeToScan,
    },
  },
  ...(["feishu", "wecom", "wechat", "qqbot"] as const).map((platform) => ({
    name: `a ${platform} sign-in's scan asked after`,
    view: "im (onboarding)",
    file: `im/onboard/${{ feishu: "Feishu", wecom: "Wecom", wechat: "Wechat", qqbot: "QqBot" }[platform]}QrDialog.tsx`,
    request: `POST /api/${platform}/onboard/poll`,
    byThePage: "asked every few seconds while the code is shown: a failed ask is asked again, the protocol's own error state ends the scan with its words, and the time limit says so (qrDialogs.test)",
  })),
  {
    name: "a QQ bot made once its scan went through",
    view: "im (onboarding)",
    file: "im/onboard/QqBotQrDialog.tsx",
    request: "POST /api/qqbot/onboard/poll-and-create",
    toldByItsAction: "the last step of the QQ scan: a failure ends the dialog's flow with its words, and no bot is taken (qrDialogs.test)",
  },
  {
    name: "a plug-in channel's sign-in asked after",
    view: "im (onboarding)",
    file: "im/bots/QrDialogHost.tsx",
    request: "POST /api/plugins/whatsapp-channel/onboard/poll",
    byThePage: "asked every few seconds while the dialog waits: a failed ask is asked again, and a refusal ends the flow with the service's words (PluginOnboardDialog.test)",
  },
  // organisations
  {
    name: "a new blank organisation",
    view: "org_editor",
    file: "views/org_editor/orgApi.ts",
    request: "POST /api/orgs",
    start: { render: orgEditor, reads: ORG_READS, act: async (user) => user.click(await screen.findByText("新建空白组织")), holds: onlyAlpha },
  },
  {
    name: "an organisation from a template",
    view: "org_editor",
    file: "views/org_editor/orgApi.ts",
    request: "POST /api/orgs/from-template",
    start: {
      render: orgEditor,
      reads: ORG_READS,
      act: async (user) => {
        await user.click(await screen.findByText("从模板创建"));
        await user.click(await screen.findByText("Software team"));
      },
      holds: onlyAlpha,
    },
  },
  {
    name: "an organisation's Save",
    view: "org_editor",
    file: "views/org_editor/orgApi.ts",
    request: "PUT /api/orgs/o1",
    start: {
      render: orgEditor,
      reads: ORG_READS,
      act: async (user) => {
        await openAlpha(user);
        await user.type(screen.getByLabelText("组织名称"), " 2");
        await user.click(screen.getByRole("button", { name: "保存" }));
      },
      holds: () => stillTyped("Alpha 2"),
    },
  },
  {
    name: "an organisation deleted",
    view: "org_editor",
    file: "views/org_editor/orgApi.ts",
    request: "DELETE /api/orgs/o1",
    start: {
      render: orgEditor,
      reads: ORG_READS,
      act: async (user) => {
        await user.click((await screen.findAllByRole("button", { name: "删除组织" }))[0]);
        await user.click(screen.getByRole("button", { name: "删除" }));
      },
      holds: () => screen.queryByText("Alpha") !== null,
    },
  },
  {
    name: "an organisation started",
    view: "org_editor",
    file: "views/org_editor/orgApi.ts",
    request: "POST /api/orgs/o1/start",
    start: {
      render: orgEditor,
      reads: ORG_READS,
      act: async (user) => {
        await openAlpha(user);
        await user.click(screen.getByRole("button", { name: "启动" }));
      },
      holds: () => screen.queryByRole("button", { name: "启动" }) !== null && screen.queryByRole("button", { name: "停止" }) === null,
    },
  },
  {
    name: "an organisation stopped",
    view: "org_editor",
    file: "views/org_editor/orgApi.ts",
    request: "POST /api/orgs/o1/stop",
    start: {
      render: orgEditor,
      reads: { ...ORG_READS, "/api/orgs/o1": { id: "o1", name: "Alpha", description: "", status: "active", nodes: [ORG_NODE], edges: [] } },
      act: async (user) => {
        await openAlpha(user);
        await user.click(screen.getByRole("button", { name: "停止" }));
      },
      holds: () => screen.queryByRole("button", { name: "停止" }) !== null,
    },
  },
  {
    name: "an organisation reset",
    view: "org_editor",
    file: "views/org_editor/orgApi.ts",
    request: "POST /api/orgs/o1/reset",
    start: {
      render: orgEditor,
      reads: ORG_READS,
      act: async (user) => {
        await orgSettings(user);
        await user.click(screen.getByRole("button", { name: "重置组织" }));
      },
      holds: () => stillTyped("Alpha") && screen.queryByRole("button", { name: "node CTO" }) !== null,
    },
  },
  {
    name: "an organisation exported",
    view: "org_editor",
    file: "views/org_editor/orgApi.ts",
    request: "POST /api/orgs/o1/export",
    start: {
      render: orgEditor,
      reads: ORG_READS,
      act: async (user) => {
        await orgSettings(user);
        await user.click(screen.getByRole("button", { name: "导出配置" }));
      },
      holds: () => stillTyped("Alpha"),
    },
  },
  {
    name: "an organisation imported",
    view: "org_editor",
    file: "views/org_editor/orgApi.ts",
    request: "POST /api/orgs/import",
    start: {
      render: orgEditor,
      reads: ORG_READS,
      act: async (user) => user.upload(await screen.findByTestId("list-import-file"), new File(["{}"], "org.json", { type: "application/json" })),
      holds: onlyAlpha,
    },
  },
  {
    name: "a node's avatar uploaded",
    view: "org_editor",
    file: "views/org_editor/orgApi.ts",
    request: "POST /api/orgs/avatars/upload",
    start: {
      render: orgEditor,
      reads: ORG_READS,
      act: async (user) => {
        await openAlpha(user);
        await user.click(screen.getByRole("button", { name: "node CTO" }));
        await user.upload(await screen.findByTestId("avatar-file"), new File(["png"], "me.png", { type: "image/png" }));
      },
      // the node keeps the avatar it had: none uploaded
      holds: () => !document.body.innerHTML.includes("/api/orgs/avatars/"),
    },
  },
  {
    name: "an organisation's heartbeat triggered",
    view: "org_editor",
    file: "views/org_editor/OrgSettingsPanel.tsx",
    request: "POST /api/orgs/o1/heartbeat/trigger",
    start: {
      render: orgEditor,
      reads: ORG_READS,
      act: async (user) => {
        await orgSettings(user);
        await user.click(screen.getByRole("button", { name: "触发心跳" }));
      },
      holds: () => screen.getByRole("button", { name: "触发心跳" }).hasAttribute("disabled") === false,
    },
  },
  {
    name: "an organisation's stand-up triggered",
    view: "org_editor",
    file: "views/org_editor/OrgSettingsPanel.tsx",
    request: "POST /api/orgs/o1/standup/trigger",
    start: {
      render: orgEditor,
      reads: ORG_READS,
      act: async (user) => {
        await orgSettings(user);
        await user.click(screen.getByRole("button", { name: "触发晨会" }));
      },
      holds: () => screen.getByRole("button", { name: "触发晨会" }).hasAttribute("disabled") === false,
    },
  },
  { name: "a blackboard note deleted", view: "org_editor", file: "views/org_editor/OrgBlackboardPanel.tsx", request: "DELETE /api/orgs/o1/memory/b1", start: { render: orgEditor, reads: ORG_READS, act: async (user) => { await orgSettings(user); await user.click(await within(screen.getByRole("region", { name: "组织黑板" })).findByRole("button", { name: "删除此条" })); }, holds: () => screen.queryByText("note") !== null } },
  {
    name: "an inbox message marked read",
    view: "org_editor",
    file: "views/org_editor/OrgInboxPanel.tsx",
    request: "POST /api/orgs/o1/inbox/i1/read",
    start: {
      render: orgEditor,
      reads: ORG_READS,
      act: async (user) => {
        await openAlpha(user);
        await user.click(screen.getByRole("button", { name: /消息/ }));
        await user.click(await within(await screen.findByRole("complementary", { name: "组织消息" })).findByText("Approve"));
      },
      holds: inboxUnread,
    },
  },
  {
    name: "an inbox's messages all marked read",
    view: "org_editor",
    file: "views/org_editor/OrgInboxPanel.tsx",
    request: "POST /api/orgs/o1/inbox/read-all",
    start: {
      render: orgEditor,
      reads: ORG_READS,
      act: async (user) => {
        await openAlpha(user);
        await user.click(screen.getByRole("button", { name: /消息/ }));
        await user.click(await within(await screen.findByRole("complementary", { name: "组织消息" })).findByRole("button", { name: "全部已读" }));
      },
      holds: inboxUnread,
    },
  },
  {
    name: "an approval in the inbox answered",
    view: "org_editor",
    file: "views/org_editor/OrgInboxPanel.tsx",
    request: "POST /api/orgs/o1/inbox/i2/resolve",
    start: {
      render: orgEditor,
      reads: { ...ORG_READS, "/api/orgs/o1/inbox": { messages: [{ id: "i2", title: "Budget", status: "read", requires_approval: true }], total: 1, unread: 0 } },
      act: async (user) => {
        await openAlpha(user);
        await user.click(screen.getByRole("button", { name: /消息/ }));
        const inbox = within(await screen.findByRole("complementary", { name: "组织消息" }));
        await user.click(await inbox.findByText("Budget"));
        await user.click(inbox.getByRole("button", { name: "批准" }));
      },
      holds: () => screen.queryByRole("button", { name: "批准" }) !== null && !shows(/已批准/),
    },
  },
  {
    name: "a console's history cleared",
    view: "org_editor",
    file: "views/org_editor/OrgCommandConsole.tsx",
    request: "DELETE /api/sessions/*",
    start: {
      render: () => <OrgCommandConsole apiBaseUrl={BASE} orgId="o1" orgName="Alpha" />,
      reads: { "/api/sessions/org_o1/history": { messages: [{ role: "user", content: "earlier order" }] } },
      act: async (user) => {
        await screen.findByText("earlier order");
        await user.click(screen.getByRole("button", { name: "清空历史" }));
      },
      holds: () => screen.queryByText("earlier order") !== null,
    },
  },
  {
    name: "an organisation command",
    view: "org_editor",
    file: "org/orgCommand.ts",
    request: "POST /api/orgs/o1/command",
    start: {
      render: () => <OrgCommandConsole apiBaseUrl={BASE} orgId="o1" orgName="Alpha" />,
      act: async (user) => {
        await user.type(await screen.findByPlaceholderText(/输入/), "ship it{Enter}");
      },
      // the order stays in the console, marked as not sent
      holds: () => shows("ship it") && shows(/发送失败/),
    },
  },
  {
    name: "a project created",
    view: "org_editor",
    file: "views/org_editor/projectApi.ts",
    request: "POST /api/orgs/o1/projects",
    start: {
      render: orgEditor,
      reads: ORG_READS,
      act: async (user) => {
        await openProjects(user);
        await user.click(await screen.findByRole("button", { name: "+ 新项目" }));
        await user.type(screen.getByPlaceholderText("例如：Q2 产品迭代"), "New{Enter}");
      },
      holds: () => stillTyped("New"),
    },
  },
  {
    name: "a project task created",
    view: "org_editor",
    file: "views/org_editor/projectApi.ts",
    request: "POST /api/orgs/o1/projects/p1/tasks",
    start: {
      render: orgEditor,
      reads: ORG_READS,
      act: async (user) => {
        await openProjects(user);
        await user.click(await screen.findByRole("button", { name: "+ 新任务" }));
        await user.type(screen.getByPlaceholderText("例如：设计首页原型"), "Write{Enter}");
      },
      holds: () => stillTyped("Write"),
    },
  },
  {
    name: "a project task moved",
    view: "org_editor",
    file: "views/org_editor/projectApi.ts",
    request: "PUT /api/orgs/o1/projects/p1/tasks/k1",
    start: {
      render: orgEditor,
      reads: ORG_READS,
      act: async (user) => {
        await openProjects(user);
        await user.click(await screen.findByRole("button", { name: "看板" }));
        await user.click(await screen.findByRole("button", { name: "开始" }));
      },
      holds: () => screen.queryByRole("button", { name: "开始" }) !== null,
    },
  },
  {
    name: "a project task dispatched",
    view: "org_editor",
    file: "views/org_editor/projectApi.ts",
    request: "POST /api/orgs/o1/projects/p1/tasks/k1/dispatch",
    start: {
      render: orgEditor,
      reads: ORG_READS,
      act: async (user) => {
        await openProjects(user);
        await user.click(await screen.findByRole("button", { name: "派发" }));
      },
      holds: () => screen.queryByRole("button", { name: "派发" }) !== null,
    },
  },
  // chat
  {
    name: "a message sent in the chat",
    view: "chat",
    file: "views/chat/chatEngine.ts",
    request: "POST /api/chat",
    start: {
      render: chat,
      reads: CHAT_READS,
      act: async (user) => {
        await screen.findByText("Our talk");
        await user.type(composer(), "Hello there{Enter}");
      },
      // the message stays in the conversation, with no reply made up for it
      holds: () => shows("Hello there") && !shows(/\(no reply\)|（无回复）/),
    },
  },
  {
    name: "a conversation deleted",
    view: "chat",
    file: "views/chat/useConversations.ts",
    request: "DELETE /api/sessions/talk",
    start: {
      render: chat,
      reads: CHAT_READS,
      act: async (user, t) => {
        await user.pointer({ keys: "[MouseRight]", target: await screen.findByText("Our talk") });
        await user.click(screen.getByRole("menuitem", { name: t("chat.deleteConversation") }));
      },
      holds: () => screen.queryByText("Our talk") !== null,
    },
  },
  {
    name: "a file attached to a message",
    view: "chat",
    file: "views/chat/useAttachments.ts",
    request: "POST /api/upload",
    start: {
      render: chat,
      reads: CHAT_READS,
      act: async (user) => {
        await screen.findByText("Our talk");
        await user.upload(screen.getByTestId("file-input"), new File(["%PDF"], "report.pdf", { type: "application/pdf" }));
      },
      holds: () => screen.queryByText("report.pdf") === null,
    },
  },
  {
    name: "a message put into the running task",
    view: "chat",
    file: "views/chat/ChatView.tsx",
    request: "POST /api/chat/insert",
    start: {
      render: chat,
      reads: CHAT_READS,
      answers: { "POST /api/chat": heldReply([{ type: "text_delta", content: "first answer" }]) },
      act: async (user) => {
        await streaming(user, "first answer");
        await user.type(composer(), "and more{Control>}{Enter}{/Control}");
      },
      holds: () => screen.queryByText("and more") === null,
    },
  },
  {
    name: "a running step skipped",
    view: "chat",
    file: "views/chat/ChatView.tsx",
    request: "POST /api/chat/skip",
    start: {
      render: chat,
      reads: CHAT_READS,
      answers: { "POST /api/chat": heldReply([{ type: "iteration_start", iteration: 1 }, { type: "tool_call_start", tool: "run_shell", id: "call-1", args: {} }]) },
      act: async (user) => {
        await screen.findByText("Our talk");
        await user.type(composer(), "Do it{Enter}");
        await user.click(await screen.findByTitle("Skip this step"));
      },
      // the step runs on, and can be skipped again
      holds: () => screen.queryByTitle("Skip this step") !== null,
    },
  },
  {
    name: "a reply stopped",
    view: "chat",
    file: "views/chat/ChatView.tsx",
    request: "POST /api/chat/cancel",
    start: {
      render: chat,
      reads: CHAT_READS,
      answers: { "POST /api/chat": heldReply([{ type: "text_delta", content: "first answer" }]) },
      act: async (user, t) => {
        await streaming(user, "first answer");
        await user.click(screen.getByTitle(t("chat.stopGeneration")));
      },
      // the page stops listening at once; what the reply said stays
      holds: () => shows("first answer"),
    },
  },
  {
    name: "a tool the agent asks for allowed",
    view: "chat",
    file: "views/chat/ChatView.tsx",
    request: "POST /api/chat/security-confirm",
    start: {
      render: chat,
      reads: CHAT_READS,
      answers: {
        "POST /api/chat": heldReply([{ type: "iteration_start", iteration: 1 }, { type: "security_confirm", tool: "run_shell", id: "confirm-1", reason: "writes files", risk_level: "high" }]),
      },
      act: async (user, t) => {
        await screen.findByText("Our talk");
        await user.type(composer(), "Do it{Enter}");
        await user.click(within(await screen.findByRole("dialog")).getByRole("button", { name: t("security.allow") }));
      },
      holds: () => screen.queryByRole("dialog") !== null,
    },
  },
];
