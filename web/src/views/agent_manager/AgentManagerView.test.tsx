import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { http, HttpResponse } from "msw";
import { serveDuringTests } from "../../test/serveDuringTests";
import { installCommands, removeCommands } from "../../test/commandTable";
import type { ViewProps } from "../../services/AppServices";

vi.setConfig({ testTimeout: 20_000 });

const BASE = "http://127.0.0.1:18900";
const PROFILES = [
  { id: "coder", name: "Coder", type: "system", category: "devops", user_customized: true },
  { id: "writer", name: "Writer", type: "custom", category: "mine" },
  { id: "old", name: "Old", type: "system", hidden: true },
];
let categories = [
  { id: "devops", label: "DevOps", color: "#ff0000", builtin: true, agent_count: 1 },
  { id: "mine", label: "Mine", color: "#00ff00", builtin: false, agent_count: 1 },
];
const sent: { method: string; path: string; body: unknown }[] = [];
const record = async (request: Request) => {
  const url = new URL(request.url);
  const type = request.headers.get("content-type") ?? "";
  let body: unknown = null;
  if (type.includes("json")) body = await request.json();
  else if (type.includes("multipart")) body = await ((await request.formData()).get("file") as File).text();
  sent.push({ method: request.method, path: url.pathname + url.search, body });
};
const server = serveDuringTests(
  http.get(`${BASE}/api/agents/profiles`, () => HttpResponse.json({ profiles: PROFILES })),
  http.get(`${BASE}/api/agents/categories`, () => HttpResponse.json({ categories })),
  http.get(`${BASE}/api/skills`, () => HttpResponse.json({ skills: [{ skill_id: "web", name: "web", name_i18n: { zh: "网页" } }] })),
  http.get(`${BASE}/api/models`, () =>
    HttpResponse.json({ models: [{ name: "main", model: "m1", status: "healthy" }, { name: "spare", model: "m2", status: "down" }] }),
  ),
  http.all(`${BASE}/api/agents/*`, async ({ request }) => {
    await record(request);
    if (request.url.endsWith("/export-json")) return HttpResponse.json({ package: "data" });
    if (request.url.endsWith("/import")) return HttpResponse.json({ profile: { name: "Imported" } });
    return HttpResponse.json({ ok: true });
  }),
);

beforeEach(() => {
  sent.length = 0;
});
afterEach(() => {
  removeCommands();
  server.resetHandlers();
});

async function renderView(props: Partial<ViewProps> = {}, desktopCommands?: Record<string, (p: Record<string, unknown>) => unknown>) {
  const shell = desktopCommands ? installCommands(desktopCommands) : null;
  if (!shell) vi.resetModules();
  const { initI18n } = await import("../../i18n");
  initI18n("en");
  const { default: AgentManagerView } = await import("./AgentManagerView");
  render(<AgentManagerView {...({ apiBaseUrl: BASE, visible: true, multiAgentEnabled: true, ...props } as ViewProps)} />);
  return shell;
}

describe("agent manager", () => {
  it("shows only the disabled note and loads nothing while multi-agent mode is off", async () => {
    await renderView({ multiAgentEnabled: false });
    expect(screen.getByText("Multi-Agent mode is off")).toBeInTheDocument();
    expect(screen.queryByTestId("agent-manager")).toBeNull();
  });

  it("lists visible profiles with their actions and keeps hidden ones in their section", async () => {
    await renderView();
    const coder = await screen.findByTestId("agent-card-coder");
    expect(within(coder).getByText("DevOps")).toBeInTheDocument();
    expect(within(coder).getByText("Customized")).toBeInTheDocument();
    expect(within(coder).getByRole("button", { name: "Reset to default" })).toBeInTheDocument();
    expect(within(coder).queryByRole("button", { name: "Delete" })).toBeNull();
    const writer = screen.getByTestId("agent-card-writer");
    expect(within(writer).queryByRole("button", { name: "Hide" })).toBeNull();
    expect(screen.queryByTestId("agent-card-old")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: /Hidden agents \(1\)/ }));
    fireEvent.click(within(screen.getByTestId("hidden-card-old")).getByRole("button", { name: "Restore" }));
    await screen.findByText("Restored");
    expect(sent).toEqual([{ method: "PATCH", path: "/api/agents/profiles/old/visibility", body: { hidden: false } }]);
  });

  it("creates a profile: the id follows the first keystroke, invalid ids block saving, the body is sent", async () => {
    await renderView();
    await screen.findByTestId("agent-card-coder");
    fireEvent.click(screen.getByRole("button", { name: "New Agent" }));
    const panel = screen.getByRole("dialog");
    const id = within(panel).getByPlaceholderText("my-agent") as HTMLInputElement;
    const name = within(panel).getByPlaceholderText("My Agent");
    fireEvent.change(name, { target: { value: "R" } });
    expect(id.value).toBe("r");
    fireEvent.change(name, { target: { value: "Reviewer" } });
    expect(id.value).toBe("r");
    const save = within(panel).getByRole("button", { name: "Save" });
    for (const bad of ["a".repeat(65), "Reviewer"]) {
      fireEvent.change(id, { target: { value: bad } });
      expect(save).toBeDisabled();
      expect(within(panel).getByText(/Invalid ID/)).toBeInTheDocument();
    }
    fireEvent.change(id, { target: { value: "" } });
    fireEvent.change(name, { target: { value: "Crème Brûlée Bot" } });
    expect(id.value).toBe("creme-brulee-bot");

    const endpoint = within(panel).getByRole("option", { name: "spare (m2) ⚠" }) as HTMLOptionElement;
    expect(endpoint.disabled).toBe(true);
    fireEvent.change(within(panel).getByLabelText("Skills"), { target: { value: "inclusive" } });
    fireEvent.click(within(panel).getByRole("switch"));
    fireEvent.click(save);
    await screen.findByText("Saved");
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(sent[0]).toEqual({
      method: "POST",
      path: "/api/agents/profiles",
      body: {
        id: "creme-brulee-bot",
        name: "Crème Brûlée Bot",
        description: "",
        icon: "🤖",
        color: "#6b7280",
        skills: ["web"],
        skills_mode: "inclusive",
        custom_prompt: "",
        preferred_endpoint: null,
        category: "",
      },
    });
  });

  it("deleting the category being filtered shows all profiles again; Chinese names get a time id", async () => {
    await renderView();
    await screen.findByTestId("agent-card-coder");
    const bar = screen.getByTestId("category-bar");
    fireEvent.click(within(bar).getByRole("button", { name: /^Mine/ }));
    expect(screen.queryByTestId("agent-card-coder")).toBeNull();
    categories = categories.filter((category) => category.id !== "mine");
    fireEvent.click(within(bar).getByRole("button", { name: "删除此分类 Mine" }));
    await screen.findByText("已删除分类「Mine」");
    expect(screen.getByTestId("agent-card-coder")).toBeInTheDocument();

    fireEvent.click(within(bar).getByRole("button", { name: "+ Add category" }));
    fireEvent.change(within(bar).getByPlaceholderText("分类名称"), { target: { value: " 数据 " } });
    fireEvent.keyDown(within(bar).getByPlaceholderText("分类名称"), { key: "Enter" });
    await screen.findByText("已添加分类「数据」");
    const added = sent.find((call) => call.path === "/api/agents/categories")?.body as { id: string; label: string };
    expect(added.id).toMatch(/^cat-\d+$/);
    expect(added.label).toBe("数据");
  });

  it("imports a chosen package and names the imported profile", async () => {
    await renderView();
    await screen.findByTestId("agent-card-coder");
    const input = screen.getByTestId("agent-import-input") as HTMLInputElement;
    fireEvent.change(input, { target: { files: [new File(["PKG"], "pack.morvin-agent")] } });
    await screen.findByText("Agent「Imported」导入成功");
    expect(sent).toEqual([{ method: "POST", path: "/api/agents/package/import", body: "PKG" }]);
  });
});

describe("agent export in the desktop shell", () => {
  it("proposes the batch file name, keeps the selection when cancelled and has the backend write to the chosen path", async () => {
    let chosen: string | null = null;
    const shell = await renderView({}, { "plugin:dialog|save": () => chosen });
    await screen.findByTestId("agent-card-coder");
    fireEvent.click(screen.getByRole("checkbox", { name: /coder$/ }));
    fireEvent.click(screen.getByRole("checkbox", { name: /writer$/ }));
    fireEvent.click(screen.getByRole("button", { name: "Batch Export (2)" }));
    await waitFor(() => expect(shell!.calls("plugin:dialog|save")).toHaveLength(1));
    expect(shell!.calls("plugin:dialog|save")[0].payload).toEqual({
      options: { title: "批量导出 Agent", defaultPath: "agents_batch_2.json", filters: [{ name: "JSON", extensions: ["json"] }] },
    });
    expect(sent).toEqual([]);
    expect(screen.getByRole("button", { name: "Batch Export (2)" })).toBeInTheDocument();

    chosen = "/home/u/agents.json";
    fireEvent.click(screen.getByRole("button", { name: "Batch Export (2)" }));
    await screen.findByText("已导出 2 个 Agent 到: /home/u/agents.json");
    expect(sent).toEqual([
      {
        method: "POST",
        path: "/api/agents/package/batch-export-json",
        body: { profile_ids: ["coder", "writer"], output_path: "/home/u/agents.json" },
      },
    ]);
    expect(screen.queryByRole("button", { name: /Batch Export/ })).toBeNull();
  });

  it("writes a remote backend's package to the chosen path on this machine", async () => {
    const written: Record<string, unknown>[] = [];
    const shell = await renderView({}, {
      "plugin:dialog|save": () => "/home/u/coder.json",
      "plugin:fs|write_text_file": (payload) => {
        written.push(payload);
        return null;
      },
    });
    const { setDesktopRemoteMode } = await import("../../platform");
    setDesktopRemoteMode(true, BASE);
    try {
      const card = await screen.findByTestId("agent-card-coder");
      fireEvent.click(within(card).getByRole("button", { name: "Export" }));
      await screen.findByText("已导出到: /home/u/coder.json");
      expect(shell!.calls("plugin:dialog|save")[0].payload).toMatchObject({ options: { title: "导出 Agent", defaultPath: "coder.json" } });
      expect(sent).toEqual([{ method: "POST", path: "/api/agents/package/export-json", body: { profile_id: "coder" } }]);
      expect(written).toEqual([{ path: "/home/u/coder.json", contents: JSON.stringify({ package: "data" }, null, 2) }]);
    } finally {
      setDesktopRemoteMode(false);
    }
  });
});

describe("agent export in the browser", () => {
  it("downloads the package as <id>.json", async () => {
    const created: Blob[] = [];
    URL.createObjectURL = vi.fn((blob: Blob) => {
      created.push(blob);
      return "blob:agent";
    });
    URL.revokeObjectURL = vi.fn();
    await renderView();
    const card = await screen.findByTestId("agent-card-coder");
    fireEvent.click(within(card).getByRole("button", { name: "Export" }));
    await screen.findByText("Agent 已导出为 coder.json");
    const text = await new Promise<string>((resolve) => {
      const reader = new FileReader();
      reader.onload = () => resolve(String(reader.result));
      reader.readAsText(created[0]);
    });
    expect(created[0].type).toBe("application/json");
    expect(text).toBe(JSON.stringify({ package: "data" }, null, 2));
    expect(sent).toEqual([{ method: "POST", path: "/api/agents/package/export-json", body: { profile_id: "coder" } }]);
  });
});
