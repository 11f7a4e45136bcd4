import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { act, renderHook } from "@testing-library/react";
import { http, HttpResponse } from "msw";
import { installCommands, removeCommands, type CommandShell } from "../test/commandTable";
import { serveDuringTests } from "../test/serveDuringTests";
import { answersThrough } from "../test/handAnswered";
import type { ServiceStatus } from "../api/types";
import { EVENT_WAIT } from "../test/eventWait";

const LOCAL = "http://127.0.0.1:18900";
const OWN_PORT = "http://127.0.0.1:18901";
// a workspace's backend on its own port, which answers
const AHEAD = "http://127.0.0.1:18902";
let aheadEndpointReads = 0;
let backendUp = true;
let checkStatus = 200;
let endpointsAnswer: { endpoints: Record<string, string>[] } = { endpoints: [] };
const KEY_STATUS = () => HttpResponse.json({ endpoints: [{ name: "b", key_present: true }] });
let keyStatusAnswer: () => Response = KEY_STATUS;
const MODELS = () => HttpResponse.json({ models: [{ name: "from-models", status: "healthy" }] });
let modelsAnswer: () => Response = MODELS;
let endpointsDown = false;
let endpointReads = 0;
serveDuringTests(
  http.get(`${LOCAL}/api/health`, () => (backendUp ? HttpResponse.json({ status: "ok", version: "1.2.0" }) : HttpResponse.error())),
  http.get(`${LOCAL}/api/config/env`, () => HttpResponse.json({ env: { A_KEY: "set", TELEGRAM_ENABLED: "true" } })),
  http.get(`${LOCAL}/api/config/endpoints`, () => {
    endpointReads += 1;
    return endpointsDown ? HttpResponse.error() : HttpResponse.json(endpointsAnswer);
  }),
  http.get(`${LOCAL}/api/config/endpoint-status`, () => keyStatusAnswer()),
  http.get(`${LOCAL}/api/models`, () => modelsAnswer()),
  http.get(`${LOCAL}/api/skills`, () => HttpResponse.json({ skills: [{ name: "s1", system: true }, { name: "s2" }] })),
  http.post(`${LOCAL}/api/health/check`, () =>
    HttpResponse.json({ results: [{ name: "a", status: "healthy", latency_ms: 30 }] }, { status: checkStatus }),
  ),
  http.get(`${LOCAL}/api/im/channels`, () =>
    HttpResponse.json({ channels: [{ channel: "bot1", channel_type: "telegram", status: "online" }] }),
  ),
  // a workspace's own port, where nothing listens
  http.get(`${OWN_PORT}/*`, () => HttpResponse.error()),
  http.get(`${AHEAD}/api/health`, () => HttpResponse.json({ status: "ok", version: "2.0.0" })),
  http.get(`${AHEAD}/api/config/env`, () => HttpResponse.json({ env: { AHEAD_KEY: "set" } })),
  http.get(`${AHEAD}/api/config/endpoints`, () => {
    aheadEndpointReads += 1;
    return HttpResponse.json({ endpoints: [{ name: "read-ahead", api_key_env: "AHEAD_KEY" }] });
  }),
  http.get(`${AHEAD}/api/config/endpoint-status`, () => HttpResponse.json({ endpoints: [] })),
  http.get(`${AHEAD}/api/skills`, () => HttpResponse.json({ skills: [{ name: "ahead-skill" }] })),
  http.get(`${AHEAD}/api/im/channels`, () => HttpResponse.json({ channels: [] })),
);

// the hook's modules are transformed once before the first case: on a busy machine that alone is slow
beforeAll(() => import("./useStatusRefresh"));

afterEach(() => {
  removeCommands();
  backendUp = true;
  checkStatus = 200;
  endpointsAnswer = { endpoints: [] };
  keyStatusAnswer = KEY_STATUS;
  modelsAnswer = MODELS;
  endpointsDown = false;
  endpointReads = 0;
  aheadEndpointReads = 0;
});

const FILE = JSON.stringify({ endpoints: [{ name: "local", model: "m", api_key_env: "L_KEY" }] });

/** The hook at `httpApiBase` and `currentWorkspaceId`, refreshed once; its requests go to `port` (the port of the workspace's backend as the requests know it). */
async function setup(dataMode: "local" | "remote" = "local", currentWorkspaceId: string | null = "w1", port = LOCAL) {
  const shell: CommandShell = installCommands({
    autostart_is_enabled: () => true,
    get_auto_update: () => {
      throw new Error("state unreadable");
    },
    zelmorvin_service_status: () => ({ running: false, pid: 99, pidFile: "/run/w1.pid" }),
    zelmorvin_list_processes: () => [{ pid: 5, cmd: "python -m zelmorvin.main serve" }],
    zelmorvin_list_skills: () => JSON.stringify({ skills: [{ name: "x", system: false }] }),
    workspace_read_file: (payload) => (payload.relativePath === ".env" ? "L_KEY=abc\n" : FILE),
  });
  (await import("../platform")).setLocalBackendPort(Number(new URL(port).port));
  const { useStatusRefresh } = await import("./useStatusRefresh");
  let status: ServiceStatus | null = null;
  const inputs = {
    dataMode,
    httpApiBase: LOCAL,
    // nothing tells whose the answering backend is: it counts as the workspace's own
    portStoryAt: async () => ({ answers: true, own: null, servedBy: null, elsewhere: [] }),
    currentWorkspaceId,
    platformInfo: { os: "linux", arch: "x86_64", homeDir: "/h", zelmorvinRootDir: "/r" },
    serviceRunning: true,
    venvDir: "/r/venv",
    setServiceStatus: vi.fn((update: ServiceStatus | null | ((p: ServiceStatus | null) => ServiceStatus | null)) => {
      status = typeof update === "function" ? update(status) : update;
    }),
    setServiceRunning: vi.fn(),
    setBackendVersion: vi.fn(),
  };
  const hook = renderHook(() => useStatusRefresh(inputs));
  await act(() => hook.result.current.refreshStatus(true));
  return { hook, inputs, shell, status: () => status };
}

describe("status refresh", () => {
  it("with an answering backend gathers endpoints, skills, channels and the PID", async () => {
    endpointsAnswer = { endpoints: [{ name: "a", api_key_env: "A_KEY" }, { name: "b", api_key_env: "B_KEY" }] };
    const { hook, inputs, status } = await setup();
    const panel = hook.result.current.panel;
    expect(inputs.setBackendVersion).toHaveBeenCalledWith("1.2.0");
    expect(inputs.setServiceRunning).toHaveBeenCalledWith(true);
    expect(panel.autostartEnabled).toBe(true);
    expect(panel.autoUpdateEnabled).toBeNull();
    expect(String(panel.autoUpdateFailure?.error)).toContain("state unreadable");
    expect(panel.endpointSummary.map((item) => [item.name, item.keyPresent])).toEqual([
      ["a", true],
      ["b", true],
    ]);
    expect(panel.skillSummary).toEqual({ count: 2, systemCount: 1, externalCount: 1 });
    expect(panel.imHealth.telegram.status).toBe("online");
    expect(panel.env.TELEGRAM_ENABLED).toBe("true");
    // the running flag stays the page's; the PID comes from the shell
    expect(status()).toEqual({ running: true, pid: 99, pidFile: "/run/w1.pid" });
    expect(hook.result.current.endpointCount).toBe(2);
  });

  it.each<[string, () => Response]>([
    ["a 500", () => HttpResponse.json({ detail: "boom" }, { status: 500 })],
    ["no answer", () => HttpResponse.error()],
    ["an HTML page", () => new HttpResponse("<html>proxy</html>", { headers: { "Content-Type": "text/html" } })],
    ["a list", () => HttpResponse.json([{ name: "b", key_present: true }])],
    ["endpoints that are text", () => HttpResponse.json({ endpoints: "b" })],
  ])("a key-status read that gets %s leaves a key the .env lacks unknown, not missing", async (_name, answer) => {
    endpointsAnswer = { endpoints: [{ name: "a", api_key_env: "A_KEY" }, { name: "b", api_key_env: "B_KEY" }] };
    keyStatusAnswer = answer;
    const { hook } = await setup();
    expect(hook.result.current.panel.endpointSummary.map((item) => [item.name, item.keyPresent])).toEqual([
      ["a", true],
      ["b", null],
    ]);
    expect(hook.result.current.panel.endpointsFailure).toBeNull();
  });

  it("a workspace switch drops what the workspace left answered, though the new one's reads fail", async () => {
    endpointsAnswer = { endpoints: [{ name: "a", api_key_env: "A_KEY" }] };
    const { hook, inputs, shell } = await setup();
    expect(hook.result.current.panel.env.TELEGRAM_ENABLED).toBe("true");
    expect(hook.result.current.panel.endpointSummary).toHaveLength(1);
    backendUp = false;
    shell.commands.workspace_read_file = () => {
      throw new Error("permission denied");
    };
    shell.commands.zelmorvin_list_skills = () => {
      throw new Error("bridge failed");
    };
    inputs.currentWorkspaceId = "w2";
    hook.rerender();
    await act(() => hook.result.current.refreshStatus(true));
    const panel = hook.result.current.panel;
    expect(panel.env).toEqual({});
    expect(panel.endpointSummary).toEqual([]);
    expect(panel.endpointsFailure).not.toBeNull();
    expect(panel.skillSummary).toBeNull();
    expect(panel.imHealth).toEqual({});
  });

  it.each([
    { where: "on the port the page asked", port: LOCAL, kept: true },
    { where: "on a port of its own", port: OWN_PORT, kept: false },
  ])("what was read before the page knew its workspace stays when the workspace's backend is $where: $kept", async ({ port, kept }) => {
    endpointsAnswer = { endpoints: [{ name: "asked-before", api_key_env: "A_KEY" }] };
    const { hook, inputs } = await setup("local", null);
    expect(hook.result.current.panel.endpointSummary.map((item) => item.name)).toEqual(["asked-before"]);

    // the workspace is known now, and with it the port its backend listens on
    (await import("../platform")).setLocalBackendPort(Number(new URL(port).port));
    Object.assign(inputs, { currentWorkspaceId: "w1", httpApiBase: port });
    hook.rerender();
    // at once, before anything is read again
    expect(hook.result.current.panel.endpointSummary.some((item) => item.name === "asked-before")).toBe(kept);
    // and the switch itself reads nothing again where the rows stay
    await answersThrough();
    expect(hook.result.current.panel.endpointSummary.some((item) => item.name === "asked-before")).toBe(kept);
    expect(endpointReads).toBe(1);
  });

  // At start the requests may know the workspace's port before the page shows the workspace: what
  // was read there belongs to that workspace's backend, not to the server the page stood at.
  it.each([
    { to: "the workspace it was read for, on that port", port: AHEAD, workspace: "w1", kept: true },
    { to: "another workspace of the server the page stood at", port: LOCAL, workspace: "w2", kept: false },
  ])("what was read ahead of the page, on a workspace's own port, after the page goes to $to: kept $kept", async ({ port, workspace, kept }) => {
    const { hook, inputs } = await setup("local", null, AHEAD);
    expect(hook.result.current.panel.endpointSummary.map((item) => item.name)).toEqual(["read-ahead"]);
    expect(hook.result.current.panel.skillSummary?.count).toBe(1);

    (await import("../platform")).setLocalBackendPort(Number(new URL(port).port));
    Object.assign(inputs, { currentWorkspaceId: workspace, httpApiBase: port });
    hook.rerender();
    const shows = () => ({
      endpoints: hook.result.current.panel.endpointSummary.some((item) => item.name === "read-ahead"),
      env: "AHEAD_KEY" in hook.result.current.panel.env,
      skills: hook.result.current.panel.skillSummary?.count === 1,
    });
    // at once, and once what the switch asked again has answered
    expect(shows()).toEqual({ endpoints: kept, env: kept, skills: kept });
    await answersThrough();
    expect(shows()).toEqual({ endpoints: kept, env: kept, skills: kept });
    // nothing is read again at the port the rows came from
    expect(aheadEndpointReads).toBe(1);
  });

  it("a key-status answer that names no endpoint says the .env's keys are all there is", async () => {
    endpointsAnswer = { endpoints: [{ name: "a", api_key_env: "A_KEY" }, { name: "b", api_key_env: "B_KEY" }] };
    keyStatusAnswer = () => HttpResponse.json({ endpoints: [] });
    const { hook } = await setup();
    expect(hook.result.current.panel.endpointSummary.map((item) => [item.name, item.keyPresent])).toEqual([
      ["a", true],
      ["b", false],
    ]);
  });

  it("falls back to the model listing and seeds health from it", async () => {
    const { hook } = await setup();
    expect(hook.result.current.panel.endpointSummary.map((item) => item.name)).toEqual(["from-models"]);
    expect(hook.result.current.panel.endpointHealth["from-models"].status).toBe("healthy");
  });

  it("with the backend down reads the workspace files and the shell", async () => {
    backendUp = false;
    const { hook, inputs, shell, status } = await setup();
    const panel = hook.result.current.panel;
    expect(inputs.setBackendVersion).toHaveBeenCalledWith(null);
    expect(inputs.setServiceRunning).toHaveBeenCalledWith(false);
    expect(panel.endpointSummary.map((item) => [item.name, item.keyPresent])).toEqual([["local", true]]);
    expect(panel.skillSummary).toEqual({ count: 1, systemCount: 0, externalCount: 1 });
    expect(panel.detectedProcesses).toEqual([{ pid: 5, cmd: "python -m zelmorvin.main serve" }]);
    expect(status()).toEqual({ running: false, pid: 99, pidFile: "/run/w1.pid" });
    expect(shell.calls("zelmorvin_list_skills")[0].payload).toEqual({ venvDir: "/r/venv", workspaceId: "w1" });
  });
});

describe("the desktop switches", () => {
  const broken = () => {
    throw new Error("state unreadable");
  };
  it.each([
    { failing: "autostart_is_enabled", shown: { autostart: null, autoUpdate: true }, failed: { autostart: true, autoUpdate: false } },
    { failing: "get_auto_update", shown: { autostart: true, autoUpdate: null }, failed: { autostart: false, autoUpdate: true } },
  ])("a failed read of $failing is unknown with its failure, never off, and the other switch is shown", async ({ failing, shown, failed }) => {
    const { hook, shell } = await setup();
    shell.commands.autostart_is_enabled = () => true;
    shell.commands.get_auto_update = () => true;
    shell.commands[failing] = broken;
    for (const read of [() => hook.result.current.refreshStatus(true), () => hook.result.current.panel.readToggles()]) {
      await act(read);
      const panel = hook.result.current.panel;
      expect({ autostart: panel.autostartEnabled, autoUpdate: panel.autoUpdateEnabled }).toEqual(shown);
      expect({ autostart: panel.autostartFailure !== null, autoUpdate: panel.autoUpdateFailure !== null }).toEqual(failed);
    }
  });

  it.each([
    { toggle: "launch at login", cmd: "autostart_is_enabled", set: "setAutostartEnabled", value: "autostartEnabled", failure: "autostartFailure" },
    { toggle: "the update check", cmd: "get_auto_update", set: "setAutoUpdateEnabled", value: "autoUpdateEnabled", failure: "autoUpdateFailure" },
  ] as const)("$toggle changed by the user while a read of it is out keeps the change, whatever that read answers", async ({ cmd, set, value, failure }) => {
    const { hook, shell } = await setup();
    for (const late of [() => false, broken]) {
      let answer!: () => void;
      shell.commands[cmd] = () => new Promise((resolve, reject) => (answer = () => Promise.resolve().then(late).then(resolve, reject)));
      let read!: Promise<unknown>;
      act(() => void (read = hook.result.current.panel.readToggles()));
      await vi.waitFor(() => expect(answer).toBeDefined(), EVENT_WAIT);
      act(() => hook.result.current.panel[set](true));
      await act(async () => {
        answer();
        await read;
      });
      expect(hook.result.current.panel[value]).toBe(true);
      expect(hook.result.current.panel[failure]).toBeNull();
      // a read asked after the change shows what the shell holds
      shell.commands[cmd] = () => false;
      await act(() => hook.result.current.panel.readToggles());
      expect(hook.result.current.panel[value]).toBe(false);
    }
  });
});

describe("the endpoint list after the last endpoint was deleted", () => {
  const NO_MODELS = () => HttpResponse.json({ models: [] });
  const MODELS_FAIL = () => HttpResponse.json({ detail: "boom" }, { status: 500 });
  it.each<[string, "local" | "remote", () => Response, boolean]>([
    ["a local backend whose model listing lists none", "local", NO_MODELS, true],
    ["a local backend whose model listing fails", "local", MODELS_FAIL, true],
    ["a remote backend whose model listing lists none", "remote", NO_MODELS, false],
    ["a remote backend whose model listing fails", "remote", MODELS_FAIL, false],
  ])("is empty, with no failure, for %s", async (_name, mode, models, fileAsked) => {
    endpointsAnswer = { endpoints: [{ name: "a", api_key_env: "A_KEY" }] };
    const { hook, shell } = await setup(mode);
    expect(hook.result.current.endpointCount).toBe(1);

    // the last endpoint is deleted; the workspace file names none either
    endpointsAnswer = { endpoints: [] };
    modelsAnswer = models;
    shell.commands.workspace_read_file = (payload) => (payload.relativePath === ".env" ? "" : JSON.stringify({ endpoints: [] }));
    await act(() => hook.result.current.refreshStatus(true));
    expect(hook.result.current.panel.endpointSummary).toEqual([]);
    expect(hook.result.current.endpointCount).toBe(0);
    expect(hook.result.current.panel.endpointsFailure).toBeNull();
    // this machine's endpoint file belongs to the local backend only
    const fileReads = shell.calls("workspace_read_file").filter((call) => call.payload.relativePath === "data/llm_endpoints.json");
    expect(fileReads.length > 0).toBe(fileAsked);
  });

  it("of a remote backend that stops answering is kept, never taken from this machine's files", async () => {
    endpointsAnswer = { endpoints: [{ name: "remote-one", api_key_env: "A_KEY" }] };
    const { hook, shell } = await setup("remote");
    backendUp = false;
    await act(() => hook.result.current.refreshStatus(true));
    expect(hook.result.current.panel.endpointSummary.map((item) => item.name)).toEqual(["remote-one"]);
    expect(shell.calls("workspace_read_file")).toEqual([]);
    expect(shell.calls("zelmorvin_list_skills")).toEqual([]);
  });

  it("is kept, and said to be unread, when no source answers", async () => {
    endpointsAnswer = { endpoints: [{ name: "a", api_key_env: "A_KEY" }] };
    const { hook, shell } = await setup();
    modelsAnswer = () => HttpResponse.error();
    endpointsDown = true;
    shell.commands.workspace_read_file = () => {
      throw new Error("file unreadable");
    };
    await act(() => hook.result.current.refreshStatus(true));
    expect(hook.result.current.panel.endpointSummary.map((item) => item.name)).toEqual(["a"]);
    expect(hook.result.current.panel.endpointsFailure).not.toBeNull();
  });
});

describe("endpoint health check after a start", () => {
  it("replaces the health on a 2xx answer and keeps it otherwise", async () => {
    const { hook } = await setup();
    const before = hook.result.current.panel.endpointHealth;
    checkStatus = 503;
    await act(() => hook.result.current.checkEndpointHealth(LOCAL));
    expect(hook.result.current.panel.endpointHealth).toBe(before);
    checkStatus = 200;
    await act(() => hook.result.current.checkEndpointHealth(LOCAL));
    expect(hook.result.current.panel.endpointHealth).toEqual({
      a: expect.objectContaining({ status: "healthy", latencyMs: 30, error: null }),
    });
  });
});
