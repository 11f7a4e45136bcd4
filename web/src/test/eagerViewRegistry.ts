// The view registry without lazy loading, for tests: a lazily loaded module
// resolves outside act() and React warns about it.
import ChatView from "../views/chat/ChatView";
import ImView from "../views/im/ImView";
import SkillsView from "../views/skills/SkillsView";
import McpView from "../views/mcp/McpView";
import SchedulerView from "../views/scheduler/SchedulerView";
import MemoryView from "../views/memory/MemoryView";
import StatusView from "../views/status/StatusView";
import TokenStatsView from "../views/token_stats/TokenStatsView";
import IdentityView from "../views/identity/IdentityView";
import DashboardView from "../views/dashboard/DashboardView";
import OrgEditorView from "../views/org_editor/OrgEditorView";
import AgentManagerView from "../views/agent_manager/AgentManagerView";
import AgentStoreView from "../views/agent_store/AgentStoreView";
import SkillStoreView from "../views/skill_store/SkillStoreView";
import DocsView from "../views/docs/DocsView";
import SecurityView from "../views/security/SecurityView";
import PluginsView from "../views/plugins/PluginsView";
import WizardView from "../views/wizard/WizardView";
import OnboardingView from "../views/onboarding/OnboardingView";
import BugReportDialog from "../views/feedback/BugReportDialog";
import type { VIEW_REGISTRY as Registry } from "../app/viewRegistry";

export const VIEW_REGISTRY = {
  chat: ChatView,
  im: ImView,
  skills: SkillsView,
  mcp: McpView,
  scheduler: SchedulerView,
  memory: MemoryView,
  status: StatusView,
  token_stats: TokenStatsView,
  identity: IdentityView,
  dashboard: DashboardView,
  org_editor: OrgEditorView,
  agent_manager: AgentManagerView,
  agent_store: AgentStoreView,
  skill_store: SkillStoreView,
  docs: DocsView,
  security: SecurityView,
  plugins: PluginsView,
} as unknown as typeof Registry;

export { BugReportDialog, OnboardingView, WizardView };
