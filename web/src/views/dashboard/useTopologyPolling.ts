// Reads the agent topology while the picture is shown: once at once, then on a chain of
// timers (3 s while an agent runs, else 10 s), each started when the previous read ends.
// Each read has a time limit, so one read that never ends cannot stop the chain.
import { useCallback, useEffect, useRef, useState } from "react";
import { fetchJson } from "../../api/decode";
import { errorText, logger } from "../../platform";
import { topologyShape, type Topology } from "./topologyModel";

/** How long one read may take before the poll gives up on it. */
export const READ_LIMIT_MS = 10_000;

function fetchTopology(base: string, signal: AbortSignal): Promise<Topology> {
  return fetchJson(`${base}/api/agents/topology`, topologyShape, { signal });
}

/** Runs `read` for at most `limitMs`: then it is aborted and fails, whether or not it heeds the abort. */
function withTimeLimit<T>(read: (signal: AbortSignal) => Promise<T>, limitMs: number): Promise<T> {
  const controller = new AbortController();
  return new Promise<T>((resolve, reject) => {
    const timer = setTimeout(() => {
      const error = new Error(`no answer within ${limitMs} ms`);
      error.name = "TimeoutError";
      controller.abort(error);
      reject(error);
    }, limitMs);
    read(controller.signal)
      .then(resolve, reject)
      .finally(() => clearTimeout(timer));
  });
}

export function useTopologyPolling(
  base: string,
  active: boolean,
  onTopology: (topo: Topology) => void,
  isRunning: () => boolean,
): { refresh: () => Promise<void>; failure: { error: unknown } | null } {
  const handler = useRef(onTopology);
  handler.current = onTopology;
  const running = useRef(isRunning);
  running.current = isRunning;
  const live = useRef(false);
  // the latest read's failure; the picture keeps the last data meanwhile
  const [failure, setFailure] = useState<{ error: unknown } | null>(null);

  const readOnce = useCallback(async () => {
    try {
      const topo = await withTimeLimit((signal) => fetchTopology(base, signal), READ_LIMIT_MS);
      if (!live.current) return;
      setFailure(null);
      handler.current(topo);
    } catch (error) {
      if (!live.current) return;
      setFailure((before) => {
        if (!before) logger.warn("Dashboard", `topology read failed: ${errorText(error)}`);
        return { error };
      });
    }
  }, [base]);

  useEffect(() => {
    if (!active) return;
    live.current = true;
    let stopped = false;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const schedule = () => {
      timer = setTimeout(
        async () => {
          await readOnce();
          if (!stopped) schedule();
        },
        running.current() ? 3000 : 10000,
      );
    };
    void readOnce();
    schedule();
    return () => {
      stopped = true;
      live.current = false;
      clearTimeout(timer);
    };
  }, [active, readOnce]);

  return { refresh: readOnce, failure };
}
