import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { renderHook } from "@testing-library/react";
import { logger } from "../platform";
import { HeartbeatMonitor, type HeartbeatEnv } from "../api/heartbeat";
import { HIDDEN_PERIOD_MS, useHeartbeat, useResume, VISIBLE_PERIOD_MS } from "./useHeartbeat";

type Answer = "up" | "down";

/** A backend that answers the probes in the scripted order and reports its process as alive or not. */
function scriptedBackend(script: Answer[]) {
  const record = { tray: [] as string[], states: [] as string[], running: null as boolean | null, probes: 0 };
  let processAlive = true;
  const env: HeartbeatEnv = {
    probe: async () => {
      record.probes++;
      return script.shift() === "up" ? { version: "1.2.0" } : null;
    },
    checkPidAlive: async () => processAlive,
    reportTray: (status) => record.tray.push(status),
    setServiceRunning: (running) => {
      record.running = running;
    },
    setBackendVersion: () => undefined,
    onStateChange: (state) => record.states.push(state),
  };
  return {
    env,
    record,
    script,
    killProcess: () => {
      processAlive = false;
    },
  };
}

function run(monitor: HeartbeatMonitor, env: HeartbeatEnv, visible = true) {
  return renderHook(() => useHeartbeat(monitor, env, { workspaceId: "w1", visible, paused: false, restartKey: "" }));
}

const ticks = (count: number, period = VISIBLE_PERIOD_MS) => vi.advanceTimersByTimeAsync(count * period);

describe("backend heartbeat", () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  it("goes alive → suspect → degraded → dead → alive, telling the tray each change once", async () => {
    const backend = scriptedBackend(["up", ...Array<Answer>(7).fill("down"), "up"]);
    run(new HeartbeatMonitor(), backend.env);

    await ticks(1);
    expect(backend.record.states).toEqual(["alive"]);
    await ticks(1);
    expect(backend.record.states).toEqual(["alive"]); // one failure changes nothing
    await ticks(3);
    expect(backend.record.states).toEqual(["alive", "suspect"]);
    expect(backend.record.tray).toEqual(["alive"]);

    await ticks(2); // fifth and sixth failure: the process still runs, its HTTP API hangs
    expect(backend.record.states).toEqual(["alive", "suspect", "degraded"]);
    expect(backend.record.running).toBe(true);

    backend.killProcess();
    await ticks(1);
    expect(backend.record.states).toEqual(["alive", "suspect", "degraded", "dead"]);
    expect(backend.record.running).toBe(false);

    await ticks(1); // from dead one success is enough
    expect(backend.record.states).toEqual(["alive", "suspect", "degraded", "dead", "alive"]);
    expect(backend.record.tray).toEqual(["alive", "degraded", "dead", "alive"]);
    expect(backend.record.running).toBe(true);
  });

  it("counts a probe that throws as a failed probe", async () => {
    const backend = scriptedBackend(["up"]);
    backend.killProcess();
    const monitor = new HeartbeatMonitor();
    await monitor.tick(backend.env);
    backend.env.probe = async () => {
      throw new Error("probe broke");
    };
    for (let i = 0; i < 5; i++) await monitor.tick(backend.env);
    expect(backend.record.states).toEqual(["alive", "suspect", "dead"]);
    expect(backend.record.running).toBe(false);
  });

  it("needs two successes in a row to leave degraded", async () => {
    const backend = scriptedBackend(["up", ...Array<Answer>(5).fill("down"), "up", "down", "up", "up"]);
    run(new HeartbeatMonitor(), backend.env);
    await ticks(6);
    expect(backend.record.tray).toEqual(["alive", "degraded"]);
    await ticks(1);
    await ticks(1); // an interrupted recovery starts over
    await ticks(1);
    expect(backend.record.states.at(-1)).not.toBe("alive");
    await ticks(1);
    expect(backend.record.tray).toEqual(["alive", "degraded", "alive"]);
  });

  it("never reports a backend that was not running at start", async () => {
    const backend = scriptedBackend([]);
    backend.killProcess();
    run(new HeartbeatMonitor(), backend.env);
    await ticks(8);
    expect(backend.record.states).toEqual([]);
    expect(backend.record.tray).toEqual([]);
    expect(backend.record.running).toBe(false);
  });

  it("keeps the 5 s period while each probe of a hung HTTP API runs into its 5 s time-out", async () => {
    const backend = scriptedBackend(["up"]);
    const probe = backend.env.probe;
    const starts: number[] = [];
    // after the first answer the API hangs: every probe gives up at its time-out
    backend.env.probe = async (signal) => {
      starts.push(Date.now());
      if (backend.script.length) return probe(signal);
      backend.record.probes++;
      return new Promise((resolve) => setTimeout(() => resolve(null), VISIBLE_PERIOD_MS));
    };
    const begin = Date.now();
    run(new HeartbeatMonitor(), backend.env);
    await ticks(1);
    expect(backend.record.states).toEqual(["alive"]);
    // the API hangs from here: suspect after about 15 s, degraded after about 30 s
    await vi.advanceTimersByTimeAsync(15_000 - 1);
    expect(backend.record.states).toEqual(["alive"]);
    await vi.advanceTimersByTimeAsync(1);
    expect(backend.record.states).toEqual(["alive", "suspect"]);
    await vi.advanceTimersByTimeAsync(15_000);
    expect(backend.record.states).toEqual(["alive", "suspect", "degraded"]);
    expect(starts.map((at) => at - begin)).toEqual([5000, 10_000, 15_000, 20_000, 25_000, 30_000, 35_000]);
  });

  it("keeps probing every 5 s when the wall clock steps back an hour or forward a day during a probe", async () => {
    const backend = scriptedBackend([]);
    const probe = backend.env.probe;
    const steps = [-3_600_000, 86_400_000];
    backend.env.probe = async (signal) => {
      const step = steps.shift();
      if (step !== undefined) vi.setSystemTime(Date.now() + step);
      return probe(signal);
    };
    run(new HeartbeatMonitor(), backend.env);
    await ticks(1);
    expect(backend.record.probes).toBe(1);
    await ticks(1);
    expect(backend.record.probes).toBe(2);
    await ticks(1);
    expect(backend.record.probes).toBe(3);
  });

  it("counts nothing from a probe of the address the page has left", async () => {
    const backend = scriptedBackend([]);
    let answer: (health: { version: string } | null) => void = () => undefined;
    const signals: AbortSignal[] = [];
    backend.env.probe = (signal) => {
      signals.push(signal);
      return new Promise((resolve) => (answer = resolve));
    };
    const monitor = new HeartbeatMonitor();
    const hook = renderHook(
      ({ key }) => useHeartbeat(monitor, backend.env, { workspaceId: "w1", visible: true, paused: false, restartKey: key }),
      { initialProps: { key: "remote|http://old.test:18900" } },
    );
    await ticks(1);
    hook.rerender({ key: "local|http://127.0.0.1:18900" });
    expect(signals[0].aborted).toBe(true);
    answer({ version: "9.9.9" });
    await vi.advanceTimersByTimeAsync(0);
    expect(backend.record.states).toEqual([]);
    expect(backend.record.running).toBeNull();
  });

  it("a grace is measured on a clock the wall clock's steps do not move", async () => {
    const monitor = new HeartbeatMonitor();
    monitor.grace(10_000);
    vi.setSystemTime(Date.now() - 3_600_000);
    await vi.advanceTimersByTimeAsync(10_000);
    const backend = scriptedBackend(["down"]);
    await monitor.tick(backend.env);
    expect(monitor.failures).toBe(1);
  });

  it("probes every 30 s while the page is hidden", async () => {
    const backend = scriptedBackend([]);
    run(new HeartbeatMonitor(), backend.env, false);
    await vi.advanceTimersByTimeAsync(HIDDEN_PERIOD_MS - 1);
    expect(backend.record.probes).toBe(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(backend.record.probes).toBe(1);
  });

  it("ignores failures for 10 s after the page comes back, and resumes at most every 3 s", async () => {
    vi.spyOn(logger, "info").mockImplementation(() => undefined);
    const resumed = vi.fn();
    window.addEventListener("zelmorvin_app_resumed", resumed);
    const monitor = new HeartbeatMonitor();
    const backend = scriptedBackend(["up", "down", "down", "down", "down"]);
    renderHook(() => useResume(monitor));
    run(monitor, backend.env);
    await ticks(1);

    document.dispatchEvent(new Event("visibilitychange"));
    document.dispatchEvent(new Event("visibilitychange"));
    expect(resumed).toHaveBeenCalledTimes(1);

    await ticks(1); // inside the grace: not counted
    expect(monitor.failures).toBe(0);
    await ticks(2); // the grace has ended: first and second counted failures
    expect(backend.record.states).toEqual(["alive", "suspect"]);
    window.removeEventListener("zelmorvin_app_resumed", resumed);
  });
});

describe("a backend that answers again", () => {
  // whether the last of the probe answers tells the page the backend is back
  it.each<[string, boolean, (Answer | "grace")[]]>([
    ["the first answer of a backend not yet seen", true, ["up"]],
    ["an answer after one failed probe (the state still alive)", true, ["up", "down", "up"]],
    ["an answer after it was judged dead", true, ["up", ...Array<Answer>(5).fill("down"), "up"]],
    ["an answer after an answer", false, ["up", "up"]],
    ["an answer after failures it ignored in a grace", false, ["up", "grace", "down", "up"]],
  ])("%s: back is %s", async (_name, back, script) => {
    const monitor = new HeartbeatMonitor();
    const backend = scriptedBackend([]);
    const told = vi.fn();
    const env = { ...backend.env, checkPidAlive: async () => false, onBack: told };
    for (const [index, step] of script.entries()) {
      if (step === "grace") {
        monitor.grace(60_000);
        continue;
      }
      backend.script.push(step);
      told.mockClear();
      await monitor.tick(env);
      if (index === script.length - 1) expect(told).toHaveBeenCalledTimes(back ? 1 : 0);
    }
  });
});
