// What a test started ends with it. A timer (a toast's removal, a poll) or a request that
// outlived its test would run in the next test's page, or fire after the file's page was torn
// down ("window is not defined"). Timers are counted from the moment this module loads, so the
// timers React and the testing library captured before it are theirs and left alone.

type TimerId = ReturnType<typeof setTimeout>;

const realSetTimeout = globalThis.setTimeout;
const realSetInterval = globalThis.setInterval;
const realClearTimeout = globalThis.clearTimeout;
const realClearInterval = globalThis.clearInterval;

const pendingTimeouts = new Set<TimerId>();
const pendingIntervals = new Set<TimerId>();

globalThis.setTimeout = ((callback: (...args: unknown[]) => void, delay?: number, ...args: unknown[]) => {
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

/** After each test, once its page is gone: the timers it left end. */
export function endTestWork(): void {
  for (const id of pendingTimeouts) realClearTimeout(id);
  for (const id of pendingIntervals) realClearInterval(id);
  pendingTimeouts.clear();
  pendingIntervals.clear();
}
