import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { http, HttpResponse } from "msw";
import { useMemo, useState } from "react";
import { initI18n } from "../../i18n";
import type { EnvMap } from "../../api/envText";
import { PROVIDER_CATALOG } from "../../config/providerCatalog";
import { orderProviders } from "../../config/providers";
import { useEndpointData } from "../../config/useEndpointData";
import { serveDuringTests } from "../../test/serveDuringTests";
import { LLMView } from "./LLMView";

const page = vi.hoisted(() => ({
  toastSuccess: vi.fn(),
  toastError: vi.fn(),
  invoke: vi.fn(),
}));
vi.mock("../../platform", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../../platform")>()),
  IS_DESKTOP: true,
  toastSuccess: page.toastSuccess,
  toastError: page.toastError,
  toastLoading: () => "loading",
  toastDismiss: () => undefined,
  invoke: page.invoke,
}));

initI18n("zh");

const FIXTURE = {
  _doc: "kept by every change",
  endpoints: [
    {
      name: "main-a",
      provider: "openai",
      api_type: "openai",
      base_url: "https://api.openai.com/v1",
      api_key_env: "OPENAI_API_KEY",
      model: "gpt-4o",
      priority: 1,
      capabilities: ["text"],
    },
    {
      name: "old-b",
      provider: "dashscope",
      api_type: "openai",
      base_url: "https://dashscope.example.com/compatible-mode/v1",
      api_key_env: "DASHSCOPE_API_KEY",
      model: "qwen3-max",
      priority: 2,
      capabilities: ["text", "thinking"],
      enabled: false,
      extra_params: { enable_thinking: true, top_k: 5 },
      pricing_tiers: [{ max_input: 128000, input_price: 1.2, output_price: 7.2 }],
    },
  ],
  compiler_endpoints: [{ name: "comp-1", provider: "openai", model: "gpt-4o-mini", api_key_env: "OPENAI_API_KEY" }],
  stt_endpoints: [],
  settings: { retry: 2 },
};

const BASE = "http://127.0.0.1:18900";
const requests: { method: string; path: string; body?: unknown }[] = [];
let saveAnswer: Record<string, unknown> = {};
serveDuringTests(
  http.post(`${BASE}/api/config/save-endpoint`, async ({ request }) => {
    requests.push({ method: "POST", path: "save-endpoint", body: await request.json() });
    return HttpResponse.json(saveAnswer);
  }),
  http.delete(`${BASE}/api/config/endpoint/:name`, ({ params, request }) => {
    requests.push({ method: "DELETE", path: `${String(params.name)}?${new URL(request.url).searchParams}` });
    return HttpResponse.json({ status: "ok" });
  }),
);

let fileText = "";
let readFailure: string | null = null;
const file = () => JSON.parse(fileText) as typeof FIXTURE & Record<string, unknown>;

function Harness({ http: useHttp = false, workspace = "w1" }: { http?: boolean; workspace?: string | null }) {
  const [envDraft, setDraft] = useState<EnvMap>({ OPENAI_API_KEY: "sk-a", DASHSCOPE_API_KEY: "sk-d" });
  const setEnvWritten = (update: EnvMap | ((previous: EnvMap) => EnvMap)) =>
    setDraft((previous) => (typeof update === "function" ? update(previous) : update));
  const [secretShown, setSecretShown] = useState<Record<string, boolean>>({});
  const files = useMemo(
    () => ({
      readWorkspaceFile: async () => {
        if (readFailure) throw new Error(readFailure);
        return fileText;
      },
      writeWorkspaceFile: async (_path: string, text: string) => {
        fileText = text;
      },
    }),
    [],
  );
  const source = { shouldUseHttpApi: useHttp, httpApiBase: BASE, dataMode: "local" as const, currentWorkspaceId: workspace };
  const data = useEndpointData({ ...source, venvDir: "", files });
  return (
    <>
      <LLMView
        {...source}
        {...data}
        {...files}
        providers={orderProviders(PROVIDER_CATALOG)}
        serviceRunning={useHttp}
        venvDir=""
        envDraft={envDraft}
        setEnvWritten={setEnvWritten}
        secretShown={secretShown}
        setSecretShown={(update) => setSecretShown(update as never)}
        ensureEnvLoaded={async () => envDraft}
        askConfirm={(_message, onConfirm) => onConfirm()}
      />
      <pre data-testid="draft">{JSON.stringify(envDraft)}</pre>
    </>
  );
}

const row = (name: string) => screen.findByTestId(`endpoint-row-${name}`);
const NO_ENDPOINTS = "暂无端点";

beforeEach(() => {
  fileText = JSON.stringify(FIXTURE, null, 2);
  readFailure = null;
  requests.length = 0;
  saveAnswer = { status: "ok" };
  page.invoke.mockReset().mockResolvedValue(null);
  page.toastError.mockReset();
  page.toastSuccess.mockReset();
});
afterEach(() => vi.useRealTimers());

async function openEdit(name: string) {
  fireEvent.click(within(await row(name)).getByRole("button", { name: "编辑" }));
  return screen.findByTestId("edit-endpoint-dialog");
}

describe("endpoint editor on the endpoint file", () => {
  it("lists the main endpoints with the primary badge, the disabled one dimmed, and the key column", async () => {
    render(<Harness />);
    const first = await row("main-a");
    expect(within(first).getByText("主")).toBeInTheDocument();
    expect(within(first).queryByRole("button", { name: "设为主" })).toBeNull();
    const second = await row("old-b");
    expect(second).toHaveStyle({ opacity: "0.45" });
    expect(within(second).getByText("已禁用")).toBeInTheDocument();
    expect(within(second).getByText("✓")).toBeInTheDocument();
  });

  it("shows a list that cannot be read as such with Retry, but a missing file as no endpoints", async () => {
    readFailure = "read failed: Permission denied (os error 13)";
    render(<Harness />);
    const failures = await screen.findAllByRole("alert");
    expect(failures).toHaveLength(3);
    expect(screen.queryByText(NO_ENDPOINTS)).toBeNull();
    readFailure = null;
    fireEvent.click(within(failures[0]).getByRole("button", { name: "重试" }));
    expect(await row("main-a")).toBeInTheDocument();
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("shows a workspace without the endpoint file as having no endpoints", async () => {
    readFailure = "read failed: No such file or directory (os error 2)";
    render(<Harness />);
    expect(await screen.findAllByText(NO_ENDPOINTS)).toHaveLength(3);
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("adds an endpoint: the key goes to the .env under a free variable, other keys of the file stay", async () => {
    render(<Harness />);
    await row("main-a");
    fireEvent.click(screen.getByRole("button", { name: "LLM 端点 添加端点" }));
    const dialog = await screen.findByTestId("add-endpoint-dialog");
    fireEvent.change(within(dialog).getByLabelText("API Key"), { target: { value: "sk-new" } });
    fireEvent.change(within(dialog).getByLabelText("模型"), { target: { value: "gpt-4.1" } });
    const add = within(dialog).getByRole("button", { name: "添加端点" });
    await waitFor(() => expect(add).toBeEnabled());
    fireEvent.click(add);
    await waitFor(() => expect(screen.queryByTestId("add-endpoint-dialog")).toBeNull());
    const saved = file().endpoints.find((ep) => ep.name === "openai-gpt-4.1")!;
    expect(saved).toMatchObject({ provider: "openai", model: "gpt-4.1", api_key_env: "OPENAI_API_KEY_2", priority: 3 });
    expect(page.invoke).toHaveBeenCalledWith("workspace_update_env", {
      workspaceId: "w1",
      entries: [{ key: "OPENAI_API_KEY_2", value: "sk-new" }],
    });
    expect(file()._doc).toBe(FIXTURE._doc);
    expect(file().settings).toEqual({ retry: 2 });
    expect(JSON.parse(screen.getByTestId("draft").textContent!).OPENAI_API_KEY_2).toBe("sk-new");
    await row("openai-gpt-4.1");
  });

  it("renames a disabled endpoint: it stays disabled, keeps its key variable and loses the cleared options", async () => {
    render(<Harness />);
    const dialog = await openEdit("old-b");
    fireEvent.change(within(dialog).getByLabelText("端点名称"), { target: { value: "  new-b  " } });
    fireEvent.click(within(dialog).getByRole("button", { name: "思考" }));
    fireEvent.click(within(dialog).getByRole("button", { name: "删除 1" }));
    fireEvent.click(within(dialog).getByRole("button", { name: "保存" }));
    await waitFor(() => expect(page.toastSuccess).toHaveBeenCalledWith("端点已更新"));
    const names = file().endpoints.map((ep) => ep.name);
    expect(names).toEqual(["main-a", "new-b"]);
    const renamed = file().endpoints[1] as Record<string, unknown>;
    expect(renamed).toMatchObject({ enabled: false, api_key_env: "DASHSCOPE_API_KEY", capabilities: ["text"] });
    expect(renamed.pricing_tiers).toBeUndefined();
    expect(renamed.extra_params).toEqual({ top_k: 5 });
  });

  it("refuses a rename onto another endpoint's name and changes nothing", async () => {
    render(<Harness />);
    const before = fileText;
    const dialog = await openEdit("old-b");
    fireEvent.change(within(dialog).getByLabelText("端点名称"), { target: { value: "main-a" } });
    fireEvent.click(within(dialog).getByRole("button", { name: "保存" }));
    await waitFor(() => expect(page.toastError).toHaveBeenCalledWith('端点名称 "main-a" 已存在'));
    expect(fileText).toBe(before);
    expect(screen.getByTestId("edit-endpoint-dialog")).toBeInTheDocument();
  });

  it("sets a primary, toggles and deletes, each written back with the file's other keys", async () => {
    render(<Harness />);
    fireEvent.click(within(await row("old-b")).getByRole("button", { name: "设为主" }));
    await waitFor(() => expect(file().endpoints.map((ep) => [ep.name, ep.priority])).toEqual([["old-b", 1], ["main-a", 2]]));
    expect(fileText.endsWith("\n")).toBe(true);

    fireEvent.click(within(await row("main-a")).getByRole("button", { name: "禁用" }));
    await waitFor(() => expect(file().endpoints.find((ep) => ep.name === "main-a")).toMatchObject({ enabled: false }));

    const compilers = screen.getByTestId("compiler_endpoints");
    fireEvent.click(within(compilers).getByRole("button", { name: "删除" }));
    await waitFor(() => expect(file().compiler_endpoints).toEqual([]));
    expect(page.toastSuccess).toHaveBeenCalledWith("编译端点 comp-1 已删除");
    expect(file()._doc).toBe(FIXTURE._doc);
  });

  it.each(["HTTP 404: Not Found", 'HTTP 500: {"detail":"workspace not found"}', "read failed: Permission denied (os error 13)"])(
    "a read that fails with %s stops toggle, primary and delete with a message and writes nothing",
    async (failure) => {
      render(<Harness />);
      const mainRow = await row("main-a");
      readFailure = failure;
      fireEvent.click(within(mainRow).getByRole("button", { name: "禁用" }));
      await waitFor(() => expect(page.toastError).toHaveBeenCalledTimes(1));
      fireEvent.click(within(await row("old-b")).getByRole("button", { name: "设为主" }));
      await waitFor(() => expect(page.toastError).toHaveBeenCalledTimes(2));
      fireEvent.click(within(screen.getByTestId("compiler_endpoints")).getByRole("button", { name: "删除" }));
      await waitFor(() => expect(page.toastError).toHaveBeenCalledTimes(3));
      // what was not done (the switch, the order, the deletion), and why
      expect(page.toastError.mock.calls.map(([message]) => message)).toEqual(
        ["端点未切换", "端点顺序未保存", "端点未删除"].map((what) => `${what}：data/llm_endpoints.json 无法读取，未做更改: ${failure}`),
      );
      expect(file()).toEqual(FIXTURE);
    },
  );

  it("shows the context window in thousands, warning below 60 000 tokens but not for 0", async () => {
    render(<Harness />);
    const dialog = await openEdit("main-a");
    fireEvent.click(within(dialog).getByRole("button", { name: "高级参数" }));
    const field = within(dialog).getByLabelText("上下文窗口");
    expect(field).toHaveValue(200);
    fireEvent.change(field, { target: { value: "45" } });
    expect(within(dialog).getByTestId("context-warning")).toBeInTheDocument();
    fireEvent.change(field, { target: { value: "0" } });
    expect(within(dialog).queryByTestId("context-warning")).toBeNull();
  });
});

describe("add dialog", () => {
  async function openAdd(props: { workspace?: string | null } = {}) {
    render(<Harness {...props} />);
    fireEvent.click(await screen.findByRole("button", { name: "LLM 端点 添加端点" }));
    return screen.findByTestId("add-endpoint-dialog");
  }

  it("a local provider gets its slug as the key, needs none and shows no console link", async () => {
    const dialog = await openAdd();
    const provider = within(dialog).getByLabelText("服务商");
    fireEvent.focus(provider);
    fireEvent.change(provider, { target: { value: "ollama" } });
    fireEvent.keyDown(provider, { key: "Enter" });
    await waitFor(() => expect(within(dialog).getByLabelText("API Key")).toHaveValue("ollama"));
    expect(within(dialog).getByText("本地服务无需 API Key")).toBeInTheDocument();
    expect(within(dialog).queryByRole("button", { name: "获取 API Key" })).toBeNull();
    // a hint while nothing was attempted, not an error in red
    expect(within(dialog).getByTestId("missing-fields")).toHaveTextContent("请填写必填项: 模型");
    expect(within(dialog).getByTestId("missing-fields")).not.toHaveClass("text-destructive");
  });

  it("without a workspace the workspace is among the missing fields and the add button stays disabled", async () => {
    const dialog = await openAdd({ workspace: null });
    fireEvent.change(within(dialog).getByLabelText("API Key"), { target: { value: "sk" } });
    fireEvent.change(within(dialog).getByLabelText("模型"), { target: { value: "gpt-4.1" } });
    expect(within(dialog).getByTestId("missing-fields")).toHaveTextContent("请填写必填项: 工作区");
    expect(within(dialog).getByRole("button", { name: "添加端点" })).toBeDisabled();
  });

  it("a DashScope endpoint that thinks is saved with enable_thinking", async () => {
    const dialog = await openAdd();
    const provider = within(dialog).getByLabelText("服务商");
    fireEvent.focus(provider);
    fireEvent.change(provider, { target: { value: "dashscope" } });
    fireEvent.keyDown(provider, { key: "Enter" });
    fireEvent.change(within(dialog).getByLabelText("API Key"), { target: { value: "sk-d2" } });
    fireEvent.change(within(dialog).getByLabelText("模型"), { target: { value: "qwen3-max" } });
    fireEvent.click(within(dialog).getByRole("button", { name: "思考" }));
    fireEvent.click(within(dialog).getByRole("button", { name: "添加端点" }));
    await waitFor(() => expect(screen.queryByTestId("add-endpoint-dialog")).toBeNull());
    const saved = file().endpoints.find((ep) => ep.name === "dashscope-qwen3-max") as Record<string, unknown>;
    expect(saved).toMatchObject({ capabilities: ["text", "thinking"], extra_params: { enable_thinking: true } });
  });
});

describe("endpoint editor through the backend", () => {
  it("a rename the backend refuses keeps the old endpoint: nothing is deleted", async () => {
    saveAnswer = { status: "conflict", error: "端点名称冲突" };
    render(<Harness http />);
    const dialog = await openEdit("old-b");
    fireEvent.change(within(dialog).getByLabelText("端点名称"), { target: { value: "new-b" } });
    fireEvent.click(within(dialog).getByRole("button", { name: "保存" }));
    await waitFor(() => expect(page.toastError).toHaveBeenCalledWith("端点未保存：端点名称冲突"));
    expect(requests.map((r) => r.method)).toEqual(["POST"]);
    expect(screen.getByTestId("edit-endpoint-dialog")).toBeInTheDocument();
  });

  it("a rename that is stored removes the old name afterwards", async () => {
    render(<Harness http />);
    const dialog = await openEdit("old-b");
    fireEvent.change(within(dialog).getByLabelText("端点名称"), { target: { value: "new b" } });
    fireEvent.click(within(dialog).getByRole("button", { name: "保存" }));
    await waitFor(() => expect(requests).toHaveLength(2));
    expect(requests[0]).toMatchObject({ method: "POST", body: { endpoint: { name: "new b", enabled: false }, api_key: "sk-d" } });
    expect(requests[1]).toEqual({ method: "DELETE", path: "old-b?endpoint_type=endpoints" });
  });
});
