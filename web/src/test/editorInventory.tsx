// Every editor of the page that holds typed input, with how a test types into it at a place and,
// where it has one, how the user opens another item of its own list. The rule every editor keeps
// (views/editorInventory.test.tsx): whichever way the user leaves it, what was typed is saved where
// it was read, or the user is told it was not; a save that failed never drops the edit silently.
import { screen, waitFor, within } from "@testing-library/react";
import type { JsonBodyType } from "msw";
import { createElement, type ComponentType, type ReactElement } from "react";
import { expect } from "vitest";
import { BotManager } from "../im/bots/BotManager";
import type { ViewProps } from "../services/AppServices";
import AgentManagerView from "../views/agent_manager/AgentManagerView";
import { chatStore } from "../views/chat/chatStore";
import ChatView from "../views/chat/ChatView";
import IdentityView from "../views/identity/IdentityView";
import ImView from "../views/im/ImView";
import McpView from "../views/mcp/McpView";
import MemoryView from "../views/memory/MemoryView";
import OrgEditorView from "../views/org_editor/OrgEditorView";
import PluginsView from "../views/plugins/PluginsView";
import SchedulerView from "../views/scheduler/SchedulerView";
import SecurityView from "../views/security/SecurityView";
import SkillsView from "../views/skills/SkillsView";
import { runningViewProps } from "./viewProps";
import {
  AGENT_READS,
  BOT_READS,
  CHAT_READS,
  IDENTITY_READS,
  IM_READS,
  MEMORY_READS,
  ORG_READS,
  PLUGIN_READS,
  SCHEDULER_READS,
  SECURITY_READS,
  SKILL_READS,
  type User,
} from "./writeInventory";

export const A = "http://a.test:18900";
export const B = "http://b.test:18900";

export interface Place {
  base: string;
  workspace: string;
}

/** Where an edit goes: saved with a write (or kept in the page's own store) at the place it was read, or the user told. */
export type Outcome = { saved: "write" } | { saved: "store"; holds: (typed: string) => boolean } | { told: RegExp };

export interface EditorRow {
  name: string;
  view: string;
  /** The source file (below src/) whose call of the leave-save mechanism settles it. */
  file: string;
  render: (place: Place) => ReactElement;
  reads: Record<string, JsonBodyType>;
  /** What the user types; a save carries it. */
  typed: string;
  /** Opens the editor and types `typed` into it. */
  type: (user: User, typed: string) => Promise<void>;
  /** Opens another item of the editor's own list, where it has one. */
  otherItem?: (user: User) => Promise<void>;
  outcome: Outcome;
  /** The editor's saves are refused (an error status), for the rows that prove a failed save is told. */
  refused?: boolean;
}

const viewAt =
  (View: ComponentType<ViewProps>, extra: Record<string, unknown> = {}) =>
  (place: Place) =>
    createElement(View, {
      ...runningViewProps(place.base, {
        currentWorkspaceId: place.workspace,
        askConfirm: (_message: string, confirmed: () => void) => confirmed(),
        platformInfo: { os: "web", arch: "", homeDir: "", zelmorvinRootDir: "" },
        endpoints: [],
        ...extra,
      }),
    });

const told = (words: RegExp): Outcome => ({ told: words });
const SAVED: Outcome = { saved: "write" };

const openOrg = async (user: User, name = "Alpha") => {
  await user.click(await screen.findByText(name));
  await screen.findByDisplayValue(name);
};
const renameAlpha = async (user: User, typed: string) => {
  await openOrg(user);
  const field = screen.getByLabelText("组织名称");
  await user.clear(field);
  await user.type(field, typed);
};
const TWO_ORGS = {
  ...ORG_READS,
  "/api/orgs": [
    { id: "o1", name: "Alpha", node_count: 1, status: "dormant" },
    { id: "o2", name: "Beta", node_count: 0, status: "dormant" },
  ],
  "/api/orgs/o2": { id: "o2", name: "Beta", description: "", status: "dormant", nodes: [], edges: [] },
};

export const EDITORS: EditorRow[] = [
  {
    name: "a security zone's typed path",
    view: "security",
    file: "views/security/SecurityView.tsx",
    render: viewAt(SecurityView),
    reads: SECURITY_READS,
    typed: "/srv/typed/**",
    type: async (user, typed) => user.type(within(await screen.findByTestId("zone-workspace")).getByPlaceholderText("D:/path/to/dir/**"), typed),
    outcome: SAVED,
  },
  {
    name: "a command pattern typed on its tab",
    view: "security",
    file: "views/security/SecurityView.tsx",
    render: viewAt(SecurityView),
    reads: SECURITY_READS,
    typed: "typed-pattern",
    type: async (user, typed) => {
      await user.click(await screen.findByRole("tab", { name: "Commands" }));
      await user.type(screen.getAllByPlaceholderText(/e\.g\./)[0], typed);
      // another tab of the same policy keeps it
      await user.click(screen.getByRole("tab", { name: "Sandbox" }));
    },
    outcome: SAVED,
  },
  {
    name: "an organisation's name",
    view: "org_editor",
    file: "views/org_editor/useOrgEditor.ts",
    render: viewAt(OrgEditorView),
    reads: TWO_ORGS,
    typed: "Alpha typed",
    type: renameAlpha,
    otherItem: (user) => user.click(screen.getByText("Beta")),
    outcome: SAVED,
  },
  {
    name: "an organisation's name whose save is refused",
    view: "org_editor",
    file: "views/org_editor/useOrgEditor.ts",
    render: viewAt(OrgEditorView),
    reads: TWO_ORGS,
    typed: "Alpha typed",
    type: renameAlpha,
    otherItem: (user) => user.click(screen.getByText("Beta")),
    outcome: told(/Changes to the organisation "Alpha typed" were not saved/),
    refused: true,
  },
  {
    name: "a chat's alias",
    view: "im",
    file: "views/im/SessionList.tsx",
    render: viewAt(ImView),
    reads: IM_READS,
    typed: "Friends typed",
    type: async (user, typed) => {
      await user.click(await screen.findByRole("button", { name: /Team TG/ }));
      const row = within(await screen.findByTestId("session-s1"));
      await user.dblClick(row.getByTestId("session-title"));
      await user.type(row.getByRole("textbox"), typed);
    },
    outcome: SAVED,
  },
  {
    name: "a conversation's title",
    view: "chat",
    file: "views/chat/ConversationSidebar.tsx",
    render: viewAt(ChatView),
    reads: CHAT_READS,
    typed: "Talk typed",
    type: async (user, typed) => {
      await user.pointer({ keys: "[MouseRight]", target: await screen.findByText("Our talk") });
      await user.click(screen.getByRole("menuitem", { name: "Rename" }));
      const field = screen.getByDisplayValue("Our talk");
      await user.clear(field);
      await user.type(field, typed);
    },
    outcome: { saved: "store", holds: (typed) => chatStore(A).conversations().some((conversation) => conversation.title === typed) },
  },
  {
    name: "an identity file's text",
    view: "identity",
    file: "views/identity/IdentityView.tsx",
    render: viewAt(IdentityView),
    reads: { ...IDENTITY_READS, "/api/identity/files": { files: [{ name: "SOUL.md", exists: true }, { name: "MEMORY.md", exists: true }] } },
    typed: " typed",
    type: async (user, typed) => {
      await user.click(await screen.findByTestId("identity-file-SOUL.md"));
      await user.type(await screen.findByLabelText("SOUL.md"), typed);
    },
    otherItem: (user) => user.click(screen.getByTestId("identity-file-MEMORY.md")),
    outcome: told(/Changes to SOUL\.md were not saved/),
  },
  {
    name: "a plug-in's settings",
    view: "plugins",
    file: "views/plugins/PluginSettings.tsx",
    render: viewAt(PluginsView),
    reads: { ...PLUGIN_READS, "/api/plugins/list": { plugins: [(PLUGIN_READS["/api/plugins/list"] as { plugins: object[] }).plugins[0], { id: "clock", name: "Clock", version: "1", enabled: true, has_config_schema: true }], failed: {} } },
    typed: "typed",
    type: async (user, typed) => {
      await user.click(within(await screen.findByTestId("plugin-weather")).getByRole("button", { name: "Settings" }));
      await user.type(await within(await screen.findByTestId("plugin-settings")).findByLabelText("city"), typed);
    },
    otherItem: (user) => user.click(within(screen.getByTestId("plugin-clock")).getByRole("button", { name: "Settings" })),
    outcome: told(/The settings of weather were not saved/),
  },
  {
    name: "a new scheduled task's form",
    view: "scheduler",
    file: "views/scheduler/SchedulerView.tsx",
    render: viewAt(SchedulerView),
    reads: SCHEDULER_READS,
    typed: "Digest typed",
    type: async (user, typed) => {
      const add = await screen.findByRole("button", { name: "New Task" });
      await waitFor(() => expect(add).toBeEnabled());
      await user.click(add);
      await user.type(screen.getByLabelText("Name"), typed);
    },
    otherItem: async (user) => user.click(screen.getByTitle("Edit Task")),
    outcome: told(/The task "Digest typed" was not saved/),
  },
  {
    name: "an MCP server typed into the form",
    view: "mcp",
    file: "views/mcp/McpView.tsx",
    render: viewAt(McpView),
    reads: { "/api/mcp/servers": { servers: [] } },
    typed: "typed-server",
    type: async (user, typed) => {
      const add = await screen.findByRole("button", { name: /Add Server/ });
      await waitFor(() => expect(add).toBeEnabled());
      await user.click(add);
      await user.type(screen.getByPlaceholderText("e.g. my-server"), typed);
    },
    outcome: told(/The server "typed-server" was not added/),
  },
  {
    name: "a memory edited in its row",
    view: "memory",
    file: "views/memory/MemoryView.tsx",
    render: viewAt(MemoryView),
    reads: {
      ...MEMORY_READS,
      "/api/memories": {
        memories: [
          { id: "m1", type: "fact", content: "likes tea", importance_score: 0.9, created_at: "" },
          { id: "m2", type: "fact", content: "walks daily", importance_score: 0.5, created_at: "" },
        ],
      },
    },
    typed: " typed",
    type: async (user, typed) => {
      const row = within(await screen.findByTestId("memory-m1"));
      await user.click(row.getByRole("button", { name: "编辑" }));
      await user.type(row.getByLabelText("内容"), typed);
    },
    otherItem: (user) => user.click(within(screen.getByTestId("memory-m2")).getByRole("button", { name: "编辑" })),
    outcome: told(/Changes to the memory "likes tea" were not saved/),
  },
  {
    name: "a skill's file",
    view: "skills",
    file: "views/skills/SkillDetailDialog.tsx",
    render: viewAt(SkillsView),
    reads: {
      ...SKILL_READS,
      "/api/skills": { skills: [{ skill_id: "alpha", name: "alpha", path: "/s/alpha/SKILL.md" }, { skill_id: "beta", name: "beta", path: "/s/beta/SKILL.md" }] },
      "/api/skills/content/beta": { content: "beta body" },
    },
    typed: " typed",
    type: async (user, typed) => {
      await user.click(within(await screen.findByTestId("skill-card-alpha")).getByRole("button", { name: /View/ }));
      const dialog = within(await screen.findByRole("dialog"));
      await dialog.findByText("old");
      await user.click(dialog.getByRole("button", { name: "Edit" }));
      await user.type(dialog.getByRole("textbox"), typed);
    },
    otherItem: (user) => user.click(within(screen.getByTestId("skill-card-beta")).getByRole("button", { name: /View/ })),
    outcome: told(/Changes to the skill "alpha" were not saved/),
  },
  {
    name: "a bot's editor",
    view: "im (bots)",
    file: "im/bots/BotEditorDialog.tsx",
    // its host view lives at one place: another place mounts it afresh
    render: (place) => (
      <BotManager key={`${place.base} ${place.workspace}`} apiBase={place.base} multiAgentEnabled venvDir="" apiBaseUrl={place.base} onRequestRestart={() => undefined} />
    ),
    reads: BOT_READS,
    typed: " typed",
    type: async (user, typed) => {
      await user.click(within(await screen.findByTestId("bot-office")).getByRole("button", { name: "Edit" }));
      await user.type(screen.getByLabelText("Name"), typed);
    },
    outcome: told(/The bot "Office typed" was not saved/),
  },
  {
    name: "an agent's editor",
    view: "agent_manager",
    file: "views/agent_manager/AgentManagerView.tsx",
    render: viewAt(AgentManagerView),
    reads: AGENT_READS,
    typed: " typed",
    type: async (user, typed) => {
      await user.click(within(await screen.findByTestId("agent-card-coder")).getByRole("button", { name: "Edit" }));
      await user.type(within(screen.getByRole("dialog")).getByPlaceholderText("My Agent"), typed);
    },
    outcome: told(/The agent "Coder typed" was not saved/),
  },
];
