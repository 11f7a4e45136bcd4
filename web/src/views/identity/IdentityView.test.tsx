import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { http, HttpResponse } from "msw";
import { initI18n } from "../../i18n";
import { serveDuringTests } from "../../test/serveDuringTests";
import type { ViewProps } from "../../services/AppServices";
import IdentityView from "./IdentityView";

vi.setConfig({ testTimeout: 20_000 });
initI18n("en");

const BASE = "http://127.0.0.1:18900";
const contents: Record<string, string> = {};
let validation = { errors: [] as string[], warnings: [] as string[] };
const calls: { path: string; body?: unknown }[] = [];
let listCalls = 0;
let saveAnswer: unknown = { saved: true };
const server = serveDuringTests(
  http.get(`${BASE}/api/identity/files`, () => {
    listCalls += 1;
    return HttpResponse.json({
      files: [
        { name: "SOUL.md", exists: true, is_runtime: false, budget_tokens: 10 },
        { name: "MEMORY.md", exists: true, is_runtime: false },
        { name: "personas/default.md", exists: false, restricted: true },
        { name: "runtime/agent.core.md", exists: true, is_runtime: true },
      ],
    });
  }),
  http.get(`${BASE}/api/identity/file`, ({ request }) => {
    const name = new URL(request.url).searchParams.get("name") ?? "";
    if (!(name in contents)) return HttpResponse.text("no such file", { status: 404 });
    return HttpResponse.json({ content: contents[name] });
  }),
  http.post(`${BASE}/api/identity/validate`, async ({ request }) => {
    calls.push({ path: "validate", body: await request.json() });
    return HttpResponse.json(validation);
  }),
  http.put(`${BASE}/api/identity/file`, async ({ request }) => {
    calls.push({ path: "save", body: await request.json() });
    return HttpResponse.json(saveAnswer as never);
  }),
  http.post(`${BASE}/api/identity/reload`, () => {
    calls.push({ path: "reload" });
    return HttpResponse.json({});
  }),
  http.post(`${BASE}/api/identity/compile`, ({ request }) => {
    calls.push({ path: `compile:${new URL(request.url).searchParams.get("mode")}` });
    contents["runtime/agent.core.md"] = "compiled again";
    return HttpResponse.json({ mode_used: "rules" });
  }),
);

beforeEach(() => {
  Object.assign(contents, { "SOUL.md": "be kind\nbe brief", "MEMORY.md": "", "runtime/agent.core.md": "core" });
  validation = { errors: [], warnings: [] };
  calls.length = 0;
  listCalls = 0;
  saveAnswer = { saved: true };
});
afterEach(() => server.resetHandlers());

const props = (running = true) => ({ apiBaseUrl: BASE, serviceRunning: running, visible: true }) as unknown as ViewProps;

async function openFile(name: string) {
  fireEvent.click(await screen.findByTestId(`identity-file-${name}`));
  return (await screen.findByLabelText(name)) as HTMLTextAreaElement;
}

describe("identity view", () => {
  it("shows only its title and the offline line while the service is not running", () => {
    render(<IdentityView {...props(false)} />);
    expect(screen.getByText("Identity")).toBeInTheDocument();
    expect(screen.getByText("The backend service is not running. Start it to use this view.")).toBeInTheDocument();
    expect(listCalls).toBe(0);
  });

  it("asks before saving a change the backend warns about; cancelling keeps the edit, confirming saves with force", async () => {
    render(<IdentityView {...props()} />);
    const editor = await openFile("SOUL.md");
    fireEvent.change(editor, { target: { value: "be brief\nbe kind\nbe bold" } });
    validation = { errors: [], warnings: ["core values changed"] };
    const save = screen.getByRole("button", { name: "Save" });
    fireEvent.click(save);
    const dialog = await screen.findByRole("dialog");
    expect(within(dialog).getByText(/Changes: 1 lines added, 0 lines removed/)).toBeInTheDocument();
    expect(within(dialog).getByText(/every conversation the Agent has/)).toBeInTheDocument();
    expect(within(dialog).getByRole("button", { name: "Cancel" })).toHaveFocus();
    fireEvent.click(screen.getByTestId("identity-confirm-backdrop"));
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(editor.value).toBe("be brief\nbe kind\nbe bold");
    await waitFor(() => expect(save).toBeEnabled());
    expect(calls.map((call) => call.path)).toEqual(["validate"]);

    fireEvent.click(save);
    fireEvent.click(await screen.findByRole("button", { name: "I understand the risks, save" }));
    await screen.findByText("Saved and reloaded");
    expect(calls.map((call) => call.path)).toEqual(["validate", "validate", "save", "reload"]);
    expect(calls[2].body).toEqual({ name: "SOUL.md", content: "be brief\nbe kind\nbe bold", force: true });
    expect(save).toBeDisabled();
  });

  it.each<[string, unknown, boolean]>([
    ["saved", { saved: true }, true],
    ["ok beside a warning", { ok: true, error: "1 warning: cache was cold" }, true],
    ["success beside an empty error", { success: true, error: {} }, true],
    ["a status of success", { status: "ok", error: null }, true],
    ["not saved, beside ok", { saved: false, ok: true }, false],
    ["nothing said", {}, false],
  ])("a save answered %s is told as it is", async (_name, answer, saved) => {
    saveAnswer = answer;
    render(<IdentityView {...props()} />);
    const editor = await openFile("SOUL.md");
    fireEvent.change(editor, { target: { value: "be bold" } });
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    if (saved) {
      await screen.findByText("Saved and reloaded");
      expect(calls.map((call) => call.path)).toEqual(["validate", "save", "reload"]);
    } else {
      expect(await screen.findByText(/The service refused the change/)).toBeInTheDocument();
      expect(calls.map((call) => call.path)).toEqual(["validate", "save"]);
      expect(editor.value).toBe("be bold");
    }
  });

  it("shows validation errors as they are and saves nothing", async () => {
    render(<IdentityView {...props()} />);
    const editor = await openFile("SOUL.md");
    fireEvent.change(editor, { target: { value: "x" } });
    validation = { errors: ["line 1: bad", "line 2: worse"], warnings: [] };
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    const alert = await screen.findByRole("alert");
    expect(alert.textContent).toContain("line 1: bad\nline 2: worse");
    expect(calls.map((call) => call.path)).toEqual(["validate"]);
  });

  it("counts characters of MEMORY.md and tokens against the budget, still allowing the save", async () => {
    render(<IdentityView {...props()} />);
    const memory = await openFile("MEMORY.md");
    fireEvent.change(memory, { target: { value: "m".repeat(1501) } });
    const chars = screen.getByTestId("identity-char-count");
    expect(chars.textContent).toBe("1501 / 1500 chars — Exceeds character limit, will be auto-truncated on save");
    expect(chars).toHaveStyle({ fontWeight: "700" });
    expect(screen.getByTestId("identity-token-count").textContent).toBe("~375 tokens");
    expect(screen.getByRole("button", { name: "Save" })).toBeEnabled();

    const soul = await openFile("SOUL.md");
    fireEvent.change(soul, { target: { value: "中".repeat(30) } });
    expect(screen.getByTestId("identity-token-count").textContent).toMatch(/^~20 \/ 10 tokens — Exceeds token budget/);
  });

  it("reopens an open compiled file after compiling, dropping its unsaved edits", async () => {
    render(<IdentityView {...props()} />);
    const editor = await openFile("runtime/agent.core.md");
    fireEvent.change(editor, { target: { value: "local edit" } });
    fireEvent.click(screen.getByRole("button", { name: "Rule Compile" }));
    await screen.findByText("Compiled (rules)");
    await waitFor(() => expect((screen.getByLabelText("runtime/agent.core.md") as HTMLTextAreaElement).value).toBe("compiled again"));
    expect(calls.map((call) => call.path)).toEqual(["compile:rules"]);
  });

  it("keeps the open file when another cannot be loaded, and remembers a dismissed banner", async () => {
    const { unmount } = render(<IdentityView {...props()} />);
    await openFile("SOUL.md");
    fireEvent.click(screen.getByTestId("identity-file-personas/default.md"));
    expect((await screen.findByRole("alert")).textContent).toBe(
      "Load failed: personas/default.md — The service answered with an error. Please retry in a moment.",
    );
    // the header names the file whose text is still shown
    expect(screen.getByRole("heading", { name: "SOUL.md" })).toBeInTheDocument();
    expect(screen.getByLabelText("SOUL.md")).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "close banner" }));
    unmount();
    render(<IdentityView {...props()} />);
    await screen.findByTestId("identity-file-SOUL.md");
    expect(screen.queryByText(/Identity files shape/)).toBeNull();
  });
});
