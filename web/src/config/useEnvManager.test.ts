import { afterEach, describe, expect, it, vi } from "vitest";
import { act, renderHook } from "@testing-library/react";
import { http, HttpResponse } from "msw";
import { installCommands, removeCommands, type CommandShell } from "../test/commandTable";
import { serveDuringTests } from "../test/serveDuringTests";
import type { ConfigSource } from "./configSource";
import { WriteRefused } from "../api/backendWrite";

// real requests and waits; a loaded machine outlasts the default time-out
vi.setConfig({ testTimeout: 20_000 });

const LOCAL = "http://127.0.0.1:18900";
const REMOTE = "http://remote.test:18900";
const posted: unknown[] = [];
let envAnswer: () => Response = () => HttpResponse.json({ env: { A: "1" } });
let saveAnswer: () => Response = () => HttpResponse.json({ status: "ok" });

serveDuringTests(
  ...[LOCAL, REMOTE, "http://localhost:3000"].flatMap((base) => [
    http.get(`${base}/api/config/env`, () => envAnswer()),
    http.post(`${base}/api/config/env`, async ({ request }) => {
      posted.push(await request.json());
      return saveAnswer();
    }),
  ]),
);

let desktop: CommandShell | null = null;
afterEach(() => {
  removeCommands();
  posted.length = 0;
  envAnswer = () => HttpResponse.json({ env: { A: "1" } });
  saveAnswer = () => HttpResponse.json({ status: "ok" });
});

const ENV_FILE = "# Zelmorvin\nTELEGRAM_PROXY=socks5://x\nMCP_ENABLED=false\nAGENT_NAME= Morvin \n";

function desktopShell() {
  let file = ENV_FILE;
  desktop = installCommands({
    workspace_read_file: () => file,
    workspace_update_env: () => null,
  });
  return { setFile: (text: string) => (file = text) };
}

async function mount(source: ConfigSource) {
  const { useEnvManager } = await import("./useEnvManager");
  const hook = renderHook((props: ConfigSource) => useEnvManager(props), { initialProps: source });
  return hook;
}

const local = (shouldUseHttpApi: boolean): ConfigSource => ({
  shouldUseHttpApi,
  httpApiBase: LOCAL,
  dataMode: "local",
  currentWorkspaceId: "w1",
});

describe("environment draft in the desktop shell", () => {
  it("reads the workspace .env once per workspace, with the defaults, and again after a reset", async () => {
    const files = desktopShell();
    const { result } = await mount(local(false));
    let env: Record<string, string> = {};
    await act(async () => {
      env = await result.current.ensureEnvLoaded("w1");
    });
    expect(env).toEqual({
      TELEGRAM_PROXY: "socks5://x",
      MCP_ENABLED: "false",
      AGENT_NAME: " Morvin",
      DESKTOP_ENABLED: "true",
    });
    expect(result.current.envDraft).toEqual(env);
    files.setFile("X=1\n");
    await act(async () => void (await result.current.ensureEnvLoaded("w1")));
    expect(desktop!.calls("workspace_read_file")).toEqual([
      { cmd: "workspace_read_file", payload: { workspaceId: "w1", relativePath: ".env" } },
    ]);
    act(() => result.current.resetEnvLoaded());
    expect(result.current.envDraft).toEqual({});
    await act(async () => void (await result.current.ensureEnvLoaded("w1")));
    expect(result.current.envDraft).toEqual({ X: "1", DESKTOP_ENABLED: "true", MCP_ENABLED: "true" });
  });

  it("saves listed keys through the workspace command: set trimmed, delete blank, leave absent keys alone", async () => {
    desktopShell();
    const { result } = await mount(local(false));
    await act(async () => void (await result.current.ensureEnvLoaded("w1")));
    act(() => result.current.setEnvDraft((draft) => ({ ...draft, TELEGRAM_PROXY: "  ", AGENT_NAME: " Morvin " })));
    await act(() => result.current.saveEnvKeys(["AGENT_NAME", "TELEGRAM_PROXY", "MCP_ENABLED", "DESKTOP_ENABLED", "NOT_IN_DRAFT"]));
    expect(desktop!.calls("workspace_update_env").map((c) => c.payload)).toEqual([
      {
        workspaceId: "w1",
        entries: [
          { key: "AGENT_NAME", value: "Morvin" },
          { key: "MCP_ENABLED", value: "false" },
          { key: "DESKTOP_ENABLED", value: "true" },
          { key: "TELEGRAM_PROXY", value: "" },
        ],
      },
    ]);
    // the draft keeps what was typed
    expect(result.current.envDraft.AGENT_NAME).toBe(" Morvin ");
  });

  it("uses the local backend while it runs and falls back to the workspace when its API fails", async () => {
    desktopShell();
    const { result } = await mount(local(true));
    await act(async () => void (await result.current.ensureEnvLoaded("w1")));
    expect(result.current.envDraft).toEqual({ A: "1", DESKTOP_ENABLED: "true", MCP_ENABLED: "true" });
    await act(() => result.current.saveEnvKeys(["A", "MCP_ENABLED"]));
    expect(posted).toEqual([{ entries: { A: "1", MCP_ENABLED: "true" }, delete_keys: [] }]);
    expect(desktop!.calls("workspace_update_env")).toHaveLength(0);

    saveAnswer = () => new HttpResponse("boom", { status: 500 });
    await act(() => result.current.saveEnvKeys(["A"]));
    expect(desktop!.calls("workspace_update_env").map((c) => c.payload.entries)).toEqual([[{ key: "A", value: "1" }]]);

    envAnswer = () => HttpResponse.error();
    act(() => result.current.resetEnvLoaded());
    await act(async () => void (await result.current.ensureEnvLoaded("w1")));
    expect(result.current.envDraft.TELEGRAM_PROXY).toBe("socks5://x");
  });

  it("in remote mode never reads or writes the local workspace when the remote backend fails", async () => {
    desktopShell();
    const source: ConfigSource = { shouldUseHttpApi: true, httpApiBase: REMOTE, dataMode: "remote", currentWorkspaceId: "w1" };
    const { result } = await mount(source);
    envAnswer = () => HttpResponse.error();
    // the failed read is a failure, not a draft of defaults that a save would send
    await act(() => expect(result.current.ensureEnvLoaded("w1")).rejects.toThrow());
    expect(result.current.envDraft).toEqual({});
    expect(result.current.envRead).toMatchObject({ owner: "w1", loaded: false, failure: { error: expect.any(Error) } });
    saveAnswer = () => new HttpResponse("down", { status: 502 });
    act(() => result.current.setEnvDraft((draft) => ({ ...draft, OPENAI_API_KEY: "sk-remote" })));
    await expect(result.current.saveEnvKeys(["OPENAI_API_KEY"])).rejects.toThrow(new WriteRefused("down", 502));
    expect(desktop!.calls("workspace_read_file")).toHaveLength(0);
    expect(desktop!.calls("workspace_update_env")).toHaveLength(0);
  });

  it("reads a workspace without a .env as empty, and one it cannot read as a failure with no draft", async () => {
    let answer: () => unknown = () => {
      throw new Error("read failed: No such file or directory (os error 2)");
    };
    desktop = installCommands({ workspace_read_file: () => answer() });
    const { result } = await mount(local(false));
    await act(async () => void (await result.current.ensureEnvLoaded("w1")));
    expect(result.current.envDraft).toEqual({ DESKTOP_ENABLED: "true", MCP_ENABLED: "true" });
    expect(result.current.envRead).toEqual({ owner: "w1", loaded: true, failure: null });

    answer = () => {
      throw new Error("read failed: Permission denied (os error 13)");
    };
    act(() => result.current.resetEnvLoaded());
    await act(() => expect(result.current.ensureEnvLoaded("w1")).rejects.toThrow("Permission denied"));
    expect(result.current.envDraft).toEqual({});
    expect(result.current.envRead).toMatchObject({ owner: "w1", loaded: false, failure: { error: expect.stringContaining("Permission denied") } });
  });

  it("reads inputs at call time: a service that started after mounting is used", async () => {
    desktopShell();
    const { result, rerender } = await mount(local(false));
    rerender(local(true));
    await act(async () => void (await result.current.ensureEnvLoaded("w1")));
    expect(result.current.envDraft.A).toBe("1");
    expect(desktop!.calls("workspace_read_file")).toHaveLength(0);
  });
});

describe("environment draft in the browser build", () => {
  const web: ConfigSource = {
    shouldUseHttpApi: true,
    httpApiBase: "http://localhost:3000",
    dataMode: "remote",
    currentWorkspaceId: null,
  };

  it("loads and saves through the backend, and a failed save is a failure", async () => {
    const { result } = await mount(web);
    await act(async () => void (await result.current.ensureEnvLoaded("__remote__")));
    act(() => result.current.setEnvDraft((draft) => ({ ...draft, A: "", B: "2" })));
    await act(() => result.current.saveEnvKeys(["A", "B"]));
    expect(posted).toEqual([{ entries: { B: "2" }, delete_keys: ["A"] }]);

    saveAnswer = () => new HttpResponse("nope", { status: 500 });
    await expect(result.current.saveEnvKeys(["B"])).rejects.toThrow(new WriteRefused("nope", 500));
  });

  it("sends nothing when no listed key is in the draft", async () => {
    const { result } = await mount(web);
    await act(() => result.current.saveEnvKeys(["MISSING"]));
    expect(posted).toEqual([]);
  });
});
