import { afterEach, describe, expect, it, vi } from "vitest";
import { http, HttpResponse } from "msw";
import { installCommands, removeCommands, type CommandShell } from "../test/commandTable";
import { serveDuringTests } from "../test/serveDuringTests";
import type { RestartDeps, RestartPhase } from "./restartService";

// real requests and waits; a loaded machine outlasts the default time-out
vi.setConfig({ testTimeout: 20_000 });

const LOCAL = "http://127.0.0.1:18900";
let now = 0;
let healthUp: () => boolean = () => true;
const requests: string[] = [];
serveDuringTests(
  http.get(`${LOCAL}/api/health`, () => (healthUp() ? HttpResponse.json({ status: "ok", version: "2.0.1" }) : HttpResponse.error())),
  http.post(`${LOCAL}/api/shutdown`, () => {
    requests.push("shutdown");
    return HttpResponse.json({});
  }),
  http.post(`${LOCAL}/api/config/restart`, () => {
    requests.push("config/restart");
    return HttpResponse.json({});
  }),
);

let desktop: CommandShell | null = null;
afterEach(() => {
  removeCommands();
  requests.length = 0;
  healthUp = () => true;
  now = 0;
});

const STARTED = { running: true, pid: 7, pidFile: "/run/w1.pid" };

function desktopCommands(start: () => unknown = () => STARTED) {
  desktop = installCommands({
    zelmorvin_ensure_channel_deps: () => JSON.stringify({ ok: true, channels: [], installed: [] }),
    zelmorvin_service_stop: () => ({ running: false, pid: null, pidFile: "" }),
    zelmorvin_service_start: start,
  });
  return desktop;
}

async function restart(overrides: Partial<RestartDeps> = {}) {
  const { runRestartService } = await import("./restartService");
  const phases: (RestartPhase | null)[] = [];
  const statuses: unknown[] = [];
  const notes: string[] = [];
  const deps: RestartDeps = {
    httpApiBase: LOCAL,
    apiBaseUrl: LOCAL,
    dataMode: "local",
    venvDir: "/r/venv",
    currentWorkspaceId: "w1",
    workspaces: [{ id: "w1" }],
    setPhase: (phase) => phases.push(phase),
    setServiceStatus: (update) => statuses.push(update(null)),
    setBackendVersion: vi.fn(),
    refreshStatus: vi.fn(async () => undefined),
    checkEndpointHealth: vi.fn(async () => undefined),
    waitForServiceDown: vi.fn(async () => true),
    notifySuccess: (text) => notes.push(`ok:${text}`),
    notifyError: (text) => notes.push(`error:${text}`),
    t: (key) => key,
    clock: { now: () => now, sleep: async (ms) => void (now += ms) },
    ...overrides,
  };
  await runRestartService(deps);
  return { deps, phases, statuses, notes };
}

const distinct = (phases: (RestartPhase | null)[]) => phases.filter((p, i) => p !== phases[i - 1]);

describe("restart of the local service", () => {
  it("stops and starts through the shell, waits for health, then refreshes", async () => {
    const shell = desktopCommands();
    const { deps, phases, statuses, notes } = await restart();
    expect(shell.calls().map((c) => c.cmd)).toEqual([
      "zelmorvin_ensure_channel_deps",
      "zelmorvin_service_stop",
      "zelmorvin_service_start",
    ]);
    expect(shell.calls("zelmorvin_service_start")[0].payload).toEqual({ venvDir: "/r/venv", workspaceId: "w1" });
    expect(requests).toEqual(["shutdown"]);
    expect(deps.waitForServiceDown).toHaveBeenCalledWith(LOCAL, 15000);
    expect(distinct(phases)).toEqual(["restarting", "waiting", "done", null]);
    expect(statuses).toEqual([STARTED, { running: true, pid: null, pidFile: "" }]);
    expect(deps.setBackendVersion).toHaveBeenCalledWith("2.0.1");
    expect(deps.refreshStatus).toHaveBeenCalledWith(true);
    expect(deps.checkEndpointHealth).toHaveBeenCalledWith(LOCAL);
    expect(notes).toEqual(["ok:config.restartSuccess"]);
  });

  it("with the backend down only says the values apply at the next start", async () => {
    const shell = desktopCommands();
    healthUp = () => false;
    const { phases, notes } = await restart();
    expect(distinct(phases)).toEqual(["restarting", "notRunning", null]);
    expect(notes).toEqual(["ok:config.restartNotRunning"]);
    expect(shell.calls().map((c) => c.cmd)).toEqual(["zelmorvin_ensure_channel_deps"]);
    expect(now).toBe(2000);
  });

  it("reports a start failure with its text", async () => {
    desktopCommands(() => {
      throw new Error("port 18900 busy");
    });
    const { phases, notes } = await restart();
    expect(distinct(phases)).toEqual(["restarting", "waiting", "fail", null]);
    expect(notes).toEqual(["error:config.restartFail: port 18900 busy"]);
  });

  it("in remote mode asks the backend to restart itself and sends no stop or start", async () => {
    const shell = desktopCommands();
    const { notes } = await restart({ dataMode: "remote", httpApiBase: LOCAL });
    expect(requests).toEqual(["config/restart"]);
    expect(shell.calls().map((c) => c.cmd)).toEqual(["zelmorvin_ensure_channel_deps"]);
    expect(notes).toEqual(["ok:config.restartSuccess"]);
  });
});

describe("waiting for the restarted service", () => {
  // answers the first probe (running before the restart), then only from 45 s on
  const upAfter45s = () => {
    let first = true;
    return () => {
      if (first) return !(first = false);
      return now >= 45_000;
    };
  };

  it("waits up to 60 s in the desktop shell", async () => {
    desktopCommands();
    healthUp = upAfter45s();
    const { notes } = await restart();
    expect(notes).toEqual(["ok:config.restartSuccess"]);
  });

  it("waits only 30 s in the browser build", async () => {
    healthUp = upAfter45s();
    const { notes, phases } = await restart({ dataMode: "remote" });
    expect(requests).toEqual(["config/restart"]);
    expect(distinct(phases)).toEqual(["restarting", "waiting", "fail", null]);
    expect(notes).toEqual(["error:config.restartFail"]);
  });
});
