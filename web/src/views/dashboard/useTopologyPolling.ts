// Reads the agent topology while the picture is shown: once at once, then on a chain of
// timers (3 s while an agent runs, else 10 s), each started when the previous read ends.
import { useCallback, useEffect, useRef } from "react";
import { apiFetch } from "../../platform";
import { parseTopology, type Topology } from "./topologyModel";

export async function fetchTopology(base: string): Promise<Topology | null> {
  try {
    const response = await apiFetch(`${base}/api/agents/topology`);
    return parseTopology(await response.json());
  } catch {
    // A failed read changes nothing: the picture keeps the last data.
    return null;
  }
}

export function useTopologyPolling(
  base: string,
  active: boolean,
  onTopology: (topo: Topology) => void,
  isRunning: () => boolean,
): () => void {
  const handler = useRef(onTopology);
  handler.current = onTopology;
  const running = useRef(isRunning);
  running.current = isRunning;
  const live = useRef(false);

  const readOnce = useCallback(async () => {
    const topo = await fetchTopology(base);
    if (topo && live.current) handler.current(topo);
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

  return readOnce;
}
