// Drives the health monitor: one probe every 5 s while the page is visible, 30 s
// while hidden, and a grace period after the page comes back from the background.
import { useEffect, useRef, useState } from "react";
import { logger, reconnectWsNow } from "../platform";
import type { HeartbeatEnv, HeartbeatMonitor } from "../api/heartbeat";
import { pollLoop } from "../ui/pollLoop";

export const VISIBLE_PERIOD_MS = 5000;
export const HIDDEN_PERIOD_MS = 30_000;
export const RESUME_GRACE_MS = 10_000;
const RESUME_MIN_INTERVAL_MS = 3000;
export const APP_RESUMED_EVENT = "zelmorvin_app_resumed";

function pageVisible(): boolean {
  return document.visibilityState !== "hidden";
}

export function usePageVisible(): boolean {
  const [visible, setVisible] = useState(pageVisible);
  useEffect(() => {
    const update = () => setVisible(pageVisible());
    document.addEventListener("visibilitychange", update);
    return () => document.removeEventListener("visibilitychange", update);
  }, []);
  return visible;
}

/** Grace, socket reconnect and the resumed event when the page becomes visible again (at most every 3 s). */
export function useResume(monitor: HeartbeatMonitor): void {
  useEffect(() => {
    let last: number | null = null;
    const onVisibility = () => {
      if (!pageVisible()) return;
      const now = performance.now();
      if (last !== null && now - last < RESUME_MIN_INTERVAL_MS) return;
      last = now;
      monitor.grace(RESUME_GRACE_MS);
      reconnectWsNow();
      window.dispatchEvent(new Event(APP_RESUMED_EVENT));
      logger.info("App", "Resumed from background");
    };
    document.addEventListener("visibilitychange", onVisibility);
    return () => document.removeEventListener("visibilitychange", onVisibility);
  }, [monitor]);
}

export interface HeartbeatTimerOptions {
  /** The timer runs only while a current workspace is known. */
  workspaceId: string | null;
  visible: boolean;
  /** Ticks are skipped while set (the restart overlay). */
  paused: boolean;
  /** Any change restarts the timer (data mode, address). */
  restartKey: string;
}

export function useHeartbeat(monitor: HeartbeatMonitor, env: HeartbeatEnv, options: HeartbeatTimerOptions): void {
  const envRef = useRef(env);
  envRef.current = env;
  const { workspaceId, visible, paused, restartKey } = options;

  // Each probe starts one period after the previous one started, and never while it is still out, so
  // a probe that takes the whole time-out does not stretch the period. The clock is monotonic and the
  // wait never exceeds one period, so a step of the wall clock cannot stall the heartbeat. A change
  // (another address, the page hidden) aborts the probe still out and drops its answer.
  useEffect(() => {
    if (!workspaceId) return;
    const period = visible ? VISIBLE_PERIOD_MS : HIDDEN_PERIOD_MS;
    return pollLoop(
      async (signal) => {
        if (!paused) await monitor.tick(envRef.current, signal);
      },
      (took) => period - took,
      { immediate: false },
    );
  }, [monitor, workspaceId, visible, paused, restartKey]);
}
