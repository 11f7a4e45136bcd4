import { afterEach, describe, expect, it, vi } from "vitest";
import { pollLoop } from "../ui/pollLoop";
import { takeLeakedPolls } from "./testWork";

const never = () => new Promise<void>(() => undefined);
const answer = () => new Promise<void>((resolve) => setImmediate(resolve));

/** Resolves once a chain started by the row armed its next timeout from an earlier one's run. */
let rearmed: () => void = () => undefined;

/** A poll kept by a chain of timeouts, the first armed elsewhere than the rest (as the chat's and an organisation command's are); its stop. */
function timeoutChain(period: number): () => void {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const tick = async () => {
    await answer();
    timer = setTimeout(() => void tick(), period);
    rearmed();
  };
  timer = setTimeout(() => void tick(), period);
  return () => clearTimeout(timer);
}

/** Retries armed from one place (as the captcha's are); its stop. */
function retries(period: number): () => void {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const attempt = () => {
    timer = setTimeout(attempt, period);
  };
  attempt();
  return () => clearTimeout(timer);
}

interface LeakRow {
  name: string;
  /** Under fake timers, advanced by this much before the test ends. */
  fakeMs?: number;
  /** In real time, the test goes on once the row's chain armed again. */
  rearms?: boolean;
  /** Starts the work; returns how the test ends it, if it does. */
  start: () => (() => void) | undefined;
  leaked: RegExp[];
}

const POLL = /^poll started at testWork\.test\.ts:\d+$/;
const INTERVAL = /^interval set at testWork\.test\.ts:\d+$/;
const CHAIN = /^timeout chain armed at testWork\.test\.ts:\d+$/;

const ROWS: LeakRow[] = [
  { name: "a poll left running is named where it was started", start: () => void pollLoop(never, 1000), leaked: [POLL] },
  { name: "a poll that was stopped is not", start: () => pollLoop(never, 1000), leaked: [] },
  { name: "a poll that reached its end is not", start: () => void pollLoop(async () => "done", 1000), leaked: [] },
  { name: "an interval left set is named as a poll", start: () => void setInterval(() => undefined, 1000), leaked: [INTERVAL] },
  { name: "an interval left set under fake timers is named too", fakeMs: 0, start: () => void setInterval(() => undefined, 1000), leaked: [INTERVAL] },
  {
    name: "an interval cleared under fake timers is not",
    fakeMs: 2500,
    start: () => {
      const id = setInterval(() => undefined, 1000);
      return () => clearInterval(id);
    },
    leaked: [],
  },
  { name: "a chain of timeouts left running is named as a poll", fakeMs: 1000, start: () => void timeoutChain(1000), leaked: [CHAIN] },
  { name: "a chain of timeouts left running in real time is named too", rearms: true, start: () => void timeoutChain(1), leaked: [CHAIN] },
  { name: "retries armed from one place are named as a poll", fakeMs: 3000, start: () => void retries(1000), leaked: [CHAIN] },
  { name: "a chain of timeouts that was stopped is not", fakeMs: 3000, start: () => timeoutChain(1000), leaked: [] },
  { name: "a single timeout left pending is no poll", fakeMs: 0, start: () => void setTimeout(() => undefined, 1000), leaked: [] },
  {
    name: "a timeout armed once by another one's run is no poll",
    fakeMs: 1000,
    start: () =>
      void setTimeout(() => {
        setTimeout(() => undefined, 5000);
      }, 1000),
    leaked: [],
  },
];

afterEach(() => void vi.useRealTimers());

describe("work a test left running", () => {
  it.each(ROWS)("$name", async (row) => {
    if (row.fakeMs !== undefined) vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval"] });
    const end = row.start();
    if (row.fakeMs !== undefined) {
      await vi.advanceTimersByTimeAsync(row.fakeMs);
      await answer();
    } else if (row.rearms) {
      await new Promise<void>((resolve) => (rearmed = resolve));
    } else {
      await Promise.resolve();
    }
    end?.();
    const leaked = takeLeakedPolls();
    expect(leaked).toHaveLength(row.leaked.length);
    row.leaked.forEach((pattern, index) => expect(leaked[index]).toMatch(pattern));
  });
});
