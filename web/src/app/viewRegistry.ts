// One lazily loaded module per view, each in its own folder under src/views/.
// A view's screen is replaced by editing its folder; add new views here.
import { lazy, type ComponentType, type LazyExoticComponent } from "react";
import type { ViewProps } from "./AppServices";
import type { ViewId } from "./routes";
import type { OnboardingViewProps } from "../views/onboarding/OnboardingView";
import type { WizardViewProps } from "../views/wizard/WizardView";

type LazyView<P> = LazyExoticComponent<ComponentType<P>>;

/** Views rendered by the generic content area (the configuration view and the onboarding have props of their own). */
export const VIEW_REGISTRY: Record<Exclude<ViewId, "wizard" | "onboarding">, LazyView<ViewProps>> = {
  chat: lazy(() => import("../views/chat/ChatView")),
  im: lazy(() => import("../views/im/ImView")),
  skills: lazy(() => import("../views/skills/SkillsView")),
  mcp: lazy(() => import("../views/mcp/McpView")),
  scheduler: lazy(() => import("../views/scheduler/SchedulerView")),
  memory: lazy(() => import("../views/memory/MemoryView")),
  status: lazy(() => import("../views/status/StatusView")),
  token_stats: lazy(() => import("../views/token_stats/TokenStatsView")),
  identity: lazy(() => import("../views/identity/IdentityView")),
  dashboard: lazy(() => import("../views/dashboard/DashboardView")),
  org_editor: lazy(() => import("../views/org_editor/OrgEditorView")),
  agent_manager: lazy(() => import("../views/agent_manager/AgentManagerView")),
  agent_store: lazy(() => import("../views/agent_store/AgentStoreView")),
  skill_store: lazy(() => import("../views/skill_store/SkillStoreView")),
  docs: lazy(() => import("../views/docs/DocsView")),
  security: lazy(() => import("../views/security/SecurityView")),
  plugins: lazy(() => import("../views/plugins/PluginsView")),
};

export const WizardView: LazyView<WizardViewProps> = lazy(() => import("../views/wizard/WizardView"));
export const OnboardingView: LazyView<OnboardingViewProps> = lazy(() => import("../views/onboarding/OnboardingView"));
export const BugReportDialog = lazy(() => import("../views/feedback/BugReportDialog"));
