// Restarting the backend so that saved configuration takes effect: the local service
// through the shell's stop and start commands, a remote or browser-side one through
// its own restart request; then a wait for its health answer.
import { invokeDecoded } from "../api/decode";
import { sendWrite } from "../api/backendWrite";
import { serviceStatusShape } from "../api/commandShapes";
import { errorText, invoke, IS_DESKTOP, rootUnread } from "../platform";
import { timeLimit } from "../platform/timeLimit";
import { probeHealth, sleep } from "../api/probe";
import type { DataMode, ServiceStatus } from "../api/types";

export type RestartPhase = "saving" | "restarting" | "waiting" | "done" | "fail" | "notRunning";

type Translate = (key: string) => string;

export interface RestartClock {
  now: () => number;
  sleep: (ms: number) => Promise<void>;
}

const REAL_CLOCK: RestartClock = { now: () => Date.now(), sleep };

export interface RestartDeps {
  httpApiBase: string;
  apiBaseUrl: string;
  dataMode: DataMode;
  venvDir: string;
  currentWorkspaceId: string | null;
  workspaces: readonly { id: string }[];
  setPhase: (phase: RestartPhase | null) => void;
  setServiceStatus?: (update: (previous: ServiceStatus | null) => ServiceStatus) => void;
  setBackendVersion: (version: string | null) => void;
  refreshStatus: (force?: boolean) => Promise<void>;
  checkEndpointHealth?: (base: string) => Promise<void>;
  waitForServiceDown: (base: string, timeoutMs?: number) => Promise<boolean>;
  notifySuccess: (text: string) => void;
  notifyError: (text: string) => void;
  t: Translate;
  clock?: RestartClock;
}

const DOWN_WAIT_MS = 15_000;

async function postIgnoringFailure(url: string, timeoutMs: number): Promise<boolean> {
  try {
    await sendWrite(url, { signal: timeLimit(timeoutMs) });
    return true;
  } catch {
    return false;
  }
}

export async function runRestartService(d: RestartDeps): Promise<void> {
  const clock = d.clock ?? REAL_CLOCK;
  const base = d.httpApiBase;
  const closeWith = async (phase: RestartPhase, ms: number, report: () => void) => {
    d.setPhase(phase);
    await clock.sleep(ms);
    d.setPhase(null);
    report();
  };
  // the local service runs with the data root's paths: none is stopped, started or given
  // dependencies while the page holds those of a root the program has left
  if (IS_DESKTOP && d.dataMode === "local" && rootUnread()) {
    d.setPhase(null);
    d.notifyError(d.t("config.restartRootUnread"));
    return;
  }
  try {
    d.setPhase("restarting");
    if (IS_DESKTOP && d.venvDir && d.currentWorkspaceId) {
      await invoke("zelmorvin_ensure_channel_deps", { venvDir: d.venvDir, workspaceId: d.currentWorkspaceId }).catch(
        () => undefined,
      );
    }
    if (!(await probeHealth(base, 2000))) {
      await closeWith("notRunning", 2000, () => d.notifySuccess(d.t("config.restartNotRunning")));
      return;
    }
    d.setPhase("restarting");
    const workspaceId = d.currentWorkspaceId || d.workspaces[0]?.id || null;
    if (IS_DESKTOP && workspaceId && d.venvDir && d.dataMode === "local") {
      if (await postIgnoringFailure(`${base}/api/shutdown`, 2000)) await clock.sleep(1000);
      await invoke("zelmorvin_service_stop", { workspaceId }).catch(() => undefined);
      await d.waitForServiceDown(base, DOWN_WAIT_MS);
      d.setPhase("waiting");
      try {
        const status = await invokeDecoded("zelmorvin_service_start", { venvDir: d.venvDir, workspaceId }, serviceStatusShape);
        d.setServiceStatus?.(() => status);
      } catch (error) {
        await closeWith("fail", 2500, () => d.notifyError(`${d.t("config.restartFail")}: ${errorText(error)}`));
        return;
      }
    } else {
      await postIgnoringFailure(`${base}/api/config/restart`, 3000);
      await d.waitForServiceDown(base, DOWN_WAIT_MS);
    }

    d.setPhase("waiting");
    const limitMs = IS_DESKTOP ? 60_000 : 30_000;
    const start = clock.now();
    let ready = false;
    while (clock.now() - start < limitMs) {
      await clock.sleep(1000);
      const health = await probeHealth(base, 2000);
      if (health) {
        if (health.version) d.setBackendVersion(health.version);
        ready = true;
        break;
      }
    }
    if (!ready) {
      await closeWith("fail", 2500, () => d.notifyError(d.t("config.restartFail")));
      return;
    }
    d.setPhase("done");
    d.setServiceStatus?.((previous) =>
      previous ? { ...previous, running: true } : { running: true, pid: null, pidFile: "" },
    );
    await d.refreshStatus(true).catch(() => undefined);
    await d.checkEndpointHealth?.(d.apiBaseUrl).catch(() => undefined);
    await closeWith("done", 1200, () => d.notifySuccess(d.t("config.restartSuccess")));
  } catch (error) {
    d.setPhase(null);
    d.notifyError(errorText(error));
  }
}
