// One plug-in: icon, name, level, state, its actions and the one panel open for it.
import { Bot, FileCode2, Puzzle, Server } from "lucide-react";
import { useState, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { iconUrl } from "./pluginsApi";
import { categoryLabel, levelLabel, shownCategory, type PluginRecord } from "./pluginsModel";

export type PanelKind = "docs" | "settings" | "permissions" | "logs";

function TypeSymbol({ type }: { type?: string }) {
  if (type === "python") return <FileCode2 size={22} />;
  if (type === "mcp") return <Server size={22} />;
  if (type === "skill") return <Bot size={22} />;
  return <Puzzle size={22} />;
}

function PluginIcon({ base, plugin }: { base: string; plugin: PluginRecord }) {
  const [broken, setBroken] = useState(false);
  if (!plugin.has_icon || broken) return <span data-testid="plugin-symbol"><TypeSymbol type={plugin.type} /></span>;
  return <img src={iconUrl(base, plugin.id)} alt="" width={28} height={28} className="rounded-md" onError={() => setBroken(true)} />;
}

export interface CardActions {
  togglePanel: (kind: PanelKind) => void;
  openFolder: () => void;
  exportArchive: () => void;
  setEnabled: (enabled: boolean) => void;
  remove: () => void;
}

export function PluginCard(props: { base: string; plugin: PluginRecord; actions: CardActions; panel: ReactNode }) {
  const { t, i18n } = useTranslation();
  const { plugin, actions } = props;
  const pending = (plugin.pending_permissions ?? []).length > 0;
  const level = plugin.permission_level;
  const button = (label: string, onClick: () => void) => (
    <button type="button" className="vk-chip" onClick={onClick}>
      {label}
    </button>
  );
  return (
    <div id={`plugin-${plugin.id}`} className={`card plug-card${pending ? " is-pending" : ""}`} data-testid={`plugin-${plugin.id}`}>
      <div className="flex flex-wrap items-start gap-3">
        <PluginIcon base={props.base} plugin={plugin} />
        <div className="min-w-0 flex-1">
          <div className="flex flex-wrap items-center gap-2">
            <span className="font-semibold">{plugin.name}</span>
            {level && <span className={`plug-level is-${level}`}>{levelLabel(level, i18n.language)}</span>}
            {pending && <span className="plug-level is-advanced">{t("plugins.permPending")}</span>}
          </div>
          <div className="text-xs text-muted-foreground">
            v{plugin.version} · {categoryLabel(shownCategory(plugin), i18n.language)}
            {plugin.author ? ` · ${plugin.author}` : ""}
          </div>
        </div>
        <div className="flex flex-wrap items-center gap-1">
          {plugin.status === "failed" && <span className="text-destructive text-xs">{t("plugins.failed")}</span>}
          {(plugin.permissions ?? []).length > 0 && button(t("plugins.permManage"), () => actions.togglePanel("permissions"))}
          {plugin.has_readme && button(t("plugins.viewDocs"), () => actions.togglePanel("docs"))}
          {plugin.has_config_schema && button(t("plugins.settings"), () => actions.togglePanel("settings"))}
          {button(t("plugins.openFolder"), actions.openFolder)}
          {button(t("plugins.export"), actions.exportArchive)}
          {button(t("plugins.viewLogs"), () => actions.togglePanel("logs"))}
          {plugin.enabled === false ? button(t("plugins.enable"), () => actions.setEnabled(true)) : button(t("plugins.disable"), () => actions.setEnabled(false))}
          {button(t("plugins.remove"), actions.remove)}
        </div>
      </div>
      {plugin.description && <p className="text-sm">{plugin.description}</p>}
      {(plugin.tags ?? []).length > 0 && (
        <div className="flex flex-wrap gap-1">
          {plugin.tags!.map((tag) => (
            <span key={tag} className="plug-tag">
              {tag}
            </span>
          ))}
        </div>
      )}
      {plugin.error && !pending && <p className="text-sm text-destructive">{plugin.error}</p>}
      {props.panel}
    </div>
  );
}

