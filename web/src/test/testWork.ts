// Nothing a test file started runs after the file ended, and nothing a view polls outlives it.
// A timer left pending (a toast's removal, a late answer's retry) would otherwise fire once the
// file's page is torn down and fail the run with "window is not defined" although every test
// passed; such timers are ended at the file's end and listed, so they are seen, not hidden. A
// poll (a `pollLoop`, or an interval) still running once a test's views are unmounted is a leak
// of that view: it fails the test. Timers are counted from the moment this module loads, so
// those React and the testing library captured before it are left alone; within a file they run
// as they would, since libraries keep state across its tests.
import type { pollLoop } from "../ui/pollLoop";

type TimerId = ReturnType<typeof setTimeout>;

const realSetTimeout = globalThis.setTimeout;
const realSetInterval = globalThis.setInterval;
const realClearTimeout = globalThis.clearTimeout;
const realClearInterval = globalThis.clearInterval;

/** Each pending timer with where it was asked for. */
const pendingTimeouts = new Map<TimerId, Error>();
const pendingIntervals = new Map<TimerId, Error>();
/** Each running poll with where it was started, and its stop. */
const runningPolls = new Map<object, { started: Error; stop: () => void }>();
let fileEnded = false;

const OWN_FRAMES = /testWork\.ts|node:internal|\(<anonymous>\)/;
const isOurs = (frame: string) => frame.includes("/src/") && !frame.includes("/node_modules/");

/** The frames of the code that asked for `started`, the asking one first. */
const callers = (started: Error) => (started.stack ?? "").split("\n").slice(1).filter((frame) => !OWN_FRAMES.test(frame));

/** Where `started` was asked for: the first frame of our sources, else of a library, as "file:line". */
function origin(started: Error): string {
  const frames = callers(started);
  const where = /([^/\\(\s:]+:\d+)(?::\d+)?\)?$/.exec((frames.find(isOurs) ?? frames[0] ?? "").trim());
  return where ? where[1] : "unknown";
}

/** "a.ts:3 ×2, b.ts:9": what `starts` name, each place once with its count. */
function listed(starts: Iterable<Error>): string {
  const counts = new Map<string, number>();
  for (const started of starts) counts.set(origin(started), (counts.get(origin(started)) ?? 0) + 1);
  return [...counts].map(([where, count]) => (count > 1 ? `${where} ×${count}` : where)).join(", ");
}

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
  pendingTimeouts.set(id, new Error());
  return id;
}) as typeof setTimeout;

globalThis.setInterval = ((callback: (...args: unknown[]) => void, delay?: number, ...args: unknown[]) => {
  if (fileEnded) return neverRuns();
  const id: TimerId = realSetInterval(callback, delay, ...args);
  pendingIntervals.set(id, new Error());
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

/** `pollLoop` that keeps a record of each poll while it runs: from its start to its stop or its "done". */
export function watchedPollLoop(real: typeof pollLoop): typeof pollLoop {
  return (run, wait, options) => {
    const poll = {};
    const end = () => runningPolls.delete(poll);
    const stop = real(
      async (signal) => {
        const step = await run(signal);
        if (step === "done") end();
        return step;
      },
      wait,
      options,
    );
    runningPolls.set(poll, { started: new Error(), stop });
    return () => {
      end();
      stop();
    };
  };
}

/**
 * Once a test's views are unmounted: the polls still running, and the intervals our code set
 * that are still set (a library's own are its business), are ended and named where they were
 * started, for the test to fail on.
 */
export function takeLeakedPolls(): string[] {
  const polls = [...runningPolls.values()];
  for (const poll of polls) poll.stop();
  runningPolls.clear();
  const intervals = [...pendingIntervals].filter(([, started]) => isOurs(callers(started)[0] ?? ""));
  for (const [id] of intervals) {
    realClearInterval(id);
    pendingIntervals.delete(id);
  }
  const named = polls.map((poll) => `poll started at ${origin(poll.started)}`);
  if (intervals.length > 0) named.push(`interval set at ${listed(intervals.map(([, started]) => started))}`);
  return named;
}

/**
 * After the file's last test: what is pending ends and is listed, and nothing new starts. A poll
 * still running (one a late answer started after its view was gone) fails the file.
 */
export function endFileWork(): void {
  const leaked = takeLeakedPolls();
  fileEnded = true;
  const timers = [...pendingTimeouts.values(), ...pendingIntervals.values()];
  for (const id of pendingTimeouts.keys()) realClearTimeout(id);
  for (const id of pendingIntervals.keys()) realClearInterval(id);
  pendingTimeouts.clear();
  pendingIntervals.clear();
  if (timers.length > 0) console.info(`ended at the file's end: ${timers.length} timer(s) (${listed(timers)})`);
  if (leaked.length > 0) throw new Error(`polls outlived their views: ${leaked.join("; ")}`);
}
