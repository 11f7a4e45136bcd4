// The skills view: the installed skills of the current workspace (enable switches,
// configuration, content, uninstall) and the marketplace tab.
import { Puzzle, RefreshCw } from "lucide-react";
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import type { ViewProps } from "../../services/AppServices";
import { Dialog } from "../../ui/Dialog";
import { envEditorRead, useEnvManager } from "../../config/useEnvManager";
import { canSave } from "../../ui/ReadEditor";
import { toastError, toastSuccess } from "../../platform";
import { ServiceOffline } from "../../ui/ServiceOffline";
import { readSucceeded, useOnAnswer, useRead } from "../../ui/useRead";
import { InstalledTab } from "./InstalledTab";
import { MarketplaceTab } from "./MarketplaceTab";
import {
  askAiToOrganize,
  backendUp,
  KeyedError,
  loadInstalledSkills,
  NotReloaded,
  notReloadedText,
  reloadSkills,
  saveEnableList,
  uninstallSkill,
  type SkillSource,
} from "./skillApi";
import { SkillCard } from "./SkillCard";
import { withFieldDefaults } from "./SkillConfigPanel";
import { SkillDetailDialog } from "./SkillDetailDialog";
import {
  buildEnableList,
  changeFailureText,
  isShownEnabled,
  organizeMessage,
  uninstallName,
  type InstalledSkill,
} from "./skillModel";
import { useMarketplace, type SkillsTab } from "./useMarketplace";
import { placeScoped } from "../../services/placeScoped";

// The remote backend's configuration has no local workspace to key the draft by.
const REMOTE_DRAFT = "__remote__";

function SkillsView(props: ViewProps) {
  const { t } = useTranslation();
  const { apiBaseUrl, serviceRunning, dataMode, venvDir, currentWorkspaceId } = props;
  const source: SkillSource = useMemo(
    () => ({ apiBaseUrl, serviceRunning, dataMode, venvDir, currentWorkspaceId }),
    [apiBaseUrl, serviceRunning, dataMode, venvDir, currentWorkspaceId],
  );
  const sourceRef = useRef(source);
  sourceRef.current = source;

  // The shell's draft, so values typed here and in the configuration view are one draft.
  const ownEnv = useEnvManager(props);
  const env = props.env ?? ownEnv;
  const draftOwner = currentWorkspaceId ?? (dataMode === "remote" ? REMOTE_DRAFT : null);
  const { ensureEnvLoaded } = env;
  // the configuration panels show only while the service runs; until then nothing is asked
  useEffect(() => {
    if (draftOwner && serviceRunning) void ensureEnvLoaded(draftOwner).catch(() => undefined);
  }, [draftOwner, serviceRunning, ensureEnvLoaded]);

  const [tab, setTab] = useState<SkillsTab>("installed");
  const installed = useRead(
    useMemo(() => (signal: AbortSignal) => loadInstalledSkills(source, signal), [source]),
    "Skills",
  );
  const skills = useMemo(() => installed.data ?? [], [installed.data]);
  const [pending, setPending] = useState<Record<string, boolean>>({});
  const [unsaved, setUnsaved] = useState(false);
  const [filter, setFilter] = useState("");
  const [configOpen, setConfigOpen] = useState<string | null>(null);
  const [detail, setDetail] = useState<InstalledSkill | null>(null);
  const [uninstalling, setUninstalling] = useState<Set<string>>(new Set());
  const [confirmUninstall, setConfirmUninstall] = useState<InstalledSkill | null>(null);
  const loading = installed.loading;
  const [reloading, setReloading] = useState(false);
  const [savingEnabled, setSavingEnabled] = useState(false);
  const [savingConfig, setSavingConfig] = useState(false);
  const [organizing, setOrganizing] = useState(false);
  const [error, setError] = useState("");

  // every list read resets the switches to the skills' own state
  useOnAnswer(installed.data, () => {
    setPending({});
    setUnsaved(false);
  });

  const { reload } = installed;
  const loadList = useCallback(async (): Promise<boolean> => {
    setError("");
    return reload();
  }, [reload]);

  const market = useMarketplace({
    source,
    tab,
    installed: skills,
    setTab,
    setError,
    reloadList: loadList,
    openConfig: setConfigOpen,
  });

  const running = backendUp(source);
  const canImport = dataMode !== "remote";

  const refresh = async () => {
    setReloading(true);
    setError("");
    try {
      if (running) await reloadSkills(source);
    } catch (failure) {
      setError(changeFailureText(failure, "reload", t));
      setReloading(false);
      return;
    }
    const ok = await loadList();
    setReloading(false);
    if (ok) toastSuccess(t("skills.refreshed"));
  };

  // the switches are saved only over the list as its latest read gave it
  const enabledSavable = canSave(installed);
  const saveEnabled = async () => {
    if (!enabledSavable) return;
    setSavingEnabled(true);
    setError("");
    try {
      await saveEnableList(source, buildEnableList(skills, pending));
      setUnsaved(false);
      await loadList();
    } catch (failure) {
      if (failure instanceof NotReloaded) {
        // the list was saved: it is no longer pending, but it is not in effect yet
        setUnsaved(false);
        await loadList();
        setError(notReloadedText(failure, t));
      } else setError(changeFailureText(failure, "save", t));
    } finally {
      setSavingEnabled(false);
    }
  };

  const envRead = envEditorRead(env, draftOwner);
  const saveConfig = async (skill: InstalledSkill) => {
    // the fields' defaults go only into a draft that holds the .env as read
    if (!canSave(envRead)) return;
    const fields = skill.config ?? [];
    setSavingConfig(true);
    setError("");
    try {
      env.setEnvDraft((previous) => withFieldDefaults(fields, previous).draft);
      await env.saveEnvKeys(fields.map((field) => field.key));
      await loadList();
    } catch (failure) {
      setError(changeFailureText(failure, "config", t));
    } finally {
      setSavingConfig(false);
    }
  };

  const uninstall = async (skill: InstalledSkill) => {
    const id = skill.skillId;
    setError("");
    setUninstalling((previous) => new Set(previous).add(id));
    try {
      await uninstallSkill(source, id);
      setDetail((shown) => (shown?.skillId === id ? null : shown));
      market.forgetInstall(id, skill.sourceUrl);
      toastSuccess(t("skills.uninstallSuccess", { name: uninstallName(skill) }));
      await loadList();
    } catch (failure) {
      const text =
        failure instanceof KeyedError
          ? t(failure.key, { defaultValue: "环境未就绪" })
          : changeFailureText(failure, "uninstall", t);
      setError(text);
      toastError(text);
    } finally {
      setUninstalling((previous) => {
        const next = new Set(previous);
        next.delete(id);
        return next;
      });
    }
  };

  const organize = async () => {
    setOrganizing(true);
    setError("");
    try {
      await askAiToOrganize(source, organizeMessage(skills, pending));
      await loadList();
    } catch (failure) {
      setError(changeFailureText(failure, "organize", t));
    } finally {
      setOrganizing(false);
    }
  };

  const closeDetail = useCallback(() => setDetail(null), []);

  if (!serviceRunning) {
    return <ServiceOffline icon={<Puzzle size={48} />} title="技能" />;
  }

  const renderCard = (skill: InstalledSkill) => (
    <SkillCard
      key={skill.skillId}
      skill={skill}
      enabled={isShownEnabled(skill, pending)}
      envDraft={env.envDraft}
      envRead={envRead}
      onEnvChange={env.setEnvDraft}
      configOpen={configOpen === skill.skillId}
      onToggleConfig={() => setConfigOpen((open) => (open === skill.skillId ? null : skill.skillId))}
      onSaveConfig={() => void saveConfig(skill)}
      savingConfig={savingConfig}
      uninstalling={uninstalling.has(skill.skillId)}
      onToggleEnabled={() => {
        installed.edited();
        setPending((previous) => ({ ...previous, [skill.skillId]: !isShownEnabled(skill, previous) }));
        setUnsaved(true);
      }}
      onView={() => setDetail(skill)}
      onUninstall={() => setConfirmUninstall(skill)}
    />
  );

  const tabButton = (id: SkillsTab, label: string, badge?: number) => (
    <button
      type="button"
      role="tab"
      aria-selected={tab === id}
      className={tab === id ? "btn-primary" : "btn-secondary"}
      onClick={() => setTab(id)}
    >
      {label}
      {badge !== undefined && <span className="ml-1 rounded-full bg-black/10 px-1.5 text-xs">{badge}</span>}
    </button>
  );

  return (
    <div className="flex flex-col gap-3 pb-20" data-testid="skills-view">
      <div className="flex flex-wrap items-center justify-between gap-2">
        <div className="flex items-center gap-2" role="tablist">
          {tabButton("installed", t("skills.installed"), readSucceeded(installed) ? skills.length : undefined)}
          {tabButton("marketplace", t("skills.marketplace"))}
        </div>
        <button
          type="button"
          className="btn-secondary"
          title={t("skills.reloadHint")}
          disabled={reloading || loading}
          onClick={() => void refresh()}
        >
          <RefreshCw size={14} className={reloading ? "animate-spin" : undefined} /> {t("topbar.refresh")}
        </button>
      </div>
      {error && (
        <div className="card border-red-400 text-sm text-red-600" role="alert">
          {error}
        </div>
      )}
      {tab === "installed" ? (
        <InstalledTab
          installed={installed}
          filter={filter}
          onFilter={setFilter}
          canImport={canImport}
          importing={market.importing}
          onImport={() => void market.importLocal()}
          canOrganize={running}
          organizing={organizing}
          onOrganize={() => void organize()}
          renderCard={renderCard}
        />
      ) : (
        <MarketplaceTab market={market} />
      )}
      {unsaved && (
        <div
          className="card fixed bottom-4 left-1/2 z-40 flex -translate-x-1/2 items-center gap-2 shadow-lg"
          style={{ width: "min(560px, 90vw)" }}
          data-testid="unsaved-bar"
        >
          <span className="flex-1 text-sm">{t("skills.unsavedChanges")}</span>
          <button type="button" className="btn-secondary" disabled={savingEnabled} onClick={() => void loadList()}>
            {t("skills.discardChanges")}
          </button>
          <button type="button" className="btn-primary" disabled={savingEnabled || !enabledSavable} onClick={() => void saveEnabled()}>
            {t("skills.saveEnabledState")}
          </button>
        </div>
      )}
      {detail && (
        <SkillDetailDialog
          skill={detail}
          source={source}
          uninstalling={uninstalling.has(detail.skillId)}
          covered={confirmUninstall !== null}
          onUninstall={() => setConfirmUninstall(detail)}
          onClose={closeDetail}
          onSaved={() => void loadList()}
        />
      )}
      {confirmUninstall && (
        <Dialog title={t("skills.uninstall")} onClose={() => setConfirmUninstall(null)}>
          <p className="text-sm">{t("skills.confirmUninstall", { name: uninstallName(confirmUninstall) })}</p>
          <div className="dialog-actions">
            <button type="button" className="btn-secondary" onClick={() => setConfirmUninstall(null)}>
              {t("common.cancel")}
            </button>
            <button
              type="button"
              className="btn-danger"
              onClick={() => {
                const skill = confirmUninstall;
                setConfirmUninstall(null);
                void uninstall(skill);
              }}
            >
              {t("skills.uninstall")}
            </button>
          </div>
        </Dialog>
      )}
    </div>
  );
}

export default placeScoped(SkillsView);
