// Every editor of the page that holds typed input, with how a test types into it at a place and,
// where it has one, how the user opens another item of its own list. The rule every editor keeps
// (views/editorInventory.test.tsx): whichever way the user leaves it, what was typed is saved where
// it was read, or the user is told it was not; a save that failed never drops the edit silently.
import { screen, waitFor, within } from "@testing-library/react";
import type { JsonBodyType } from "msw";
import { createElement, type ComponentType, type ReactElement } from "react";
import { expect } from "vitest";
import type { EnvMap } from "../api/envText";
import { useEnvManager } from "../config/useEnvManager";
import { createWorkspaceFileAccess } from "../config/workspaceFileAccess";
import { BotManager } from "../im/bots/BotManager";
import { placeKey } from "../ui/place";
import { WebPasswordSection } from "../views/advanced/WebPasswordSection";
import { OrgCommandConsole } from "../views/org_editor/OrgCommandConsole";
import WizardView from "../views/wizard/WizardView";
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
  ENDPOINT_READS,
  ENV_READS,
  openProjects,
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

export type Way = "another view" | "another workspace" | "another server" | "another item of its list";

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
  /** Where leaving one way ends otherwise than `outcome`. */
  outcomes?: Partial<Record<Way, Outcome>>;
  /** What the page shows at the same place after the user went to another view, where the shell holds the editor's state; without it the editor goes. */
  otherView?: (place: Place) => ReactElement;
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
/** The bots of the IM view: their host lives at one place, and another place mounts it afresh. */
const botsAt = (place: Place) => (
  <BotManager key={`${place.base} ${place.workspace}`} apiBase={place.base} multiAgentEnabled venvDir="" apiBaseUrl={place.base} onRequestRestart={() => undefined} />
);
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

// ---- the .env draft: the shell holds it above the views that edit it
const envSource = (place: Place) => ({ shouldUseHttpApi: true, httpApiBase: place.base, dataMode: "remote" as const, currentWorkspaceId: place.workspace });
/** The draft as the shell holds it last. */
let shellDraft: EnvMap = {};
type DraftView = "agent step" | "advanced step" | "skills" | "none";
function DraftShell({ place, view }: { place: Place; view: DraftView }) {
  const env = useEnvManager(envSource(place));
  shellDraft = env.envDraft;
  const files = createWorkspaceFileAccess(() => envSource(place));
  const common = { env, ...files, storeVisible: false, setStoreVisible: () => undefined };
  if (view === "skills") return viewAt(SkillsView, common)(place);
  if (view === "none") return createElement("div");
  return viewAt(WizardView as ComponentType<ViewProps>, { ...common, step: view === "agent step" ? "agent" : "advanced" })(place);
}
const draftRow = (row: Pick<EditorRow, "name" | "reads" | "typed" | "type" | "otherItem"> & { view: DraftView; key: string }): EditorRow => ({
  ...row,
  view: row.view === "skills" ? "skills" : "wizard",
  file: "config/useEnvManager.ts",
  render: (place) => createElement(DraftShell, { place, view: row.view }),
  otherView: (place) => createElement(DraftShell, { place, view: "none" }),
  outcome: told(new RegExp(`Configuration changes were not saved: ${row.key}`)),
  // the shell keeps the draft while its place stays: back in the editor, it is there to save
  outcomes: {
    "another view": { saved: "store", holds: (typed) => (shellDraft[row.key] ?? "").includes(typed) },
    "another item of its list": { saved: "store", holds: (typed) => (shellDraft[row.key] ?? "").includes(typed) },
  },
});
const MAIL_SKILLS = {
  ...SKILL_READS,
  "/api/config/env": { env: {} },
  "/api/skills": {
    skills: [
      { skill_id: "mail", name: "mail", path: "/s/mail/SKILL.md", config: [{ key: "MAIL_HOST", label: "Host" }] },
      { skill_id: "chat", name: "chat", path: "/s/chat/SKILL.md", config: [{ key: "CHAT_TOKEN", label: "Token" }] },
    ],
  },
};
const configure = async (skill: string) => within(await screen.findByTestId(`skill-card-${skill}`)).getByRole("button", { name: "Configure" });

// ---- the endpoint dialogs, in the configuration's first step
const llmStep = (place: Place) =>
  viewAt(WizardView as ComponentType<ViewProps>, { ...createWorkspaceFileAccess(() => ({ ...envSource(place), currentWorkspaceId: null })), step: "llm", endpoints: undefined })(place);
const openEndpointDialog = async (user: User, list: string) => {
  await screen.findByTestId("endpoint-row-main");
  await user.click(screen.getByRole("button", { name: `${list} Add endpoint` }));
};
/** A dialog of the endpoint editor (`dialog` names its file): `field` opens it and finds the field typed into. */
const endpointDialogRow = (name: string, dialog: string, typed: string, words: RegExp, field: (user: User) => Promise<HTMLElement>): EditorRow => ({
  name,
  view: "wizard (llm)",
  file: `views/endpoints/${dialog}.tsx`,
  render: llmStep,
  reads: ENDPOINT_READS,
  typed,
  type: async (user, text) => user.type(await field(user), text),
  outcome: told(words),
});

// ---- the organisation's project board: its creation dialogs
const projectDialogRow = (name: string, opens: string, placeholder: string, typed: string, words: RegExp): EditorRow => ({
  name,
  view: "org_editor",
  file: "views/org_editor/ProjectDialogs.tsx",
  render: viewAt(OrgEditorView),
  reads: TWO_ORGS,
  typed,
  type: async (user, text) => {
    await openProjects(user);
    await user.click(await screen.findByRole("button", { name: opens }));
    await user.type(screen.getByPlaceholderText(placeholder), text);
  },
  otherItem: (user) => user.click(screen.getByText("Beta")),
  outcome: told(words),
});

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
    render: botsAt,
    reads: BOT_READS,
    typed: " typed",
    type: async (user, typed) => {
      await user.click(within(await screen.findByTestId("bot-office")).getByRole("button", { name: "Edit" }));
      await user.type(screen.getByLabelText("Name"), typed);
    },
    outcome: told(/The bot "Office typed" was not saved/),
  },
  {
    name: "a bot's setup wizard",
    view: "im (bots)",
    file: "im/bots/BotSetupWizard.tsx",
    render: botsAt,
    reads: BOT_READS,
    typed: " typed",
    type: async (user, typed) => {
      await screen.findByTestId("bot-office");
      await user.click(screen.getByRole("button", { name: "Setup Wizard" }));
      await user.click(screen.getByRole("button", { name: /Feishu/ }));
      for (const _ of ["agent", "idname"]) await user.click(screen.getByRole("button", { name: "Next" }));
      await user.type(screen.getByLabelText("Name"), typed);
    },
    outcome: told(/The bot ".* typed" was not saved/),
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
  draftRow({
    name: "a configuration step's .env field",
    view: "agent step",
    key: "AGENT_NAME",
    reads: ENV_READS,
    typed: " typed",
    type: async (user, typed) => {
      await user.click(await screen.findByText("Cognitive core"));
      await user.type(await screen.findByLabelText("Agent name"), typed);
    },
  }),
  draftRow({
    name: "a skill's configuration field",
    view: "skills",
    key: "MAIL_HOST",
    reads: MAIL_SKILLS,
    typed: "smtp.typed",
    type: async (user, typed) => {
      const open = await configure("mail");
      await waitFor(() => expect(open).toBeEnabled());
      await user.click(open);
      await user.type(await within(screen.getByTestId("skill-card-mail")).findByLabelText(/Host/), typed);
    },
    otherItem: async (user) => user.click(await configure("chat")),
  }),
  draftRow({
    name: "the store's platform address",
    view: "advanced step",
    key: "HUB_API_URL",
    reads: ENV_READS,
    typed: "https://hub.typed/api",
    type: async (user, typed) => {
      await user.click(await screen.findByText("Agent / Skill Store"));
      await user.type(await screen.findByPlaceholderText("https://zelmorvin.com/api"), typed);
    },
  }),
  endpointDialogRow("a new endpoint's dialog", "AddEndpointDialog", "gpt-typed", /The endpoint ".*gpt-typed.*" was not added/, async (user) => {
    await openEndpointDialog(user, "LLM Endpoints");
    return within(await screen.findByTestId("add-endpoint-dialog")).getByLabelText("Model");
  }),
  endpointDialogRow("an endpoint's edit dialog", "EditEndpointDialog", "-typed", /Changes to the endpoint "main" were not saved/, async (user) => {
    await user.click(within(await screen.findByTestId("endpoint-row-main")).getByRole("button", { name: "Edit" }));
    return within(await screen.findByTestId("edit-endpoint-dialog")).getByLabelText("Endpoint name");
  }),
  endpointDialogRow("a prompt compiler endpoint's dialog", "AuxEndpointDialog", "compiler-typed", /The endpoint "compiler-typed" was not added/, async (user) => {
    await openEndpointDialog(user, "Prompt compiler endpoints");
    return within(await screen.findByRole("dialog")).getByLabelText("Endpoint name");
  }),
  {
    name: "the web access password",
    view: "wizard (advanced)",
    file: "views/advanced/WebPasswordSection.tsx",
    // shown by the advanced step, which lives at one place
    render: (place) => createElement(WebPasswordSection, { key: placeKey({ httpApiBase: place.base, currentWorkspaceId: place.workspace }), httpApiBase: place.base }),
    reads: {},
    typed: "s3cret-typed",
    type: async (user, typed) => {
      await user.click(screen.getByText("Web Access Password"));
      await user.type(await screen.findByPlaceholderText("New password"), typed);
    },
    outcome: told(/The new web access password was not set/),
  },
  projectDialogRow("a new project's dialog", "+ 新项目", "例如：Q2 产品迭代", "Launch typed", /The project "Launch typed" was not created/),
  projectDialogRow("a new project task's dialog", "+ 新任务", "例如：设计首页原型", "Draft typed", /The task "Draft typed" was not created/),
  {
    name: "a new node's dialog",
    view: "org_editor",
    file: "views/org_editor/AddNodeDialog.tsx",
    render: viewAt(OrgEditorView),
    reads: TWO_ORGS,
    typed: "Designer typed",
    type: async (user, typed) => {
      await openOrg(user);
      await user.click(screen.getByRole("button", { name: "add node" }));
      await user.type(screen.getByPlaceholderText("例如：产品经理"), typed);
    },
    otherItem: (user) => user.click(screen.getByText("Beta")),
    outcome: told(/The node "Designer typed" was not added/),
  },
  {
    name: "a chat's alias in its dialog",
    view: "im",
    file: "views/im/RenameDialog.tsx",
    render: viewAt(ImView),
    reads: IM_READS,
    typed: "Crew typed",
    type: async (user, typed) => {
      await user.click(await screen.findByRole("button", { name: /Team TG/ }));
      await user.click(within(await screen.findByTestId("session-s1")).getByRole("button", { name: "menu" }));
      await user.click(screen.getByRole("menuitem", { name: "Set alias" }));
      await user.type(screen.getByLabelText("Enter an alias"), typed);
    },
    outcome: told(/The alias "Crew typed" was not set/),
  },
  {
    name: "an organisation console's instruction",
    view: "org_editor",
    file: "views/org_editor/OrgCommandConsole.tsx",
    // the editor mounts one console per organisation and node, at one place
    render: (place) =>
      createElement(OrgCommandConsole, { key: placeKey({ apiBaseUrl: place.base, currentWorkspaceId: place.workspace }), apiBaseUrl: place.base, orgId: "o1", orgName: "Alpha" }),
    reads: {},
    typed: "ship it typed",
    type: async (user, typed) => user.type(await screen.findByPlaceholderText(/输入/), typed),
    outcome: told(/The instruction to "Alpha" was not sent/),
  },
];

const partOf = (row: string) => `part of: ${row}`;
const ORG = partOf("views/org_editor/useOrgEditor.ts");
const DRAFT = partOf("config/useEnvManager.ts");

/**
 * Every source file that shows fields to type into, with how many it shows (test/fieldSites counts
 * them; a use of a component that renders fields for its caller counts as its fields). A field
 * added later changes its file's count, so the test fails until its place below is said.
 */
export const FIELD_COUNTS: Record<string, number> = {
  "app/components/WorkspaceSwitcher.tsx": 1,
  "auth/ConnectDialog.tsx": 1,
  "auth/LoginScreen.tsx": 1,
  "auth/ServerManager.tsx": 2,
  "im/bots/BotEditorDialog.tsx": 3,
  "im/bots/BotFields.tsx": 2,
  "im/bots/BotSetupWizard.tsx": 5,
  "platform/clipboard.ts": 1,
  "views/advanced/AdvancedStepBody.tsx": 9,
  "views/advanced/DataBackupCard.tsx": 3,
  "views/advanced/FactoryResetSection.tsx": 1,
  "views/advanced/MigrateSection.tsx": 1,
  "views/advanced/NetworkAndPlatform.tsx": 3,
  "views/advanced/WebPasswordSection.tsx": 1,
  "views/agent_manager/AgentManagerView.tsx": 5,
  "views/agent_manager/CategoryBar.tsx": 1,
  "views/chat/AskUserCard.tsx": 1,
  "views/chat/ChatView.tsx": 1,
  "views/chat/ConversationSidebar.tsx": 2,
  "views/endpoints/AddEndpointDialog.tsx": 8,
  "views/endpoints/AuxEndpointDialog.tsx": 6,
  "views/endpoints/EditEndpointDialog.tsx": 8,
  "views/feedback/BugReportDialog.tsx": 5,
  "views/hub_store/HubStoreView.tsx": 1,
  "views/identity/IdentityView.tsx": 1,
  "views/im/ImMessagesTab.tsx": 2,
  "views/im/RenameDialog.tsx": 1,
  "views/im/SessionList.tsx": 1,
  "views/mcp/McpView.tsx": 6,
  "views/memory/MemoryView.tsx": 3,
  "views/onboarding/OnboardingView.tsx": 1,
  "views/onboarding/WelcomeStep.tsx": 1,
  "views/org_editor/AddNodeDialog.tsx": 2,
  "views/org_editor/NodeCapabilitiesTab.tsx": 2,
  "views/org_editor/NodeOverviewTab.tsx": 1,
  "views/org_editor/NodePanel.tsx": 11,
  "views/org_editor/OrgCommandConsole.tsx": 1,
  "views/org_editor/OrgEditorView.tsx": 7,
  "views/org_editor/ProjectDialogs.tsx": 4,
  "views/plugins/PluginSettings.tsx": 3,
  "views/plugins/PluginsView.tsx": 1,
  "views/scheduler/SchedulerView.tsx": 5,
  "views/security/ListEditors.tsx": 2,
  "views/skills/InstalledTab.tsx": 1,
  "views/skills/SkillConfigPanel.tsx": 3,
  "views/skills/SkillDetailDialog.tsx": 1,
  "views/skills/SkillsView.tsx": 2,
  "views/wizard-steps/AgentStep.tsx": 10,
  "views/wizard-steps/ToolsStep.tsx": 10,
};

/**
 * Every file of FIELD_COUNTS that is not a row's own: the row whose editor its fields belong to
 * ("part of: <the row's file>"), or why nothing typed there is lost by leaving.
 */
export const OTHER_TEXT_FIELDS: Record<string, string> = {
  "views/advanced/AdvancedStepBody.tsx": DRAFT,
  "views/advanced/DataBackupCard.tsx": DRAFT,
  "views/advanced/NetworkAndPlatform.tsx": DRAFT,
  "views/skills/SkillConfigPanel.tsx": DRAFT,
  "views/wizard-steps/AgentStep.tsx": DRAFT,
  "views/wizard-steps/ToolsStep.tsx": DRAFT,
  "im/bots/BotFields.tsx": partOf("im/bots/BotEditorDialog.tsx"),
  "views/security/ListEditors.tsx": partOf("views/security/SecurityView.tsx"),
  "views/org_editor/OrgEditorView.tsx": ORG,
  "views/org_editor/NodePanel.tsx": ORG,
  "views/org_editor/NodeCapabilitiesTab.tsx": ORG,
  "views/org_editor/NodeOverviewTab.tsx": ORG,
  "views/chat/ChatView.tsx": "the composer: its text is kept per server and conversation in the chat's own store and shown again on return",
  "views/chat/AskUserCard.tsx": "an answer to the agent's question, in the chat, which stays mounted once shown: a view switch keeps it",
  "views/feedback/BugReportDialog.tsx": "a modal above every view, hosted by the shell: a view or workspace switch happens under it and leaves it open with its text",
  "app/components/WorkspaceSwitcher.tsx": "a new workspace's name in the top bar's pop-up list, made at Enter; it belongs to no place",
  "auth/ConnectDialog.tsx": "the address of a server to connect to: typed before any place, nothing of one",
  "auth/LoginScreen.tsx": "a password to sign in with: typed before any place, nothing of one",
  "auth/ServerManager.tsx": "a server's name and address, typed before any place",
  "views/onboarding/OnboardingView.tsx": "the agreement's confirmation, typed in the onboarding, before any place",
  "views/onboarding/WelcomeStep.tsx": "the onboarding's data folder, before any place",
  "views/advanced/FactoryResetSection.tsx": "the confirmation word of a reset: typed to act at once, nothing to keep",
  "views/advanced/MigrateSection.tsx": "the target folder of a data-root move, on this computer: acted on at once, no place's data",
  "views/agent_manager/CategoryBar.tsx": "a new category's name, made at Enter",
  "views/plugins/PluginsView.tsx": "a plug-in's address to install, acted on at Enter",
  "views/skills/SkillsView.tsx": "the marketplace's search and a skill's address to install, acted on at once",
  "views/skills/InstalledTab.tsx": "a filter of the list shown",
  "views/hub_store/HubStoreView.tsx": "a search of the store",
  "views/im/ImMessagesTab.tsx": "a date filter of the messages shown",
  "platform/clipboard.ts": "a hidden, read-only text area that holds the text being copied for a moment: nothing is typed into it",
};
