// One lazily loaded module per view, each in its own folder under src/views/.
// A view's screen is replaced by editing its folder; add new views to the loader table.
import { lazy, type ComponentType, type LazyExoticComponent } from "react";
import type { ViewProps } from "../services/AppServices";
import type { ViewId } from "../services/routes";
import type { OnboardingViewProps } from "../views/onboarding/OnboardingView";
import type { WizardViewProps } from "../views/wizard/WizardView";
import type { BugReportDialogProps } from "../views/feedback/BugReportDialog";

type Loader<P> = () => Promise<{ default: ComponentType<P> }>;

/** Views rendered by the generic content area (the configuration view and the onboarding have props of their own). */
export type ContentViewId = Exclude<ViewId, "wizard" | "onboarding">;

export const VIEW_LOADERS: Record<ContentViewId, Loader<ViewProps>> = {
  chat: () => import("../views/chat/ChatView"),
  im: () => import("../views/im/ImView"),
  skills: () => import("../views/skills/SkillsView"),
  mcp: () => import("../views/mcp/McpView"),
  scheduler: () => import("../views/scheduler/SchedulerView"),
  memory: () => import("../views/memory/MemoryView"),
  status: () => import("../views/status/StatusView"),
  token_stats: () => import("../views/token_stats/TokenStatsView"),
  identity: () => import("../views/identity/IdentityView"),
  dashboard: () => import("../views/dashboard/DashboardView"),
  org_editor: () => import("../views/org_editor/OrgEditorView"),
  agent_manager: () => import("../views/agent_manager/AgentManagerView"),
  agent_store: () => import("../views/agent_store/AgentStoreView"),
  skill_store: () => import("../views/skill_store/SkillStoreView"),
  docs: () => import("../views/docs/DocsView"),
  security: () => import("../views/security/SecurityView"),
  plugins: () => import("../views/plugins/PluginsView"),
};

export const WIZARD_LOADER: Loader<WizardViewProps> = () => import("../views/wizard/WizardView");
export const ONBOARDING_LOADER: Loader<OnboardingViewProps> = () => import("../views/onboarding/OnboardingView");
export const BUG_REPORT_LOADER: Loader<BugReportDialogProps> = () => import("../views/feedback/BugReportDialog");

export const VIEW_REGISTRY = Object.fromEntries(
  Object.entries(VIEW_LOADERS).map(([id, load]) => [id, lazy(load)]),
) as Record<ContentViewId, LazyExoticComponent<ComponentType<ViewProps>>>;
export const WizardView = lazy(WIZARD_LOADER);
export const OnboardingView = lazy(ONBOARDING_LOADER);
export const BugReportDialog = lazy(BUG_REPORT_LOADER);
