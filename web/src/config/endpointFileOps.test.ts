import { afterEach, describe, expect, it, vi } from "vitest";
import { http, HttpResponse } from "msw";
import { installCommands, removeCommands, type CommandShell } from "../test/commandTable";
import { serveDuringTests } from "../test/serveDuringTests";
import type { ConfigSource } from "./configSource";
import { ENDPOINTS_FILE } from "../api/endpointFile";
import { initI18n } from "../i18n";
import { WriteRefused } from "../api/backendWrite";

// real requests and waits; a loaded machine outlasts the default time-out
vi.setConfig({ testTimeout: 20_000 });
// the refusals are worded in the user's language
initI18n("zh");

const LOCAL = "http://127.0.0.1:18900";
const REMOTE = "http://remote.test:18900";
const TEMPLATE = {
  _comment: "documentation kept by the page",
  endpoints: [
    { name: "a", provider: "openai", priority: 1, api_key_env: "OPENAI_API_KEY", vendor_field: { x: 1 } },
    { name: "b", provider: "deepseek", priority: 2, api_key_env: "DEEPSEEK_API_KEY", enabled: false },
    { name: "c", provider: "openai", priority: 3 },
  ],
  compiler_endpoints: [{ name: "light" }],
  settings: { retry: 2 },
};

let remoteFile: Record<string, unknown> | null = { raw: TEMPLATE };
const remotePosts: unknown[] = [];
let reloadAnswer: () => Response = () => HttpResponse.json({ reloaded: true });
let postAnswer: () => Response = () => HttpResponse.json({ status: "ok" });
const server = serveDuringTests(
  ...[LOCAL, REMOTE].flatMap((base) => [
    http.get(`${base}/api/config/endpoints`, () => HttpResponse.json(remoteFile)),
    http.post(`${base}/api/config/endpoints`, async ({ request }) => {
      remotePosts.push(await request.json());
      return postAnswer();
    }),
    http.post(`${base}/api/config/reload`, () => reloadAnswer()),
  ]),
);

let desktop: CommandShell;
let files: Record<string, string>;
afterEach(() => {
  removeCommands();
  remotePosts.length = 0;
  remoteFile = { raw: TEMPLATE };
  reloadAnswer = () => HttpResponse.json({ reloaded: true });
  postAnswer = () => HttpResponse.json({ status: "ok" });
});

async function setup(source: ConfigSource, initial: string | null = JSON.stringify(TEMPLATE, null, 2)) {
  files = initial === null ? {} : { [ENDPOINTS_FILE]: initial };
  desktop = installCommands({
    workspace_read_file: ({ relativePath }) => {
      const text = files[relativePath as string];
      if (text === undefined) throw new Error("read failed: No such file or directory (os error 2)");
      return text;
    },
    workspace_write_file: ({ relativePath, content }) => {
      files[relativePath as string] = content as string;
      return null;
    },
    workspace_update_env: () => null,
  });
  const { createWorkspaceFileAccess } = await import("./workspaceFileAccess");
  const ops = await import("./endpointFileOps");
  return { access: createWorkspaceFileAccess(() => source), ops };
}

const LOCAL_FILES: ConfigSource = { shouldUseHttpApi: false, httpApiBase: LOCAL, dataMode: "local", currentWorkspaceId: "w1" };
const written = () => JSON.parse(files[ENDPOINTS_FILE]);

describe("endpoint file changes on the workspace file", () => {
  it("upsert keeps unknown keys, merges into the existing entry and stores a new key under a free variable", async () => {
    const { access, ops } = await setup(LOCAL_FILES);
    const setEnvWritten = vi.fn();
    await ops.upsertEndpoint(
      { files: access, currentWorkspaceId: "w1", setEnvWritten },
      { name: "a", provider: "openai", model: "gpt-5" },
      null,
      "endpoints",
    );
    let file = written();
    expect(file._comment).toBe(TEMPLATE._comment);
    expect(file.settings).toEqual({ retry: 2 });
    expect(file.compiler_endpoints).toEqual([{ name: "light" }]);
    expect(file.endpoints[0]).toEqual({ ...TEMPLATE.endpoints[0], model: "gpt-5" });
    expect(files[ENDPOINTS_FILE].endsWith("}")).toBe(true);

    await ops.upsertEndpoint(
      { files: access, currentWorkspaceId: "w1", setEnvWritten },
      { name: "deepseek-2", provider: "deepseek", model: "deepseek-chat" },
      "sk-new",
      "endpoints",
    );
    file = written();
    expect(file.endpoints[3]).toMatchObject({ name: "deepseek-2", api_key_env: "DEEPSEEK_API_KEY_2" });
    expect(desktop.calls("workspace_update_env").map((c) => c.payload)).toEqual([
      { workspaceId: "w1", entries: [{ key: "DEEPSEEK_API_KEY_2", value: "sk-new" }] },
    ]);
    expect(setEnvWritten.mock.calls[0][0]({ X: "1" })).toEqual({ X: "1", DEEPSEEK_API_KEY_2: "sk-new" });
  });

  it("reorder renumbers the main list and ends with a newline; toggle and delete touch one entry", async () => {
    const { access, ops } = await setup(LOCAL_FILES);
    await ops.reorderEndpoints(access, ["c", "a"]);
    expect(files[ENDPOINTS_FILE].endsWith("}\n")).toBe(true);
    expect(written().endpoints.map((e: { name: string; priority: number }) => [e.name, e.priority])).toEqual([
      ["c", 1],
      ["a", 2],
      ["b", 3],
    ]);
    await ops.toggleEndpointEnabled(access, "b", "endpoints");
    await ops.toggleEndpointEnabled(access, "a", "endpoints");
    expect(written().endpoints.map((e: { enabled?: boolean }) => e.enabled)).toEqual([undefined, false, true]);
    await ops.deleteEndpoint(access, "light", "compiler_endpoints");
    expect(written().compiler_endpoints).toEqual([]);
    expect(written()._comment).toBe(TEMPLATE._comment);
  });

  it("starts a missing file afresh, but never overwrites a file it could not read or parse", async () => {
    let { access, ops } = await setup(LOCAL_FILES, null);
    await ops.upsertEndpoint({ files: access, currentWorkspaceId: "w1" }, { name: "n" }, null, "stt_endpoints");
    expect(written()).toEqual({ stt_endpoints: [{ name: "n", api_key_env: "" }] });

    ({ access, ops } = await setup(LOCAL_FILES, "{ half written"));
    await expect(ops.reorderEndpoints(access, ["a"])).rejects.toThrow(/无法解析/);
    expect(files[ENDPOINTS_FILE]).toBe("{ half written");

    ({ access, ops } = await setup(LOCAL_FILES));
    desktop.commands.workspace_read_file = () => {
      throw new Error("read failed: Permission denied (os error 13)");
    };
    await expect(ops.deleteEndpoint(access, "a", "endpoints")).rejects.toThrow(/Permission denied/);
    expect(desktop.calls("workspace_write_file")).toHaveLength(0);
  });
});

describe("endpoint file through the backend", () => {
  const running: ConfigSource = { shouldUseHttpApi: true, httpApiBase: LOCAL, dataMode: "local", currentWorkspaceId: "w1" };
  const remote: ConfigSource = { shouldUseHttpApi: true, httpApiBase: REMOTE, dataMode: "remote", currentWorkspaceId: "w1" };

  it("reads the raw file, posts the whole file back and reloads; the round trip keeps every key", async () => {
    const { access, ops } = await setup(running);
    await ops.toggleEndpointEnabled(access, "a", "endpoints");
    expect(remotePosts).toEqual([
      { content: { ...TEMPLATE, endpoints: [{ ...TEMPLATE.endpoints[0], enabled: false }, ...TEMPLATE.endpoints.slice(1)] } },
    ]);
    expect(desktop.calls()).toEqual([]);

    remoteFile = { endpoints: [{ name: "only" }] };
    expect(JSON.parse(await access.readWorkspaceFile(ENDPOINTS_FILE))).toEqual({ endpoints: [{ name: "only" }] });
  });

  it("warns when the backend did not reload the saved file", async () => {
    const { access } = await setup(running);
    const { toast } = await import("sonner");
    const warning = vi.spyOn(toast, "warning");
    reloadAnswer = () => HttpResponse.json({ reloaded: false, reason: "busy" });
    await access.writeWorkspaceFile(ENDPOINTS_FILE, "{}");
    expect(warning).toHaveBeenCalledWith("配置已保存，但热重载未生效。建议重启后端服务以应用更改。", { duration: 6000 });
  });

  it("falls back to the workspace file for the local backend only; a remote failure is reported and writes nothing", async () => {
    let { access } = await setup(running);
    postAnswer = () => new HttpResponse("down", { status: 503 });
    await access.writeWorkspaceFile(ENDPOINTS_FILE, '{"endpoints":[]}');
    expect(files[ENDPOINTS_FILE]).toBe('{"endpoints":[]}');

    ({ access } = await setup(remote));
    await expect(access.writeWorkspaceFile(ENDPOINTS_FILE, '{"endpoints":[{"name":"remote"}]}')).rejects.toThrow(
      new WriteRefused("down", 503),
    );
    remoteFile = null;
    server.use(http.get(`${REMOTE}/api/config/endpoints`, () => HttpResponse.error()));
    await expect(access.readWorkspaceFile(ENDPOINTS_FILE)).rejects.toThrow();
    expect(desktop.calls()).toEqual([]);
  });

  it("without backend and workspace both functions fail with their own texts", async () => {
    const { access } = await setup({ ...LOCAL_FILES, currentWorkspaceId: null });
    await expect(access.readWorkspaceFile(ENDPOINTS_FILE)).rejects.toThrow(
      `读取配置失败：服务未运行且无本地工作区 (${ENDPOINTS_FILE})`,
    );
    await expect(access.writeWorkspaceFile(ENDPOINTS_FILE, "{}")).rejects.toThrow(
      `写入配置失败：服务未运行且无本地工作区 (${ENDPOINTS_FILE})`,
    );
  });
});
