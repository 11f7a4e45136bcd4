// The status panel: the current workspace's backend service with its controls,
// the desktop toggles, endpoints, messaging channels, skills and the service log.
import { useEffect, useState, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { ReadFailed } from "../../ui/ReadState";
import { FolderOpen, Loader2 } from "lucide-react";
import { invokeDecoded } from "../../api/decode";
import { z } from "zod";
import {
  errorText,
  invoke,
  IS_DESKTOP,
  logger,
  openFileWithDefault,
  toastDismiss,
  toastError,
  toastLoading,
  toastSuccess,
} from "../../platform";
import type { ViewProps } from "../../services/AppServices";
import { BackendInstallCard } from "./BackendInstallCard";
import { ChannelsCard, SkillsCard } from "./ChannelsAndSkills";
import { EndpointsCard } from "./EndpointsCard";
import { ServiceLogCard } from "./ServiceLogCard";
import { TroubleshootPanel } from "./TroubleshootPanel";
import { RunningElsewhere, ServedByCard } from "./PortStoryCards";
import { useBackendInstall } from "./useBackendInstall";
import { useServiceLog } from "./useServiceLog";
import { placeScoped } from "../../services/placeScoped";
import { restartLocalService } from "../../services/restartLocal";
import { useReadAgainOnReturn } from "../../ui/backendReturns";

const REMOTE_LOG_ID = "__remote__";

type Tone = "ok" | "warn" | "off";
const TONES: Record<Tone, string> = { ok: "var(--ok)", warn: "var(--warning)", off: "var(--muted2)" };

function Badge({ tone, children }: { tone: Tone; children: ReactNode }) {
  return (
    <span className="topbar-chip text-xs" data-tone={tone} style={{ color: TONES[tone], borderColor: TONES[tone] }}>
      {children}
    </span>
  );
}

function ToggleRow(props: {
  title: string;
  hint: string;
  value: boolean | null;
  disabled: boolean;
  onToggle: (next: boolean) => void;
  /** Why the value could not be read, with a way to read it again: never shown as off. */
  failure: { error: unknown } | null;
  onRetry: () => void;
}) {
  const { t } = useTranslation();
  if (props.value === null && props.failure) {
    return (
      <div className="card">
        <div className="font-semibold">{props.title}</div>
        <ReadFailed error={props.failure.error} onRetry={props.onRetry} />
      </div>
    );
  }
  return (
    <div className="card flex flex-wrap items-center justify-between gap-2">
      <div>
        <div className="flex items-center gap-2 font-semibold">
          {props.title}
          <Badge tone={props.value ? "ok" : "off"}>{props.value ? t("status.on") : t("status.off")}</Badge>
        </div>
        <div className="text-muted-foreground text-xs">{props.hint}</div>
      </div>
      <button
        type="button"
        className="btn-secondary"
        disabled={props.value === null || props.disabled}
        onClick={() => props.onToggle(!props.value)}
      >
        {props.value ? t("status.off") : t("status.on")}
      </button>
    </div>
  );
}

function StatusView(props: ViewProps) {
  const { t } = useTranslation();
  const panel = props.statusPanel;
  const [working, setWorking] = useState(false);
  const status = props.serviceStatus;
  // the service runs for this workspace; another workspace's backend on its port is said apart
  const running = props.serviceRunning;
  const servedBy = status?.running ? (props.portStory?.servedBy ?? null) : null;
  const workspaceId = props.currentWorkspaceId || props.workspaces[0]?.id || null;
  const workspace = props.workspaces.find((entry) => entry.id === workspaceId) ?? props.workspaces[0];
  // the App's start or stop, or one of this panel's own actions, holds every action button
  const busy = Boolean(props.busy) || working;
  // A data root without a backend offers Install where Start could only fail.
  const backend = useBackendInstall(props.venvDir, props.visible && status !== null && !running);
  const notInstalled = IS_DESKTOP && !running && backend.installed === false;

  // the two desktop switches are read afresh whenever the view shows: the onboarding turns them on too
  const { readToggles } = panel;
  useEffect(() => {
    if (IS_DESKTOP && props.visible) void readToggles();
  }, [props.visible, readToggles]);

  // what the last refresh could not read is read again when the backend comes back
  useReadAgainOnReturn(panel.endpointsFailure !== null || panel.skillsFailure !== null, () => void props.refreshStatus(true));

  const log = useServiceLog({
    active: props.visible && running,
    workspaceId: props.dataMode === "remote" ? REMOTE_LOG_ID : props.currentWorkspaceId,
    shouldUseHttpApi: props.shouldUseHttpApi,
    httpApiBase: props.httpApiBase,
  });

  const longAction = async (label: string, action: () => Promise<unknown>) => {
    const loading = toastLoading(label);
    setWorking(true);
    try {
      await action();
    } catch (error) {
      // the shell's commands fail in their own words: no request of the page's failed
      toastError(errorText(error));
    } finally {
      toastDismiss(loading);
      setWorking(false);
    }
  };

  // In remote mode the service is another machine's: what this desktop knows of its own backend
  // (the local workspace folder, launch at login, a local PID) is not shown as the remote's.
  const remote = props.dataMode === "remote";

  const start = () => {
    if (workspaceId) void props.startLocalServiceWithConflictCheck(workspaceId);
  };
  const stopNow = () => void longAction(t("status.stopping"), () => props.doStopService(workspaceId ?? undefined));
  // shutting down a remote server stops it for everyone who uses it: ask first, naming it
  const stop = () => (remote ? props.askConfirm(t("status.stopRemoteConfirm", { server: props.httpApiBase }), stopNow) : stopNow());
  const restart = async () => {
    if (!workspaceId) return;
    setWorking(true);
    await restartLocalService(props, workspaceId);
    setWorking(false);
  };

  // another workspace's backend, stopped by the shell that started it
  const stopElsewhere = (id: string) =>
    void longAction(t("status.stopping"), async () => {
      await invoke("zelmorvin_service_stop", { workspaceId: id });
      await props.refreshStatus(true);
    });

  const stopAll = () =>
    void longAction(t("status.stoppingAllProcesses"), async () => {
      const stopped = await invokeDecoded("zelmorvin_stop_all_processes", {}, z.array(z.unknown()));
      panel.setDetectedProcesses([]);
      toastSuccess(t("status.stoppedProcesses", { count: stopped.length }));
      await props.refreshStatus(true);
    });

  const setAutoUpdate = (enabled: boolean) =>
    void longAction(t("common.loading"), async () => {
      await invoke("set_auto_update", { enabled });
      panel.setAutoUpdateEnabled(enabled);
      if (!enabled) {
        props.setNewRelease(null);
        props.setUpdateAvailable(null);
        props.setUpdateProgress({ status: "idle", percent: 0, error: "" });
      }
    });
  const setAutostart = (enabled: boolean) =>
    void longAction(t("common.loading"), async () => {
      await invoke("autostart_set_enabled", { enabled });
      panel.setAutostartEnabled(enabled);
    });

  const openWorkspace = (path: string) =>
    openFileWithDefault(path).catch((error: unknown) =>
      logger.error("App", "openFileWithDefault failed", { error: errorText(error) }),
    );

  const heartbeat = props.heartbeatState;
  const tone: Tone =
    status === null || servedBy
      ? "warn"
      : heartbeat === "alive"
        ? "ok"
        : heartbeat === "degraded" || heartbeat === "suspect"
          ? "warn"
          : running
            ? "ok"
            : "off";
  const badgeText =
    status === null
      ? props.busy || t("topbar.starting")
      : servedBy
        ? t("topbar.runningOther", { name: servedBy.name })
        : heartbeat === "degraded"
          ? t("status.unresponsive")
          : t(running ? "topbar.running" : "topbar.stopped");
  const restartButton = (
    <button type="button" className="btn-secondary" disabled={busy} onClick={() => void restart()}>
      {t("status.restart")}
    </button>
  );

  const startButton = (
    <button type="button" className="btn-primary" disabled={busy} onClick={start}>
      {props.busy ? (
        <span className="flex items-center gap-1">
          <Loader2 size={14} className="animate-spin" aria-hidden />
          {props.busy}
        </span>
      ) : (
        t("topbar.start")
      )}
    </button>
  );

  return (
    <div className="flex flex-col gap-3" data-testid="status-view">
      {notInstalled && <BackendInstallCard backend={backend} onInstalled={() => void props.refreshStatus(true)} />}

      {servedBy && <ServedByCard backend={servedBy} action={restartButton} />}

      {IS_DESKTOP && status && !running && !servedBy && workspaceId && !notInstalled && (
        <div className="card flex flex-wrap items-center gap-3" role="alert" style={{ borderColor: "var(--warning)" }}>
          <span>⚠</span>
          <div className="flex-1">
            <div className="font-semibold">{t("status.backendNotRunning")}</div>
            <div className="text-muted-foreground text-sm">{t("status.backendNotRunningHint")}</div>
          </div>
          {startButton}
        </div>
      )}

      {IS_DESKTOP && status === null && props.busy && workspaceId && (
        <div className="card flex flex-wrap items-center gap-3" role="status" data-testid="busy-banner">
          <Loader2 size={16} className="animate-spin" aria-hidden />
          <div className="flex-1">
            <div className="font-semibold">{props.busy}</div>
            <div className="text-muted-foreground text-sm">{t("status.backendNotRunningHint")}</div>
          </div>
        </div>
      )}

      <div className="card flex flex-wrap items-center justify-between gap-2" data-testid="service-row">
        <div>
          <div className="flex items-center gap-2 font-semibold">
            {t("status.service")}
            <Badge tone={tone}>{badgeText}</Badge>
          </div>
          {remote ? (
            <div className="text-muted-foreground text-xs break-all">{props.httpApiBase}</div>
          ) : status?.pid ? (
            <div className="text-muted-foreground text-xs">PID {status.pid}</div>
          ) : null}
        </div>
        {IS_DESKTOP && status && (
          <div className="flex gap-2">
            {!running && !servedBy && workspaceId && !notInstalled && startButton}
            {servedBy && restartButton}
            {running && (
              <>
                <button type="button" className="btn-danger" disabled={busy} onClick={stop}>
                  {t("status.stop")}
                </button>
                {/* a restart starts the local service: it cannot bring a remote one back */}
                {!remote && restartButton}
              </>
            )}
          </div>
        )}
      </div>

      {IS_DESKTOP && panel.detectedProcesses.length > 1 && (
        <div className="card flex flex-wrap items-center gap-2" role="alert" data-testid="process-alert">
          <span className="flex-1">
            {t("status.processesRunning", { count: panel.detectedProcesses.length })}{" "}
            <span className="text-muted-foreground text-xs">
              ({panel.detectedProcesses.map((process) => `PID ${process.pid}`).join(", ")})
            </span>
          </span>
          <button type="button" className="btn-danger" disabled={busy} onClick={stopAll}>
            {t("status.stopAllProcesses")}
          </button>
        </div>
      )}

      {props.heartbeatState === "degraded" && (
        <div className="card" role="alert" style={{ borderColor: "var(--warning)" }}>
          <div>{t("status.degradedHint")}</div>
          <div className="text-muted-foreground text-xs">{t("status.degradedAutoClean")}</div>
        </div>
      )}

      {props.heartbeatState === "dead" && !running && <TroubleshootPanel />}

      {props.portStory && <RunningElsewhere backends={props.portStory.elsewhere} busy={busy} onStop={stopElsewhere} />}

      {IS_DESKTOP && (
        <>
          <ToggleRow
            title={t("status.autoUpdate")}
            hint={t("status.autoUpdateHint")}
            value={panel.autoUpdateEnabled}
            failure={panel.autoUpdateFailure}
            onRetry={() => void readToggles()}
            disabled={busy}
            onToggle={setAutoUpdate}
          />
          {!remote && (
            <ToggleRow
              title={t("status.autostart")}
              hint={t("status.autostartHint")}
              value={panel.autostartEnabled}
              failure={panel.autostartFailure}
              onRetry={() => void readToggles()}
              disabled={busy}
              onToggle={setAutostart}
            />
          )}
        </>
      )}

      {!remote && (
        <div className="card flex flex-wrap items-center gap-2 text-sm" data-testid="workspace-row">
          <span className="font-semibold">{t("config.step.workspace")}</span>
          <span>{props.currentWorkspaceId || "—"}</span>
          <span>·</span>
          <span className="font-mono text-xs break-all">{workspace?.path ?? ""}</span>
          {workspace?.path && (
            <button
              type="button"
              className="topbar-icon"
              title={t("status.openFolder")}
              aria-label={t("status.openFolder")}
              onClick={() => void openWorkspace(workspace.path)}
            >
              <FolderOpen size={14} />
            </button>
          )}
        </div>
      )}

      <EndpointsCard
        items={panel.endpointSummary}
        failure={panel.endpointsFailure}
        onRetry={() => void props.refreshStatus(true)}
        health={panel.endpointHealth}
        setHealth={panel.setEndpointHealth}
        shouldUseHttpApi={props.shouldUseHttpApi}
        httpApiBase={props.httpApiBase}
        busy={busy}
      />

      <div className="grid gap-3" style={{ gridTemplateColumns: "repeat(auto-fit, minmax(280px, 1fr))" }}>
        <ChannelsCard
          env={panel.env}
          health={panel.imHealth}
          setHealth={panel.setImHealth}
          serviceRunning={running}
          shouldUseHttpApi={props.shouldUseHttpApi}
          httpApiBase={props.httpApiBase}
          busy={busy}
        />
        <SkillsCard
          summary={panel.skillSummary}
          failure={panel.skillsFailure}
          onRetry={() => void props.refreshStatus(true)}
          onManage={() => props.setView("skills")}
        />
      </div>

      {running && <ServiceLogCard log={log} />}
    </div>
  );
}

export default placeScoped(StatusView);
