// View ids, their hash routes and the configuration steps.

export const VIEW_IDS = [
  "chat",
  "im",
  "skills",
  "mcp",
  "scheduler",
  "memory",
  "status",
  "token_stats",
  "identity",
  "dashboard",
  "org_editor",
  "agent_manager",
  "agent_store",
  "skill_store",
  "wizard",
  "docs",
  "security",
  "plugins",
  "onboarding",
] as const;

export type ViewId = (typeof VIEW_IDS)[number];

/** Hash route of each view that has one (without "#/"). */
export const VIEW_ROUTES: Partial<Record<ViewId, string>> = {
  chat: "chat",
  im: "im",
  skills: "skills",
  mcp: "mcp",
  scheduler: "scheduler",
  memory: "memory",
  status: "status",
  token_stats: "token-stats",
  identity: "identity",
  dashboard: "dashboard",
  org_editor: "org-editor",
  agent_manager: "agent-manager",
  agent_store: "agent-store",
  skill_store: "skill-store",
  wizard: "wizard",
  docs: "docs",
  security: "security",
};

export const CONFIG_STEPS = ["llm", "im", "tools", "agent", "advanced"] as const;
export type ConfigStep = (typeof CONFIG_STEPS)[number];
export const DEFAULT_CONFIG_STEP: ConfigStep = "llm";

/** Title and description keys of each configuration step. */
export const CONFIG_STEP_KEYS: Record<ConfigStep, { title: string; desc: string }> = {
  llm: { title: "config.step.endpoints", desc: "config.step.endpointsDesc" },
  im: { title: "config.imTitle", desc: "config.step.imDesc" },
  tools: { title: "config.step.tools", desc: "config.step.toolsDesc" },
  agent: { title: "config.step.agent", desc: "config.step.agentDesc" },
  advanced: { title: "config.step.advanced", desc: "config.step.advancedDesc" },
};

export interface ParsedRoute {
  view: ViewId;
  step?: ConfigStep;
}

const VIEW_BY_ROUTE = new Map<string, ViewId>(
  Object.entries(VIEW_ROUTES).map(([view, route]) => [route, view as ViewId]),
);

export function isConfigStep(value: string): value is ConfigStep {
  return (CONFIG_STEPS as readonly string[]).includes(value);
}

/** The view (and step) a location hash names; null for an empty or unknown hash. */
export function parseHashRoute(hash: string): ParsedRoute | null {
  const route = hash.replace(/^#/, "").replace(/^\//, "");
  if (!route) return null;
  const view = VIEW_BY_ROUTE.get(route);
  if (view) return { view };
  const config = /^config\/(.+)$/.exec(route);
  if (config && isConfigStep(config[1])) return { view: "wizard", step: config[1] };
  return null;
}

/** The hash of a view ("#/config/<step>" for the configuration view at a step); "" for views without a route. */
export function buildHashRoute(view: ViewId, step?: ConfigStep): string {
  if (view === "wizard" && step) return `#/config/${step}`;
  const route = VIEW_ROUTES[view];
  return route ? `#/${route}` : "";
}
