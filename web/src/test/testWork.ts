// Nothing a test file started runs after the file ended, and nothing a view polls outlives it.
// A timer left pending (a toast's removal, a late answer's retry) would otherwise fire once the
// file's page is torn down and fail the run with "window is not defined" although every test
// passed; such timers are ended at the file's end and listed, so they are seen, not hidden. A
// poll still running once a test's views are unmounted is a leak of that view: it fails the
// test. A poll is a `pollLoop`, an interval, or a chain of timeouts (a timeout armed again by
// what an earlier one ran, even after awaits: the chat's sub-task poll, the captcha's retries,
// an organisation command's status poll). Timers are watched under fake timers as well as real
// ones. They are counted from the moment this module loads, so those React and the testing
// library captured before it are left alone; within a file they run as they would, since
// libraries keep state across its tests.
import { AsyncLocalStorage } from "node:async_hooks";
import { vi } from "vitest";
import type { pollLoop } from "../ui/pollLoop";

type TimerId = ReturnType<typeof setTimeout>;
type Kind = "timeout" | "interval";

/** A timer asked for: where, by which timer's run (if any), to run what. */
interface Armed {
  started: Error;
  /** The timer whose run (or what that run awaited) asked for this one. */
  parent: Armed | null;
  callback: string;
  /** Clears it with the clock it was set on (a fake clock's, after that clock is gone, too). */
  clear: () => void;
}

const realSetTimeout = globalThis.setTimeout;
const realClearTimeout = globalThis.clearTimeout;

/** The timer whose callback is running, through everything that callback awaits. */
const running = new AsyncLocalStorage<Armed>();
/** Each pending timer with where it was asked for. */
const pending: Record<Kind, Map<TimerId, Armed>> = { timeout: new Map(), interval: new Map() };
/** Each running poll with where it was started, and its stop. */
const runningPolls = new Map<object, { started: Error; stop: () => void }>();
let fileEnded = false;

const OWN_FRAMES = /testWork\.ts|node:internal|\(<anonymous>\)/;
const isOurs = (frame: string) => frame.includes("/src/") && !frame.includes("/node_modules/");

// A test's spy on a timer function stands between its caller and us: the spy's own frames, with
// at most the test's stand-in implementation above them. The caller is the frame after them.
const SPY_FRAME = /\/node_modules\/(@vitest\/spy|tinyspy)\//;
const TEST_FRAME = /\.test\.tsx?:\d+/;

/** The frames of the code that asked for `started`, the asking one first. */
function callers(started: Error): string[] {
  const frames = (started.stack ?? "").split("\n").slice(1).filter((frame) => !OWN_FRAMES.test(frame));
  let spy = frames.findIndex((frame) => SPY_FRAME.test(frame));
  if (spy < 0 || !frames.slice(0, spy).every((frame) => TEST_FRAME.test(frame))) return frames;
  while (spy + 1 < frames.length && SPY_FRAME.test(frames[spy + 1])) spy++;
  return frames.slice(spy + 1);
}
const askedByUs = (armed: Armed) => isOurs(callers(armed.started)[0] ?? "");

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

/** A link of a chain: a timeout our code armed while running an earlier one of the same work (the same place or the same callback). */
function rearmed(armed: Armed): boolean {
  if (!askedByUs(armed)) return false;
  const where = origin(armed.started);
  for (let earlier = armed.parent; earlier; earlier = earlier.parent) {
    if (askedByUs(earlier) && (origin(earlier.started) === where || earlier.callback === armed.callback)) return true;
  }
  return false;
}

// A timer asked for after the end never runs: its id is one that was never started.
function neverRuns(): TimerId {
  const id = realSetTimeout(() => {}, 0);
  realClearTimeout(id);
  return id;
}

type SetTimer = (callback: (...args: unknown[]) => void, delay?: number, ...args: unknown[]) => TimerId;
type ClearTimer = (id?: TimerId) => void;
const WATCHED = Symbol("watched by testWork");

/** `set` and `clear` of one clock (the real one or a fake), keeping a record of each timer while it is pending. */
function watched(kind: Kind, set: SetTimer, clear: ClearTimer): { set: SetTimer; clear: ClearTimer } {
  const timers = pending[kind];
  const watchedSet: SetTimer = (callback, delay, ...args) => {
    if (fileEnded) return neverRuns();
    const armed: Armed = { started: new Error(), parent: running.getStore() ?? null, callback: String(callback), clear: () => clear(id) };
    const id: TimerId = set(
      (...callArgs: unknown[]) => {
        if (kind === "timeout") timers.delete(id);
        running.run(armed, () => callback(...callArgs));
      },
      delay,
      ...args,
    );
    timers.set(id, armed);
    return id;
  };
  const watchedClear: ClearTimer = (id) => {
    if (id !== undefined) timers.delete(id);
    clear(id);
  };
  // what a fake clock hangs on its functions (its clock, how to put the real ones back) stays readable
  for (const [wrapper, original] of [
    [watchedSet, set],
    [watchedClear, clear],
  ] as const) {
    Object.assign(wrapper, original, { [WATCHED]: true });
  }
  return { set: watchedSet, clear: watchedClear };
}

/** Puts watching functions in place of the global timer functions that are not watched yet (a fake clock's just installed). */
function watchGlobalTimers(): void {
  const scope = globalThis as unknown as Record<string, unknown>;
  for (const [kind, setName, clearName] of [
    ["timeout", "setTimeout", "clearTimeout"],
    ["interval", "setInterval", "clearInterval"],
  ] as const) {
    const set = scope[setName] as SetTimer & { [WATCHED]?: true };
    const clear = scope[clearName] as ClearTimer & { [WATCHED]?: true };
    if (set[WATCHED] && clear[WATCHED]) continue;
    const own = watched(kind, set[WATCHED] ? realFor(kind).set : set, clear[WATCHED] ? realFor(kind).clear : clear);
    if (!set[WATCHED]) scope[setName] = own.set;
    if (!clear[WATCHED]) scope[clearName] = own.clear;
  }
}

const realTimers = {
  timeout: { set: globalThis.setTimeout as unknown as SetTimer, clear: globalThis.clearTimeout as unknown as ClearTimer },
  interval: { set: globalThis.setInterval as unknown as SetTimer, clear: globalThis.clearInterval as unknown as ClearTimer },
};
const realFor = (kind: Kind) => realTimers[kind];

watchGlobalTimers();
// A fake clock puts its own functions in place: they are watched the same way. Going back to real
// time puts the watching real ones back (the clock restores what it found).
const useFakeTimers = vi.useFakeTimers.bind(vi);
vi.useFakeTimers = (config) => {
  const utils = useFakeTimers(config);
  watchGlobalTimers();
  return utils;
};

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

/** Takes the pending timers of `kind` that `isPoll` picks out of the records: cleared and forgotten. */
function takePending(kind: Kind, isPoll: (armed: Armed) => boolean): Armed[] {
  const taken = [...pending[kind]].filter(([, armed]) => isPoll(armed));
  for (const [id, armed] of taken) {
    armed.clear();
    pending[kind].delete(id);
  }
  return taken.map(([, armed]) => armed);
}

/**
 * Once a test's views are unmounted: the polls still running, the intervals our code set that are
 * still set, and the timeouts our code armed again from an earlier one's run (a library's own are
 * its business) are ended and named where they were started, for the test to fail on.
 */
export function takeLeakedPolls(): string[] {
  const polls = [...runningPolls.values()];
  // a stopped poll clears its own timer, so it is not named a second time as a chain
  for (const poll of polls) poll.stop();
  runningPolls.clear();
  const intervals = takePending("interval", askedByUs);
  const chains = takePending("timeout", rearmed);
  const named = polls.map((poll) => `poll started at ${origin(poll.started)}`);
  if (intervals.length > 0) named.push(`interval set at ${listed(intervals.map((armed) => armed.started))}`);
  if (chains.length > 0) named.push(`timeout chain armed at ${listed(chains.map((armed) => armed.started))}`);
  return named;
}

/**
 * After the file's last test: what is pending ends and is listed, and nothing new starts. A poll
 * still running (one a late answer started after its view was gone) fails the file.
 */
export function endFileWork(): void {
  const leaked = takeLeakedPolls();
  fileEnded = true;
  const timers = [...takePending("timeout", () => true), ...takePending("interval", () => true)];
  if (timers.length > 0) console.info(`ended at the file's end: ${timers.length} timer(s) (${listed(timers.map((armed) => armed.started))})`);
  if (leaked.length > 0) throw new Error(`polls outlived their views: ${leaked.join("; ")}`);
}
