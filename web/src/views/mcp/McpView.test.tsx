import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { http, HttpResponse } from "msw";
import { initI18n } from "../../i18n";
import { serveDuringTests } from "../../test/serveDuringTests";
import type { ViewProps } from "../../services/AppServices";
import { parseEnvLines, splitMcpArgs, validateDraft, EMPTY_DRAFT } from "./mcpModel";
import McpView from "./McpView";

const page = vi.hoisted(() => ({ toastSuccess: vi.fn(), toastError: vi.fn() }));
vi.mock("../../platform", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../../platform")>()),
  toastSuccess: page.toastSuccess,
  toastError: page.toastError,
}));

vi.setConfig({ testTimeout: 20_000 });
initI18n("en");

describe("add form text rules", () => {
  it("splits one-line arguments by quotes and keeps line-per-argument text as written", () => {
    expect(splitMcpArgs(`-m my_server "C:\\Program Files\\x\\cfg.json"`)).toEqual([
      "-m",
      "my_server",
      "C:\\Program Files\\x\\cfg.json",
    ]);
    expect(splitMcpArgs(`-m\n my_server \n\n"C:\\Program Files\\x\\cfg.json"`)).toEqual([
      "-m",
      "my_server",
      `"C:\\Program Files\\x\\cfg.json"`,
    ]);
    expect(splitMcpArgs(`a'b c'd "" 'say "hi"' "open`)).toEqual(["ab cd", 'say "hi"', "open"]);
    expect(splitMcpArgs("   ")).toEqual([]);
  });

  it("reads KEY=VALUE lines, dropping lines without a key", () => {
    expect(parseEnvLines("=x\nNOEQUALS\n A = b=c \nA=2\nB=")).toEqual({ A: "2", B: "" });
    expect(parseEnvLines(" TOKEN = a=b ")).toEqual({ TOKEN: "a=b" });
  });

  it.each([
    ["", "mcp.nameRequired"],
    ["my server", "mcp.nameInvalid"],
    ["my.server", "mcp.nameInvalid"],
    ["my-server_2", "mcp.commandRequired"],
  ])("name %j gives %s", (name, key) => {
    expect(validateDraft({ ...EMPTY_DRAFT, name })?.[0]).toBe(key);
  });
});

const BASE = "http://127.0.0.1:18900";
let addAnswer: unknown = { status: "ok" };
let instructionCalls = 0;
const adds: unknown[] = [];
const server = serveDuringTests(
  http.get(`${BASE}/api/mcp/servers`, () =>
    HttpResponse.json({
      mcp_enabled: false,
      servers: [
        { name: "files", transport: "stdio", command: "npx", source: "builtin", removable: false, has_instructions: true },
        { name: "mine", transport: "sse", url: "http://127.0.0.1:8080/sse", source: "workspace", removable: true, connected: true, tool_count: 1, tools: [{ name: "echo", description: "says" }] },
      ],
    }),
  ),
  http.get(`${BASE}/api/mcp/instructions/files`, () => {
    instructionCalls += 1;
    return HttpResponse.json({ instructions: "Use carefully" });
  }),
  http.post(`${BASE}/api/mcp/servers/add`, async ({ request }) => {
    adds.push(await request.json());
    return HttpResponse.json(addAnswer as Record<string, unknown>);
  }),
);

beforeEach(() => {
  adds.length = 0;
  instructionCalls = 0;
  page.toastSuccess.mockReset();
  page.toastError.mockReset();
});
afterEach(() => server.resetHandlers());

const renderView = () =>
  render(<McpView {...({ apiBaseUrl: BASE, serviceRunning: true, visible: true } as unknown as ViewProps)} />);

/** Adds the server "probe" (python) through the form, as a user does. */
async function addProbe() {
  renderView();
  await screen.findByTestId("mcp-server-files");
  fireEvent.click(screen.getByRole("button", { name: /Add Server/ }));
  const form = screen.getByTestId("mcp-add-form");
  fireEvent.change(within(form).getByPlaceholderText("e.g. my-server"), { target: { value: "probe" } });
  fireEvent.change(within(form).getByPlaceholderText("e.g. python, npx, uvx"), { target: { value: "python" } });
  fireEvent.click(within(form).getByRole("button", { name: "Add" }));
}

describe("MCP servers view", () => {
  it("lists servers, offers delete only for removable ones and fetches instructions once", async () => {
    renderView();
    const files = await screen.findByTestId("mcp-server-files");
    expect(screen.getByText("MCP disabled")).toBeInTheDocument();
    expect(within(files).queryByRole("button", { name: "Delete server" })).toBeNull();
    expect(within(screen.getByTestId("mcp-server-mine")).getByRole("button", { name: "Delete server" })).toBeInTheDocument();

    const row = within(files).getByText("files");
    fireEvent.click(row);
    await within(files).findByText("Use carefully");
    fireEvent.click(row);
    fireEvent.click(row);
    expect(within(files).getByText("Use carefully")).toBeInTheDocument();
    expect(instructionCalls).toBe(1);
  });

  it("adds a server and reports a failed auto-connect as an error that still says it was added", async () => {
    addAnswer = { status: "ok", connect_result: { connected: false, error: "refused" } };
    renderView();
    await screen.findByTestId("mcp-server-files");
    fireEvent.click(screen.getByRole("button", { name: /Add Server/ }));
    const form = screen.getByTestId("mcp-add-form");
    fireEvent.change(within(form).getByPlaceholderText("e.g. my-server"), { target: { value: " probe " } });
    fireEvent.change(within(form).getByPlaceholderText("e.g. python, npx, uvx"), { target: { value: "python" } });
    fireEvent.change(within(form).getByLabelText(/Arguments/), { target: { value: "-m probe_server" } });
    fireEvent.change(within(form).getByLabelText(/Environment/), { target: { value: "TOKEN=a=b\n=skip" } });
    fireEvent.click(within(form).getByRole("button", { name: "Add" }));
    await waitFor(() => expect(page.toastError).toHaveBeenCalled());
    const message = page.toastError.mock.calls[0][0] as string;
    expect(message.startsWith("✅ 已添加 probe")).toBe(true);
    expect(message).toContain("refused");
    expect(adds).toEqual([
      {
        name: "probe",
        transport: "stdio",
        command: "python",
        args: ["-m", "probe_server"],
        env: { TOKEN: "a=b" },
        url: "",
        description: "",
        auto_connect: false,
      },
    ]);
    await waitFor(() => expect(screen.queryByTestId("mcp-add-form")).toBeNull());
  });

  const SUCCESSES: [string, Record<string, unknown>][] = [
    ["status ok", { status: "ok" }],
    ["status success", { status: "success" }],
    ["status OK", { status: "OK" }],
    ["ok true", { ok: true }],
    ["success true", { success: true }],
  ];
  const ERRORS: [string, unknown][] = [
    ["a warning", "1 warning: cache was cold"],
    ["an empty text", ""],
    ["null", null],
    ["an empty object", {}],
    ["an empty list", []],
    ["a zero", 0],
    ["false", false],
  ];
  it.each(SUCCESSES.flatMap(([said, success]) => ERRORS.map(([kind, error]) => [said, kind, { ...success, server: { name: "probe" }, error }] as const)))(
    "adds a server whose answer says %s beside an error that is %s: told as added, not as refused",
    async (_said, _kind, answer) => {
      addAnswer = answer;
      await addProbe();
      await waitFor(() => expect(page.toastSuccess).toHaveBeenCalledWith(expect.stringContaining("已添加 probe")));
      expect(page.toastError).not.toHaveBeenCalled();
      await waitFor(() => expect(screen.queryByTestId("mcp-add-form")).toBeNull());
    },
  );

  it.each<[string, unknown, string]>([
    ["a list of problems cut short", { status: "invalid", message: '[{"loc":["body","name"],"msg":"field required",' }, "Add failed: Unknown error"],
    ["a status line", { status: "invalid", message: "HTTP/1.1 502 Bad Gateway" }, "Add failed: Unknown error"],
    ["words behind a terminal title", { status: "invalid", message: "\u001b]0;mcp\u0007name taken" }, "Add failed: name taken"],
  ])("tells an add the service did not make with %s in words only", async (_name, answer, told) => {
    addAnswer = answer;
    await addProbe();
    await waitFor(() => expect(page.toastError).toHaveBeenCalledWith(told));
    expect(page.toastSuccess).not.toHaveBeenCalled();
  });

  it.each<[string, Record<string, unknown>, "connect" | "delete", string]>([
    ["ok true", { ok: true }, "connect", "Connected files"],
    ["success true beside an error", { success: true, error: "1 warning: cache was cold" }, "connect", "Connected files"],
    ["a status of success in capitals", { status: "Success" }, "connect", "Connected files"],
    ["its own state in capitals", { status: " CONNECTED " }, "connect", "Connected files"],
    ["its own state of one already there", { status: "Already_Connected" }, "connect", "Connected files"],
    ["ok true", { ok: true }, "delete", "Deleted mine"],
    ["a status OK beside an error", { status: "OK", error: "cache was cold" }, "delete", "Deleted mine"],
  ])("a server's %s answer to a %s is told as done", async (_name, answer, action, told) => {
    server.use(
      http.post(`${BASE}/api/mcp/connect`, () => HttpResponse.json(answer)),
      http.delete(`${BASE}/api/mcp/servers/mine`, () => HttpResponse.json(answer)),
    );
    renderView();
    const mine = await screen.findByTestId("mcp-server-mine");
    if (action === "connect") fireEvent.click(within(screen.getByTestId("mcp-server-files")).getByRole("button", { name: /Connect/ }));
    else {
      fireEvent.click(within(mine).getByRole("button", { name: "Delete server" }));
      fireEvent.click(within(await screen.findByRole("dialog")).getByRole("button", { name: /Confirm|Delete|OK/ }));
    }
    await waitFor(() => expect(page.toastSuccess).toHaveBeenCalledWith(expect.stringContaining(told)));
    expect(page.toastError).not.toHaveBeenCalled();
  });

  it("refuses an invalid name with a toast and sends nothing", async () => {
    renderView();
    await screen.findByTestId("mcp-server-files");
    fireEvent.click(screen.getByRole("button", { name: /Add Server/ }));
    const form = screen.getByTestId("mcp-add-form");
    fireEvent.change(within(form).getByPlaceholderText("e.g. my-server"), { target: { value: "my.server" } });
    fireEvent.click(within(form).getByRole("button", { name: "Add" }));
    expect(page.toastError).toHaveBeenCalledWith("Name can only contain letters, numbers, hyphens, and underscores");
    expect(adds).toEqual([]);
    expect(within(form).getByPlaceholderText("e.g. my-server")).toHaveValue("my.server");
  });
});
