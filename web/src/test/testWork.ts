// Nothing a test file started runs after the file ended. A timer left pending (a toast's
// removal, a late answer's retry) would otherwise fire once the file's page is torn down and fail
// the run with "window is not defined" although every test passed. Timers are counted from the
// moment this module loads, so those React and the testing library captured before it are left
// alone; within a file they run as they would, since libraries keep state across its tests.

type TimerId = ReturnType<typeof setTimeout>;

const realSetTimeout = globalThis.setTimeout;
const realSetInterval = globalThis.setInterval;
const realClearTimeout = globalThis.clearTimeout;
const realClearInterval = globalThis.clearInterval;

const pendingTimeouts = new Set<TimerId>();
const pendingIntervals = new Set<TimerId>();
let fileEnded = false;

// A timer asked for after the end never runs: its id is one that was never started.
function neverRuns(): TimerId {
  const id = realSetTimeout(() => {}, 0);
  realClearTimeout(id);
  return id;
}

globalThis.setTimeout = ((callback: (...args: unknown[]) => void, delay?: number, ...args: unknown[]) => {
  if (fileEnded) return neverRuns();
  const id: TimerId = realSetTimeout(
    (...callArgs: unknown[]) => {
      pendingTimeouts.delete(id);
      callback(...callArgs);
    },
    delay,
    ...args,
  );
  pendingTimeouts.add(id);
  return id;
}) as typeof setTimeout;

globalThis.setInterval = ((callback: (...args: unknown[]) => void, delay?: number, ...args: unknown[]) => {
  if (fileEnded) return neverRuns();
  const id: TimerId = realSetInterval(callback, delay, ...args);
  pendingIntervals.add(id);
  return id;
}) as typeof setInterval;

globalThis.clearTimeout = ((id?: TimerId) => {
  if (id !== undefined) pendingTimeouts.delete(id);
  realClearTimeout(id);
}) as typeof clearTimeout;

globalThis.clearInterval = ((id?: TimerId) => {
  if (id !== undefined) pendingIntervals.delete(id);
  realClearInterval(id);
}) as typeof clearInterval;

/** After the file's last test: what is pending ends, and nothing new starts. */
export function endFileWork(): void {
  fileEnded = true;
  for (const id of pendingTimeouts) realClearTimeout(id);
  for (const id of pendingIntervals) realClearInterval(id);
  pendingTimeouts.clear();
  pendingIntervals.clear();
}
