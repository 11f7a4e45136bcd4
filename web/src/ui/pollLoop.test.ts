import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { pollLoop, type PollStep } from "./pollLoop";

interface Run {
  /** How long the run takes, in milliseconds. */
  takes: number;
  gives?: "done" | "fails";
}

interface PollRow {
  name: string;
  wait: number | ((tookMs: number) => number);
  immediate?: boolean;
  /** The runs in turn; the last one stands for every later run. */
  runs: Run[];
  /** How long the test lets the poll go. */
  forMs: number;
  /** When each run started, in milliseconds from the poll's start. */
  starts: number[];
}

const period = (ms: number) => (tookMs: number) => Math.max(0, ms - tookMs);

const ROWS: PollRow[] = [
  { name: "runs at once, then a wait after each run ended", wait: 100, runs: [{ takes: 30 }], forMs: 300, starts: [0, 130, 260] },
  { name: "starts after the first wait when not asked to run at once", wait: 100, immediate: false, runs: [{ takes: 0 }], forMs: 300, starts: [100, 200, 300] },
  { name: "never starts a run beside a slow one", wait: 100, runs: [{ takes: 250 }, { takes: 0 }], forMs: 450, starts: [0, 350, 450] },
  { name: "keeps a period measured from each start", wait: period(100), runs: [{ takes: 30 }], forMs: 200, starts: [0, 100, 200] },
  { name: "follows a run that took its whole period at once", wait: period(100), runs: [{ takes: 150 }, { takes: 10 }], forMs: 250, starts: [0, 150, 250] },
  { name: "ends when a run answers done", wait: 100, runs: [{ takes: 0 }, { takes: 0, gives: "done" }], forMs: 500, starts: [0, 100] },
  { name: "goes on after a run that failed", wait: 100, runs: [{ takes: 0, gives: "fails" }, { takes: 0 }], forMs: 200, starts: [0, 100, 200] },
];

/** A poll of `runs` whose starts and signals are recorded. */
function poll(row: Pick<PollRow, "runs" | "wait" | "immediate">) {
  const starts: number[] = [];
  const signals: AbortSignal[] = [];
  const stop = pollLoop(
    async (signal): Promise<PollStep> => {
      const run = row.runs[Math.min(starts.length, row.runs.length - 1)];
      starts.push(Date.now());
      signals.push(signal);
      if (run.takes > 0) await new Promise((resolve) => setTimeout(resolve, run.takes));
      if (run.gives === "fails") throw new Error("run failed");
      return run.gives;
    },
    row.wait,
    { immediate: row.immediate },
  );
  return { starts, signals, stop };
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "Date", "performance"], now: 0 });
});
afterEach(() => {
  vi.useRealTimers();
});

describe("a poll loop", () => {
  it.each(ROWS)("$name", async (row) => {
    const { starts, stop } = poll(row);
    try {
      await vi.advanceTimersByTimeAsync(row.forMs);
      expect(starts).toEqual(row.starts);
    } finally {
      stop();
    }
  });

  it("stops with its stop: the run out is aborted and no other starts", async () => {
    const { starts, signals, stop } = poll({ wait: 100, runs: [{ takes: 50 }] });
    await vi.advanceTimersByTimeAsync(10);
    stop();
    expect(signals[0].aborted).toBe(true);
    await vi.advanceTimersByTimeAsync(500);
    expect(starts).toEqual([0]);
  });
});
