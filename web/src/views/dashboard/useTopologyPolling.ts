// Reads the agent topology while the picture is shown: once at once, then on a chain of
// timers (3 s while an agent runs, else 10 s), each started when the previous read ended.
// Each read has a time limit, so one read that never ends cannot stop the chain. A Refresh may
// overlap a poll: an answer older than the one last drawn is dropped, and leaving the view or
// switching servers aborts what is still out.
import { useCallback, useEffect, useRef, useState } from "react";
import { fetchJson } from "../../api/decode";
import { errorText, logger, withTimeLimit } from "../../platform";
import { AnswerOrder } from "../../ui/answerOrder";
import { pollLoop } from "../../ui/pollLoop";
import { topologyShape, type Topology } from "./topologyModel";

/** How long one read may take before the poll gives up on it. */
export const READ_LIMIT_MS = 10_000;

function fetchTopology(base: string, signal: AbortSignal): Promise<Topology> {
  return fetchJson(`${base}/api/agents/topology`, topologyShape, { signal });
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
  // one order per server: a new address drops what the old one still owes
  const order = useRef(new AnswerOrder());
  // the latest read's failure; the picture keeps the last data meanwhile
  const [failure, setFailure] = useState<{ error: unknown } | null>(null);

  const readOnce = useCallback(async () => {
    const ticket = order.current.begin();
    try {
      const topo = await withTimeLimit((signal) => fetchTopology(base, signal), READ_LIMIT_MS, ticket.signal);
      if (!ticket.land()) return;
      setFailure(null);
      handler.current(topo);
    } catch (error) {
      if (!ticket.land()) return;
      setFailure((before) => {
        if (!before) logger.warn("Dashboard", `topology read failed: ${errorText(error)}`);
        return { error };
      });
    } finally {
      ticket.end();
    }
  }, [base]);

  useEffect(() => {
    if (!active) return;
    const stop = pollLoop(readOnce, () => (running.current() ? 3000 : 10000));
    const reads = order.current;
    return () => {
      stop();
      reads.dropAll();
    };
  }, [active, readOnce]);

  return { refresh: readOnce, failure };
}
