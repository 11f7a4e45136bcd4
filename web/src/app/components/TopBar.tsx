// The bar above the content: workspace, service state, connection and page settings.
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { Languages, Menu, Monitor, Moon, RefreshCw, Sun } from "lucide-react";
import { changeLanguage, LANGUAGES, menuLanguage } from "../../i18n";
import {
  getThemePreference,
  IS_DESKTOP,
  IS_MOBILE_APP,
  localBackendUrl,
  openExternalUrl,
  setThemePreference,
  THEME_CHANGE_EVENT,
  type ThemePreference,
} from "../../platform";
import type { DataMode, WorkspaceSummary } from "../../api/types";
import { RemoteUrlCopier } from "./RemoteUrlCopier";
import { WorkspaceSwitcher } from "./WorkspaceSwitcher";

export interface TopBarProps {
  narrow: boolean;
  onOpenMenu: () => void;
  activeServerName: string | null;
  onOpenServerManager: () => void;
  workspaces: WorkspaceSummary[];
  currentWorkspaceId: string | null;
  onSwitchWorkspace: (id: string) => void;
  onQuickCreateWorkspace: (name: string) => Promise<boolean>;
  /** The service runs for this workspace. */
  serviceRunning: boolean;
  /** The name of the workspace whose backend answers on this workspace's port instead. */
  servedBy: string | null;
  /** The address the page talks to (the local one unless connected to a remote backend). */
  apiBaseUrl: string;
  endpointCount: number;
  dataMode: DataMode;
  onLogout: () => void;
  onDisconnect: () => void;
  onConnect: () => void;
  onStart: () => void;
  /** Restarts the service, where another workspace's backend answers on this one's port. */
  onRestart: () => void;
  onRefresh: () => void;
}

const THEME_ICONS = { system: Monitor, light: Sun, dark: Moon } as const;

function useThemePreference(): ThemePreference {
  const [preference, setPreference] = useState(getThemePreference);
  useEffect(() => {
    const update = () => setPreference(getThemePreference());
    window.addEventListener(THEME_CHANGE_EVENT, update);
    return () => window.removeEventListener(THEME_CHANGE_EVENT, update);
  }, []);
  return preference;
}

export function TopBar(props: TopBarProps) {
  const { t, i18n } = useTranslation();
  const theme = useThemePreference();
  const ThemeIcon = THEME_ICONS[theme];
  const address = props.apiBaseUrl || localBackendUrl();

  return (
    <header className="topbar">
      {props.narrow && (
        <button type="button" className="topbar-menu-button" aria-label="menu" onClick={props.onOpenMenu}>
          <Menu size={18} />
        </button>
      )}
      {IS_MOBILE_APP && (
        <button type="button" className="topbar-chip" title={t("server.switchServer")} onClick={props.onOpenServerManager}>
          {props.activeServerName ?? "-"}
        </button>
      )}
      <WorkspaceSwitcher
        workspaces={props.workspaces}
        currentWorkspaceId={props.currentWorkspaceId}
        onSwitch={props.onSwitchWorkspace}
        onQuickCreate={props.onQuickCreateWorkspace}
      />
      <span
        className="topbar-status topbar-status-chip"
        data-testid="service-chip"
        title={props.servedBy === null ? undefined : t("topbar.runningOtherHint", { name: props.servedBy })}
      >
        {props.serviceRunning ? (
          <>
            <span className="status-dot ok" /> {t("topbar.running")}
          </>
        ) : props.servedBy !== null ? (
          <>
            <span className="status-dot warn" /> {t("topbar.runningOther", { name: props.servedBy })}
          </>
        ) : (
          t("topbar.stopped")
        )}
      </span>
      {IS_DESKTOP && props.serviceRunning && (
        <>
          <button
            type="button"
            className="topbar-chip topbar-web-access"
            onClick={() => void openExternalUrl(`${address}/web`)}
          >
            {t("topbar.webAccess")}
          </button>
          <RemoteUrlCopier address={props.apiBaseUrl} />
        </>
      )}
      <span className="topbar-status topbar-endpoints">{t("topbar.endpoints", { count: props.endpointCount })}</span>
      {props.dataMode === "remote" && IS_DESKTOP && <span className="topbar-pill">{t("connect.remoteMode")}</span>}

      <div className="topbar-right">
        {!IS_DESKTOP && (
          <button type="button" className="btn-secondary" onClick={props.onLogout}>
            {t("topbar.logout")}
          </button>
        )}
        {/* only a remote backend can be disconnected from: the local one runs on until stopped */}
        {IS_DESKTOP && props.dataMode === "remote" && (
          <button type="button" className="btn-secondary" onClick={props.onDisconnect}>
            {t("topbar.disconnect")}
          </button>
        )}
        {IS_DESKTOP && !props.serviceRunning && (
          <>
            <button type="button" className="btn-secondary" onClick={props.onConnect}>
              {t("topbar.connect")}
            </button>
            {props.servedBy === null ? (
              <button type="button" className="btn-primary" onClick={props.onStart}>
                {t("topbar.start")}
              </button>
            ) : (
              <button type="button" className="btn-primary" onClick={props.onRestart}>
                {t("status.restart")}
              </button>
            )}
          </>
        )}
        <button type="button" className="topbar-icon" title={t("topbar.refresh")} onClick={props.onRefresh}>
          <RefreshCw size={16} />
        </button>
        <label className="topbar-icon" title={t("topbar.themeLabel")}>
          <ThemeIcon size={16} />
          <select
            aria-label={t("topbar.themeLabel")}
            value={theme}
            onChange={(event) => setThemePreference(event.target.value as ThemePreference)}
          >
            <option value="system">{t("topbar.themeSystem")}</option>
            <option value="light">{t("topbar.themeLight")}</option>
            <option value="dark">{t("topbar.themeDark")}</option>
          </select>
        </label>
        <label className="topbar-icon" title={t("topbar.langLabel")}>
          <Languages size={16} />
          <select
            aria-label={t("topbar.langLabel")}
            value={menuLanguage(i18n.language)}
            onChange={(event) => void changeLanguage(event.target.value)}
          >
            {LANGUAGES.map((language) => (
              <option key={language.code} value={language.code}>
                {language.label}
              </option>
            ))}
          </select>
        </label>
      </div>
    </header>
  );
}
