// The navigation column: views, groups, configuration steps, multi-agent switch, footer.
import { useEffect, useState, type ComponentType } from "react";
import { useTranslation } from "react-i18next";
import {
  Activity,
  BookOpen,
  Bot,
  Brain,
  Bug,
  CalendarClock,
  ChartColumn,
  ChevronDown,
  ChevronRight,
  CircleUser,
  Code,
  Cpu,
  GitBranch,
  Globe,
  LayoutDashboard,
  MessageSquare,
  MessagesSquare,
  Network,
  Package,
  Plug,
  Puzzle,
  Settings,
  Shield,
  SlidersHorizontal,
  Sparkles,
  Store,
  Users,
  Wrench,
} from "lucide-react";
import { IS_WEB, openExternalUrl } from "../../platform";
import { CODE_HOST_PAGES, WEBSITE_URL } from "../../ui/links";
import { CONFIG_STEP_KEYS, CONFIG_STEPS, type ConfigStep, type ViewId } from "../../services/routes";

type Icon = ComponentType<{ size?: number }>;

interface NavItem {
  view: ViewId;
  labelKey: string;
  icon: Icon;
  beta?: boolean;
}

interface NavGroup {
  id: string;
  labelKey: string;
  icon: Icon;
  items: NavItem[];
}

const TOP_ITEMS: NavItem[] = [
  { view: "chat", labelKey: "sidebar.chat", icon: MessageSquare },
  { view: "im", labelKey: "sidebar.im", icon: MessagesSquare },
  { view: "status", labelKey: "sidebar.status", icon: Activity },
];

const CAPABILITIES: NavGroup = {
  id: "capabilities",
  labelKey: "sidebar.groupCapabilities",
  icon: Sparkles,
  items: [
    { view: "skills", labelKey: "sidebar.skills", icon: Sparkles },
    { view: "mcp", labelKey: "sidebar.mcp", icon: Plug, beta: true },
    { view: "plugins", labelKey: "sidebar.plugins", icon: Puzzle, beta: true },
    { view: "memory", labelKey: "sidebar.memory", icon: Brain, beta: true },
    { view: "scheduler", labelKey: "sidebar.scheduler", icon: CalendarClock, beta: true },
  ],
};
const MONITOR: NavGroup = {
  id: "monitor",
  labelKey: "sidebar.groupMonitor",
  icon: ChartColumn,
  items: [
    { view: "token_stats", labelKey: "sidebar.tokenStats", icon: ChartColumn },
    { view: "security", labelKey: "sidebar.security", icon: Shield },
  ],
};
const MULTI_AGENT: NavGroup = {
  id: "multiAgent",
  labelKey: "sidebar.groupMultiAgent",
  icon: Users,
  items: [
    { view: "dashboard", labelKey: "sidebar.dashboard", icon: LayoutDashboard, beta: true },
    { view: "org_editor", labelKey: "sidebar.orgEditor", icon: Network, beta: true },
    { view: "agent_manager", labelKey: "sidebar.agentManager", icon: Bot },
  ],
};
const STORE: NavGroup = {
  id: "store",
  labelKey: "sidebar.groupStore",
  icon: Store,
  items: [
    { view: "agent_store", labelKey: "sidebar.agentStore", icon: Store, beta: true },
    { view: "skill_store", labelKey: "sidebar.skillStore", icon: Package, beta: true },
  ],
};

const STEP_ICONS: Record<ConfigStep, Icon> = {
  llm: Cpu,
  im: MessagesSquare,
  tools: Wrench,
  agent: Bot,
  advanced: SlidersHorizontal,
};

const HIDDEN_WHEN_DISABLED = new Set<ViewId>(["im", "skills", "mcp"]);
const DIMMED_WHEN_DISABLED = new Set<ViewId>(["memory", "scheduler", "token_stats"]);

export interface SidebarProps {
  view: ViewId;
  step: ConfigStep;
  collapsed: boolean;
  narrow: boolean;
  mobileOpen: boolean;
  onToggleCollapse: () => void;
  onExpand: () => void;
  onSelectView: (view: ViewId) => void;
  onSelectStep: (step: ConfigStep) => void;
  disabledViews: string[];
  multiAgentEnabled: boolean;
  onToggleMultiAgent: (enabled: boolean) => void;
  storeVisible: boolean;
  desktopVersion: string;
  backendVersion: string | null;
  serviceRunning: boolean;
  onOpenBugReport: () => void;
}

export function Sidebar(props: SidebarProps) {
  const { t } = useTranslation();
  const { view, step, collapsed, disabledViews } = props;
  const [openGroups, setOpenGroups] = useState<Set<string>>(new Set());
  const [configOpen, setConfigOpen] = useState(false);
  const groups = [
    CAPABILITIES,
    MONITOR,
    ...(props.multiAgentEnabled ? [MULTI_AGENT] : []),
    ...(props.storeVisible ? [STORE] : []),
  ];

  // switching to a view of a closed group opens that group
  const activeGroup = groups.find((group) => group.items.some((item) => item.view === view))?.id;
  useEffect(() => {
    if (activeGroup) setOpenGroups((open) => (open.has(activeGroup) ? open : new Set(open).add(activeGroup)));
  }, [activeGroup]);

  const toggleGroup = (id: string) =>
    setOpenGroups((open) => {
      const next = new Set(open);
      if (next.has(id)) next.delete(id);
      else next.add(id);
      return next;
    });

  const renderItem = (item: NavItem) => {
    const disabled = disabledViews.includes(item.view);
    if (disabled && HIDDEN_WHEN_DISABLED.has(item.view)) return null;
    const label = t(item.labelKey);
    const Icon = item.icon;
    return (
      <button
        key={item.view}
        type="button"
        className={`nav-item${view === item.view ? " active" : ""}`}
        style={disabled && DIMMED_WHEN_DISABLED.has(item.view) ? { opacity: 0.4 } : undefined}
        title={collapsed ? label : undefined}
        aria-label={label}
        data-view={item.view}
        onClick={() => props.onSelectView(item.view)}
      >
        <Icon size={16} />
        {!collapsed && (
          <span>
            {label}
            {item.beta && <sup className="beta-mark">Beta</sup>}
          </span>
        )}
      </button>
    );
  };

  const openLink = (url: string) => void openExternalUrl(url);
  const className = ["sidebar", collapsed ? "collapsed" : "", props.mobileOpen ? "mobile-open" : ""].join(" ");

  return (
    <aside className={className.trim()} data-testid="sidebar">
      <div className="sidebar-header">
        <button
          type="button"
          className="sidebar-logo"
          title={t(collapsed ? "sidebar.expand" : "sidebar.collapse")}
          onClick={props.onToggleCollapse}
        >
          <img src={`${import.meta.env.BASE_URL}logo.png`} alt="" width={28} height={28} />
        </button>
        {!collapsed && (
          <div>
            <div className="brand-title">{t("brand.title")}</div>
            <div className="text-muted-foreground text-xs">{t("brand.sub")}</div>
          </div>
        )}
      </div>

      <nav className="sidebar-nav">
        {TOP_ITEMS.map(renderItem)}
        {groups.map((group) => {
          const open = openGroups.has(group.id) || collapsed;
          const GroupIcon = group.icon;
          return (
            <div key={group.id} className="nav-group">
              <button
                type="button"
                className="nav-item nav-group-label"
                title={collapsed ? t(group.labelKey) : undefined}
                aria-expanded={open}
                onClick={() => toggleGroup(group.id)}
              >
                {open && !collapsed ? <ChevronDown size={14} /> : collapsed ? <GroupIcon size={14} /> : <ChevronRight size={14} />}
                {!collapsed && <span>{t(group.labelKey)}</span>}
              </button>
              {open && group.items.map(renderItem)}
            </div>
          );
        })}

        <div className="nav-group">
          <button
            type="button"
            className="nav-item nav-group-label"
            title={collapsed ? t("sidebar.config") : undefined}
            aria-expanded={configOpen}
            onClick={() => {
              if (collapsed) {
                props.onExpand();
                setConfigOpen(true);
              } else setConfigOpen(!configOpen);
            }}
          >
            <Settings size={14} />
            {!collapsed && <span>{t("sidebar.config")}</span>}
            {!collapsed && (configOpen ? <ChevronDown size={14} /> : <ChevronRight size={14} />)}
          </button>
          {configOpen &&
            !collapsed &&
            CONFIG_STEPS.flatMap((configStep) => {
              const Icon = STEP_ICONS[configStep];
              const entry = (
                <button
                  key={configStep}
                  type="button"
                  className={`nav-item${view === "wizard" && step === configStep ? " active" : ""}`}
                  data-step={configStep}
                  onClick={() => props.onSelectStep(configStep)}
                >
                  <Icon size={16} />
                  <span>{t(CONFIG_STEP_KEYS[configStep].title)}</span>
                </button>
              );
              if (configStep !== "agent") return [entry];
              return [
                entry,
                <button
                  key="identity"
                  type="button"
                  className={`nav-item${view === "identity" ? " active" : ""}`}
                  onClick={() => props.onSelectView("identity")}
                >
                  <CircleUser size={16} />
                  <span>{t("sidebar.identity")}</span>
                </button>,
              ];
            })}
        </div>
      </nav>

      {!collapsed && (
        <label className="multi-agent-switch">
          <span>
            {t("config.multiAgentMode")} <span className="beta-mark">{t("config.multiAgentBeta")}</span>
          </span>
          <input
            type="checkbox"
            role="switch"
            checked={props.multiAgentEnabled}
            onChange={(event) => props.onToggleMultiAgent(event.target.checked)}
          />
          <span className="text-muted-foreground text-xs">
            {t(props.multiAgentEnabled ? "config.multiAgentOn" : "config.multiAgentOff")}
          </span>
        </label>
      )}

      <footer className="sidebar-footer">
        {!collapsed && (
          <div className="sidebar-versions text-muted-foreground text-xs">
            <div>
              {IS_WEB ? "Web" : "Desktop"} v{props.desktopVersion}
            </div>
            {props.backendVersion ? (
              <div>Backend v{props.backendVersion}</div>
            ) : (
              props.serviceRunning && <div>Backend: -</div>
            )}
          </div>
        )}
        <div className="sidebar-links">
          <button type="button" title={t("sidebar.website")} onClick={() => openLink(WEBSITE_URL)}>
            <Globe size={14} />
            {!collapsed && <span>{t("sidebar.website")}</span>}
          </button>
          {props.serviceRunning && (
            <button type="button" title={t("feedback.trigger")} onClick={props.onOpenBugReport}>
              <Bug size={14} />
              {!collapsed && <span>{t("feedback.trigger")}</span>}
            </button>
          )}
          <button type="button" title={t("sidebar.docs")} onClick={() => props.onSelectView("docs")}>
            <BookOpen size={14} />
            {!collapsed && <span>{t("sidebar.docs")}</span>}
          </button>
          {CODE_HOST_PAGES.map((page, index) => {
            const Icon = index === 0 ? Code : GitBranch;
            return (
              <button key={page.url} type="button" title={page.label} onClick={() => openLink(page.url)}>
                <Icon size={14} />
                {!collapsed && <span>{page.label}</span>}
              </button>
            );
          })}
        </div>
      </footer>
    </aside>
  );
}
