// Service supervision in the page: the desktop start, start/stop with the conflict
// check, the heartbeat's state and what the service reports about itself.
import { useCallback, useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { z } from "zod";
import {
  askHealth,
  errorText,
  leaveDesktopRemoteMode,
  localBackendUrl,
  refuseWhileRootUnread,
  toastDismiss,
  toastError,
  toastLoading,
  toastSuccess,
} from "../platform";
import { invokeDecoded } from "../api/decode";
import { sendWrite } from "../api/backendWrite";
import { serviceStatusShape } from "../api/commandShapes";
import { HeartbeatMonitor, type HeartbeatState } from "../api/heartbeat";
import { probeHealth, sleep, waitForHttpApi, waitForServiceDown } from "../api/probe";
import type { DataMode, ServiceStatus, WorkspaceSummary } from "../api/types";
import { timeLimit } from "../platform/timeLimit";

export const AUTO_START_GRACE_MS = 10_000;
const AUTO_START_CYCLES = 90;
const CYCLES_AFTER_AUTO_START = 30;

export interface SupervisionInputs {
  venvDir: string;
  currentWorkspaceId: string | null;
  workspaces: WorkspaceSummary[];
  apiBaseUrl: string;
  dataMode: DataMode;
  setDataMode: (mode: DataMode) => void;
  setApiBaseUrl: (url: string) => void;
  refreshAll: () => Promise<unknown>;
  refreshStatus: (force?: boolean) => Promise<void>;
  /** Fills the endpoints' health once the service answers; failures are its own. */
  /** Never rejects: a failed check keeps the old health. */
  checkEndpointHealth?: (base: string) => Promise<void>;
  checkVersionMismatch: (backend: string | null | undefined) => void;
}

export interface Conflict {
  pid: number;
  version: string;
}

/** Whether the shell is still starting the backend on its own; unknown reads as no. */
const isAutoStarting = () => invokeDecoded("is_backend_auto_starting", {}, z.boolean()).catch(() => false);

/** Probes until the shell's auto-start of the service answers; null when it never does. */
async function waitForAutoStart(): Promise<Awaited<ReturnType<typeof probeHealth>>> {
  let finished = false;
  let cyclesAfterFinish = 0;
  for (let cycle = 0; cycle < AUTO_START_CYCLES; cycle++) {
    await sleep(2000);
    const connected = await probeHealth(localBackendUrl(), 3000);
    if (connected) return connected;
    if (finished) {
      if (++cyclesAfterFinish >= CYCLES_AFTER_AUTO_START) break;
    } else {
      finished = !(await isAutoStarting());
    }
  }
  return null;
}

export function useSupervision(inputs: SupervisionInputs) {
  const { t } = useTranslation();
  const ref = useRef(inputs);
  ref.current = inputs;
  const [monitor] = useState(() => new HeartbeatMonitor());
  const [serviceStatus, setServiceStatus] = useState<ServiceStatus | null>(null);
  const [backendVersion, setBackendVersion] = useState<string | null>(null);
  const [heartbeatState, setHeartbeatState] = useState<HeartbeatState>(monitor.state);
  const [conflict, setConflict] = useState<Conflict | null>(null);
  const conflictWorkspace = useRef<string | null>(null);
  // The label of the long operation in progress (a start, a stop), "" when idle; operations may nest
  // (a restart stops, then starts), so the innermost running one names it.
  const [busy, setBusy] = useState("");
  const busyLabels = useRef<{ label: string }[]>([]);
  // The version check after a connect waits a moment; it must not outlive the page.
  const versionCheck = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(versionCheck.current), []);
  const whileBusy = useCallback(async <T,>(label: string, work: () => Promise<T>): Promise<T> => {
    const entry = { label };
    busyLabels.current.push(entry);
    setBusy(label);
    try {
      return await work();
    } finally {
      busyLabels.current = busyLabels.current.filter((other) => other !== entry);
      setBusy(busyLabels.current.at(-1)?.label ?? "");
    }
  }, []);

  const setServiceRunning = useCallback((running: boolean) => {
    setServiceStatus((previous) => {
      if (!previous) return { running, pid: null, pidFile: "" };
      return previous.running === running ? previous : { ...previous, running };
    });
  }, []);

  // the local service takes over: a remote backend's mode ends with it
  const switchToLocal = useCallback(() => {
    leaveDesktopRemoteMode();
    ref.current.setDataMode("local");
    ref.current.setApiBaseUrl(localBackendUrl());
  }, []);

  const refreshQuietly = useCallback(() => ref.current.refreshStatus(true).catch(() => undefined), []);
  const checkHealthQuietly = useCallback(
    () => void ref.current.checkEndpointHealth?.(localBackendUrl()),
    [],
  );

  /** The start itself, up to its outcome: whether the service's HTTP API answers. */
  const startAndWait = useCallback(
    async (workspaceId: string): Promise<"up" | "no-http" | "failed"> => {
      let loading = toastLoading(t("topbar.starting"));
      const settle = <T,>(outcome: T, show: () => void): T => {
        toastDismiss(loading);
        show();
        return outcome;
      };
      try {
        switchToLocal();
        setServiceStatus(
          await invokeDecoded("zelmorvin_service_start", { venvDir: ref.current.venvDir, workspaceId }, serviceStatusShape),
        );
        let up = await waitForHttpApi(localBackendUrl());
        const status = await invokeDecoded("zelmorvin_service_status", { workspaceId }, serviceStatusShape);
        setServiceStatus(status);
        if (!status.running) return settle("failed", () => toastError(t("topbar.startFail")));
        if (!up) {
          toastDismiss(loading);
          loading = toastLoading(`${t("topbar.starting")}…`);
          up = await waitForHttpApi(localBackendUrl());
        }
        if (!up) return settle("no-http", () => toastError(`${t("topbar.startFail")} (HTTP API not reachable)`));
        return settle("up", () => toastSuccess(t("connect.success")));
      } catch (error) {
        return settle("failed", () => toastError(errorText(error)));
      }
    },
    [t, switchToLocal],
  );

  // The start (its toast and the busy label) ends with its outcome; the refresh and checks that
  // follow may take long on a backend still warming up and must not keep it spinning.
  const doStartLocalService = useCallback(
    async (workspaceId: string) => {
      const outcome = await whileBusy(t("topbar.starting"), () => startAndWait(workspaceId));
      if (outcome === "failed") return;
      await refreshQuietly();
      if (outcome === "no-http") return;
      checkHealthQuietly();
      const health = await probeHealth(localBackendUrl(), 2000);
      ref.current.checkVersionMismatch(health?.version);
    },
    [t, whileBusy, startAndWait, refreshQuietly, checkHealthQuietly],
  );

  // A remote backend is shut down through its API only: the shell's commands stop and read this
  // machine's service, which is not the one being stopped.
  const stopWorkspaceService = useCallback(
    async (id: string, base: string, remote: boolean) => {
      try {
        await sendWrite(`${base}/api/shutdown`, { signal: timeLimit(2000) });
        await sleep(1000);
      } catch {
        // the shell's stop below does the work
      }
      if (!remote) {
        try {
          setServiceStatus(await invokeDecoded("zelmorvin_service_stop", { workspaceId: id }, serviceStatusShape));
        } catch {
          // read again below
        }
      }
      await sleep(300);
      const stillAnswers = (await askHealth(base, 1500)).kind !== "none";
      if (stillAnswers) toastError(t("status.stopFailed"));
      if (remote) {
        if (!stillAnswers) setServiceRunning(false);
        return;
      }
      try {
        setServiceStatus(await invokeDecoded("zelmorvin_service_status", { workspaceId: id }, serviceStatusShape));
      } catch {
        // keep what we have
      }
    },
    [t, setServiceRunning],
  );

  const doStopService = useCallback(
    async (workspaceId?: string) => {
      const { currentWorkspaceId, workspaces, apiBaseUrl, dataMode } = ref.current;
      const id = workspaceId || currentWorkspaceId || workspaces[0]?.id || "";
      // a remembered remote address is not the service being stopped unless the page is connected to it
      const remote = dataMode === "remote" && !!apiBaseUrl;
      if (!id && !remote) throw new Error("No workspace");
      const base = remote ? apiBaseUrl : localBackendUrl();
      await whileBusy(t("status.stopping"), () => stopWorkspaceService(id, base, remote));
    },
    [t, whileBusy, stopWorkspaceService],
  );

  const startLocalServiceWithConflictCheck = useCallback(
    async (workspaceId: string): Promise<boolean> => {
      const health = await whileBusy(t("topbar.starting"), () => probeHealth(localBackendUrl(), 2000));
      if (health?.status === "ok") {
        conflictWorkspace.current = workspaceId;
        setConflict({ pid: health.pid ?? 0, version: health.version || "unknown" });
        return false;
      }
      await doStartLocalService(workspaceId);
      return true;
    },
    [t, whileBusy, doStartLocalService],
  );

  const connectExisting = useCallback(async () => {
    const version = conflict?.version ?? "unknown";
    setConflict(null);
    switchToLocal();
    setServiceRunning(true);
    const loading = toastLoading(t("connect.testing"));
    try {
      await ref.current.refreshStatus(true);
      checkHealthQuietly();
      toastSuccess(t("connect.success"));
      if (version !== "unknown") ref.current.checkVersionMismatch(version);
    } catch (error) {
      toastError(errorText(error));
    } finally {
      toastDismiss(loading);
    }
  }, [conflict, t, switchToLocal, setServiceRunning, checkHealthQuietly]);

  const stopAndRestart = useCallback(async () => {
    const workspaceId = conflictWorkspace.current ?? undefined;
    setConflict(null);
    // nothing is stopped that the start after it could not bring back
    try {
      await refuseWhileRootUnread();
    } catch (error) {
      toastError(errorText(error));
      return;
    }
    const loading = toastLoading(t("status.stopping"));
    try {
      await doStopService(workspaceId);
      await waitForServiceDown(localBackendUrl(), 15_000);
    } catch {
      // start anyway
    } finally {
      toastDismiss(loading);
    }
    if (workspaceId) await doStartLocalService(workspaceId);
  }, [t, doStopService, doStartLocalService]);

  const markConnected = useCallback(
    (health: { version?: string; pid?: number }) => {
      switchToLocal();
      setServiceStatus((previous) => ({
        running: true,
        pid: typeof health.pid === "number" ? health.pid : (previous?.pid ?? null),
        pidFile: previous?.pidFile ?? "",
      }));
      if (health.version) setBackendVersion(health.version);
      void refreshQuietly();
      checkHealthQuietly();
      clearTimeout(versionCheck.current);
      versionCheck.current = setTimeout(() => ref.current.checkVersionMismatch(health.version), 500);
    },
    [switchToLocal, refreshQuietly, checkHealthQuietly],
  );

  /** Finds the local service at start, or waits for the shell's auto-start of it. */
  const desktopStart = useCallback(async () => {
    try {
      await ref.current.refreshAll().catch(() => undefined);
      const health = await probeHealth(localBackendUrl(), 3000);
      if (health) {
        markConnected(health);
        return;
      }
      const autoStarting = await isAutoStarting();
      if (!autoStarting) {
        setServiceRunning(false);
        return;
      }
      const loading = toastLoading(t("topbar.autoStarting"));
      const connected = await whileBusy(t("topbar.autoStarting"), waitForAutoStart);
      toastDismiss(loading);
      if (connected) {
        monitor.grace(AUTO_START_GRACE_MS);
        markConnected(connected);
        toastSuccess(t("topbar.autoStartSuccess"));
      } else {
        setServiceRunning(false);
        toastError(t("topbar.autoStartFail"));
      }
    } catch (error) {
      toastError(errorText(error));
    }
  }, [t, whileBusy, markConnected, setServiceRunning, monitor]);

  return {
    monitor,
    serviceStatus,
    setServiceStatus,
    setServiceRunning,
    backendVersion,
    setBackendVersion,
    heartbeatState,
    setHeartbeatState,
    conflict,
    closeConflict: () => setConflict(null),
    connectExisting,
    stopAndRestart,
    busy,
    doStartLocalService,
    doStopService,
    startLocalServiceWithConflictCheck,
    desktopStart,
  };
}
