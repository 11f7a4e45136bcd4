import { describe, expect, it } from "vitest";
import { ganttBar, ganttRange, projectFigures, sortTasks, timeMs, type OrgTask } from "./projectModel";

const DAY = 86_400_000;
const NOW = Date.UTC(2026, 4, 10, 12);
const task = (over: Partial<OrgTask>): OrgTask => ({ id: "t", title: "t", status: "todo", created_at: NOW, ...over });

describe("gantt geometry", () => {
  it("spans a fresh task from a day before to a day after, its bar on the right half, ticks over 3 days", () => {
    const tasks = [task({ created_at: new Date(NOW).toISOString() })];
    const range = ganttRange(tasks, NOW);
    expect([range.start, range.end]).toEqual([NOW - DAY, NOW + DAY]);
    expect(range.ticks.map((tick) => tick.at)).toEqual([0, 1 / 3, 2 / 3, 1]);
    expect(ganttBar(tasks[0], range, NOW)).toEqual({ left: 0.5, width: 0.5 });
  });

  it("stretches a started task to now, and at least an hour past its start", () => {
    const started = task({ created_at: NOW - 2 * DAY, started_at: NOW - DAY });
    const range = ganttRange([started], NOW);
    const bar = ganttBar(started, range, NOW);
    expect(bar.left + bar.width).toBeCloseTo((NOW - range.start) / (range.end - range.start));
    const fresh = task({ created_at: NOW - 2 * DAY, started_at: NOW - 60_000 });
    const end = ganttBar(fresh, range, NOW);
    expect(end.left + end.width).toBeCloseTo((NOW - 60_000 + 3_600_000 - range.start) / (range.end - range.start));
  });

  it("shows seven days without tasks and keeps tiny bars at 2 %", () => {
    expect(ganttRange([], NOW).ticks).toHaveLength(8);
    const done = task({ created_at: NOW - 10 * DAY, completed_at: NOW - 10 * DAY + 1000 });
    expect(ganttBar(done, ganttRange([done], NOW), NOW).width).toBe(0.02);
  });
});

describe("task helpers", () => {
  it("reads seconds, milliseconds and date texts as the same moment", () => {
    expect(timeMs(1_700_000_000)).toBe(1_700_000_000_000);
    expect(timeMs(1_700_000_000_000)).toBe(1_700_000_000_000);
    expect(timeMs(new Date(1_700_000_000_000).toISOString())).toBe(1_700_000_000_000);
  });

  it("orders by status, then oldest first, unknown statuses last; counts blocked and rejected as trouble", () => {
    const tasks = [
      task({ id: "x", status: "odd" }),
      task({ id: "b2", status: "blocked", created_at: NOW }),
      task({ id: "b1", status: "blocked", created_at: NOW - 1 }),
      task({ id: "d", status: "todo" }),
      task({ id: "r", status: "rejected" }),
      task({ id: "a", status: "accepted" }),
    ];
    expect(sortTasks(tasks).map((entry) => entry.id)).toEqual(["d", "r", "a", "b1", "b2", "x"]);
    expect(projectFigures(tasks)).toMatchObject({ all: 6, troubled: 3, accepted: 1, percent: 17 });
  });
});
