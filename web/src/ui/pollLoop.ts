// A poll that never overlaps itself: each run starts only after the previous one ended,
// and stopping it aborts the run still out (a view left, another server chosen).

/** What a run may answer: "done" ends the poll (a flow that reached its end). */
export type PollStep = void | "done";

export interface PollOptions {
  /** Run at once (default), or only after the first wait. */
  immediate?: boolean;
}

/**
 * Runs `run` again and again, `wait` ms after the previous run ended (a function of how long that
 * run took, for a period measured from its start). A run that fails is the caller's to report;
 * the poll goes on. Returns the stop, which aborts the run in flight through its signal.
 */
export function pollLoop(
  run: (signal: AbortSignal) => Promise<PollStep>,
  wait: number | ((tookMs: number) => number),
  { immediate = true }: PollOptions = {},
): () => void {
  const delay = typeof wait === "number" ? () => wait : wait;
  let stopped = false;
  let timer: ReturnType<typeof setTimeout> | undefined;
  let current: AbortController | null = null;

  const step = async () => {
    const controller = new AbortController();
    current = controller;
    const started = performance.now();
    let verdict: PollStep;
    try {
      verdict = await run(controller.signal);
    } catch {
      verdict = undefined;
    }
    if (current === controller) current = null;
    if (!stopped && verdict !== "done") later(delay(performance.now() - started));
  };
  // a run that took its whole period is followed at once, not on a timer that engines stretch
  const later = (ms: number) => {
    if (ms > 0) timer = setTimeout(step, ms);
    else void step();
  };

  if (immediate) void step();
  else later(delay(0));
  return () => {
    stopped = true;
    clearTimeout(timer);
    current?.abort();
    current = null;
  };
}
