import { describe, expect, it } from "vitest";
import { pollLoop } from "../ui/pollLoop";
import { takeLeakedPolls } from "./testWork";

const never = () => new Promise<void>(() => undefined);

interface LeakRow {
  name: string;
  /** Starts the work; returns how the test ends it, if it does. */
  start: () => (() => void) | undefined;
  leaked: RegExp[];
}

const ROWS: LeakRow[] = [
  { name: "a poll left running is named where it was started", start: () => void pollLoop(never, 1000), leaked: [/^poll started at testWork\.test\.ts:\d+$/] },
  { name: "a poll that was stopped is not", start: () => pollLoop(never, 1000), leaked: [] },
  { name: "a poll that reached its end is not", start: () => void pollLoop(async () => "done", 1000), leaked: [] },
  { name: "an interval left set is named as a poll", start: () => void setInterval(() => undefined, 1000), leaked: [/^interval set at testWork\.test\.ts:\d+$/] },
];

describe("work a test left running", () => {
  it.each(ROWS)("$name", async (row) => {
    const end = row.start();
    await Promise.resolve();
    end?.();
    const leaked = takeLeakedPolls();
    expect(leaked).toHaveLength(row.leaked.length);
    row.leaked.forEach((pattern, index) => expect(leaked[index]).toMatch(pattern));
  });
});
