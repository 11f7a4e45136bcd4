// The plug-ins view: install, enable, configure, grant and inspect the backend's plug-ins.
import { AlertTriangle, Puzzle } from "lucide-react";
import { useMemo, useState } from "react";
import { useTranslation } from "react-i18next";
import type { ViewProps } from "../../services/AppServices";
import { downloadFile, showInFolder } from "../../platform";
import { actionErrorText } from "../../ui/actionError";
import { ReadState } from "../../ui/ReadState";
import { readSucceeded, useOnceTrue, useRead } from "../../ui/useRead";
import { LogsPanel, PermissionsPanel } from "./PluginPanels";
import { PluginCard, type PanelKind } from "./PluginCard";
import { PluginReadme } from "./PluginReadme";
import { PluginSettings } from "./PluginSettings";
import * as api from "./pluginsApi";
import { categoryChips, categoryLabel, isUnavailable, permissionLabel, shownCategory, type PluginRecord } from "./pluginsModel";
import "../../ui/viewKit.css";
import "./plugins.css";
import { placeScoped } from "../../services/placeScoped";

function PluginsView({ visible, httpApiBase }: ViewProps) {
  const { t, i18n } = useTranslation();
  const base = httpApiBase;
  // the list loads the first time the view is shown, later on Refresh and after changes
  const opened = useOnceTrue(visible);
  const list = useRead(
    useMemo(() => (opened ? () => api.listPlugins(base) : null), [opened, base]),
    "Plugins",
  );
  const plugins = list.data?.plugins ?? [];
  const failed = list.data?.failed ?? {};
  const unavailable = list.failed && isUnavailable(list.error);
  const [installing, setInstalling] = useState(false);
  const [granting, setGranting] = useState(false);
  const [banner, setBanner] = useState("");
  const [source, setSource] = useState("");
  const [category, setCategory] = useState("all");
  const [panel, setPanel] = useState<{ id: string; kind: PanelKind } | null>(null);
  const [readmes, setReadmes] = useState<Record<string, string>>({});

  const load = async (withIndicator: boolean) => {
    setBanner("");
    await list.reload({ quiet: !withIndicator });
  };
  const setPlugins = (change: (list: PluginRecord[]) => PluginRecord[]) =>
    list.setData((answer) => answer && { ...answer, plugins: change(answer.plugins) });

  /** Runs an action; its failure is said as what was not done (`failed`) and why. */
  const guarded = async (failed: string, work: () => Promise<void>) => {
    try {
      await work();
    } catch (error) {
      setBanner(t("load.notDone", { what: t(failed), detail: actionErrorText(error) }));
    }
  };

  const installNow = async () => {
    const text = source.trim();
    if (!text || installing || unavailable) return;
    setInstalling(true);
    await guarded("plugins.installFailed", async () => {
      await api.install(base, text);
      setSource("");
      await load(false);
    });
    setInstalling(false);
  };

  const changePermissions = async (id: string, action: "grant" | "revoke", permissions: string[]) => {
    setGranting(true);
    await guarded("plugins.permissionsFailed", async () => {
      await api.changePermissions(base, id, action, permissions);
      await load(false);
    });
    setGranting(false);
  };

  const togglePanel = (id: string, kind: PanelKind) => {
    if (panel?.id === id && panel.kind === kind) {
      setPanel(null);
      return;
    }
    setPanel({ id, kind });
    document.getElementById(`plugin-${id}`)?.scrollIntoView?.({ behavior: "smooth", block: "nearest" });
    if (kind === "docs" && readmes[id] === undefined) {
      api.readme(base, id).then(
        (text) => setReadmes((old) => ({ ...old, [id]: text || t("plugins.noReadme") })),
        () => setReadmes((old) => ({ ...old, [id]: t("plugins.readmeLoadFail") })),
      );
    }
  };

  const panelFor = (plugin: PluginRecord) => {
    if (panel?.id !== plugin.id) return null;
    switch (panel.kind) {
      case "docs":
        return readmes[plugin.id] === undefined ? (
          <p className="text-sm text-muted-foreground">{t("plugins.loading")}</p>
        ) : (
          <div className="plug-panel plug-docs" data-testid="plugin-docs">
            <PluginReadme text={readmes[plugin.id]} />
          </div>
        );
      case "settings":
        return <PluginSettings base={base} id={plugin.id} />;
      case "permissions":
        return (
          <PermissionsPanel plugin={plugin} granting={granting} onChange={(action, ids) => void changePermissions(plugin.id, action, ids)} onClose={() => setPanel(null)} />
        );
      case "logs":
        return <LogsPanel base={base} id={plugin.id} />;
    }
  };

  const withPending = plugins.filter((plugin) => (plugin.pending_permissions ?? []).length > 0);
  const shown = plugins.filter((plugin) => category === "all" || shownCategory(plugin) === category);
  const failedEntries = Object.entries(failed);

  return (
    <div className="plug-view">
      <div className="flex items-baseline gap-2">
        <h2 className="text-lg font-semibold">{t("plugins.title")}</h2>
        {/* a count of what was read, never of a failed read */}
        {readSucceeded(list) && <span className="text-sm text-muted-foreground">{t("plugins.installed", { count: plugins.length })}</span>}
      </div>
      <p className="text-sm text-muted-foreground">{t("plugins.desc")}</p>
      <div className="flex gap-2">
        <input
          className="vk-input flex-1"
          placeholder={t("plugins.installPlaceholder")}
          value={source}
          onChange={(e) => setSource(e.target.value)}
          onKeyDown={(e) => e.key === "Enter" && void installNow()}
        />
        <button type="button" className="btn-primary" disabled={installing || !source.trim() || unavailable} onClick={() => void installNow()}>
          {t(installing ? "plugins.installing" : "plugins.install")}
        </button>
        <button type="button" className="btn-secondary" onClick={() => void load(false)}>
          {t("plugins.refresh")}
        </button>
      </div>
      {unavailable && <div className="vk-warn">{t("plugins.notAvailable")}</div>}
      {banner && <div className="vk-error" role="alert">{banner}</div>}
      {withPending.length > 0 && (
        <div className="vk-warn" data-testid="pending-banner">
          <div className="flex items-center gap-2 font-semibold">
            <AlertTriangle size={16} />
            {t("plugins.permPendingTitle")}
          </div>
          <p className="text-sm">{t("plugins.permPendingDesc")}</p>
          {withPending.map((plugin) => (
            <div key={plugin.id} className="flex items-center gap-2 text-sm">
              <span className="flex-1">
                {plugin.name}: {(plugin.pending_permissions ?? []).map((id) => permissionLabel(id, i18n.language)).join(", ")}
              </span>
              <button type="button" className="btn-primary" disabled={granting} onClick={() => void changePermissions(plugin.id, "grant", plugin.pending_permissions ?? [])}>
                {granting ? "..." : t("plugins.grantAll")}
              </button>
            </div>
          ))}
        </div>
      )}
      {!unavailable && plugins.length > 0 && (
        <div className="flex flex-wrap gap-1">
          {categoryChips(plugins).map(([id, count]) => (
            <button key={id} type="button" className="vk-chip" aria-pressed={category === id} onClick={() => setCategory(id)}>
              {categoryLabel(id, i18n.language)} ({count})
            </button>
          ))}
        </div>
      )}
      {!unavailable && (
        <ReadState
          read={list}
          isEmpty={(answer) => answer.plugins.length === 0 && Object.keys(answer.failed).length === 0}
          loading={<p className="text-sm text-muted-foreground">{t("plugins.loading")}</p>}
          empty={
            <div className="vk-empty">
              <Puzzle size={40} className="opacity-40" />
              <p>{t("plugins.noPlugins")}</p>
            </div>
          }
        >
          {() => (
            <>
              {shown.map((plugin) => (
                <PluginCard
                  key={plugin.id}
                  base={base}
                  plugin={plugin}
                  panel={panelFor(plugin)}
                  actions={{
                    togglePanel: (kind) => togglePanel(plugin.id, kind),
                    openFolder: () =>
                      void guarded("plugins.openFolderFailed", async () => {
                        const path = await api.openFolder(base, plugin.id);
                        if (path) await showInFolder(path);
                      }),
                    exportArchive: () => void guarded("plugins.exportFailed", async () => void (await downloadFile(api.exportUrl(base, plugin.id), `${plugin.id}.zip`))),
                    setEnabled: (enabled) =>
                      void guarded(enabled ? "plugins.enableFailed" : "plugins.disableFailed", async () => {
                        await api.setEnabled(base, plugin.id, enabled);
                        setPlugins((plugins) => plugins.map((p) => (p.id === plugin.id ? { ...p, enabled } : p)));
                      }),
                    remove: () =>
                      void guarded("plugins.removeFailed", async () => {
                        await api.remove(base, plugin.id);
                        setPlugins((plugins) => plugins.filter((p) => p.id !== plugin.id));
                        setPanel((open) => (open?.id === plugin.id ? null : open));
                      }),
                  }}
                />
              ))}
              {failedEntries.length > 0 && (
                <>
                  <h3 className="font-semibold">{t("plugins.failedToLoad")}</h3>
                  {failedEntries.map(([name, error]) => (
                    <div key={name} className="vk-error">
                      <b>{name}</b>: {error}
                    </div>
                  ))}
                </>
              )}
            </>
          )}
        </ReadState>
      )}
    </div>
  );
}

export default placeScoped(PluginsView);
