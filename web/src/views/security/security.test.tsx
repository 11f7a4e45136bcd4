import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { http, HttpResponse } from "msw";
import { initI18n } from "../../i18n";
import { serveDuringTests } from "../../test/serveDuringTests";
import type { ViewProps } from "../../services/AppServices";
import SecurityView from "./SecurityView";

const page = vi.hoisted(() => ({ toastError: vi.fn(), toastSuccess: vi.fn() }));
vi.mock("../../platform", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../../platform")>()),
  toastError: page.toastError,
  toastSuccess: page.toastSuccess,
}));

initI18n("en");

const BASE = "http://127.0.0.1:18900";
const PREFIX = `${BASE}/api/config/security`;
let policyUp: boolean;
let postStatus: number;
const posts: Array<{ path: string; body: unknown }> = [];

const server = serveDuringTests(
  http.post("*/api/logs/frontend", () => new HttpResponse(null, { status: 204 })),
  http.get(`${PREFIX}/zones`, () => (policyUp ? HttpResponse.json({ workspace: ["/home/me/**"], controlled: [], protected: ["/etc/**"], forbidden: [] }) : HttpResponse.error())),
  http.get(`${PREFIX}/commands`, () => HttpResponse.json({ custom_critical: ["rm -rf /"], custom_high: [], excluded_patterns: [], blocked_commands: [] })),
  http.get(`${PREFIX}/sandbox`, () => HttpResponse.json({ enabled: false, backend: "docker", sandbox_risk_levels: ["HIGH", "CRITICAL"], exempt_commands: ["ls"] })),
  http.get(`${PREFIX}/audit`, () =>
    HttpResponse.json({ entries: [{ decision: "allow", tool: "read", reason: "old", ts: 1 }, { decision: "deny", tool: "shell", reason: "new", ts: 2 }] }),
  ),
  http.get(`${PREFIX}/checkpoints`, () => HttpResponse.json({ checkpoints: [{ checkpoint_id: "cp-1", tool_name: "write", file_count: 2, timestamp: 1 }] })),
  http.post(`${PREFIX}/*`, async ({ request }) => {
    posts.push({ path: new URL(request.url).pathname, body: await request.json() });
    return HttpResponse.json({ detail: "boom" }, { status: postStatus });
  }),
);

beforeEach(() => {
  policyUp = true;
  postStatus = 200;
  posts.length = 0;
  page.toastError.mockReset();
  page.toastSuccess.mockReset();
});
afterEach(() => {
  server.resetHandlers();
  vi.restoreAllMocks();
});

const renderView = (props: Partial<ViewProps> = {}) =>
  render(<SecurityView {...({ serviceRunning: true, apiBaseUrl: BASE, ...props } as unknown as ViewProps)} />);

describe("SecurityView", () => {
  it("edits a zone list: duplicates only clear the input; save posts the whole record", async () => {
    renderView();
    // the editors show once the policy was read
    const workspace = await screen.findByTestId("zone-workspace");
    await within(workspace).findByText("/home/me/**");
    expect(within(screen.getByTestId("zone-protected")).queryByText("/etc/**")).not.toBeInTheDocument();
    const input = within(workspace).getByPlaceholderText("D:/path/to/dir/**");
    fireEvent.change(input, { target: { value: " /home/me/** " } });
    fireEvent.keyDown(input, { key: "Enter" });
    expect(input).toHaveValue("");
    expect(within(workspace).getAllByText("/home/me/**")).toHaveLength(1);
    fireEvent.change(input, { target: { value: "/srv/**" } });
    fireEvent.click(within(workspace).getByRole("button", { name: "add" }));
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    await waitFor(() => expect(page.toastSuccess).toHaveBeenCalledWith("Zones saved"));
    expect(posts[0]).toEqual({ path: "/api/config/security/zones", body: { workspace: ["/home/me/**", "/srv/**"], controlled: [], protected: ["/etc/**"], forbidden: [] } });
  });

  it.each<[string, () => Response]>([
    ["a validation list cut short", () => new HttpResponse('[{"loc":["body","workspace",0],"msg":"field required",…', { status: 422 })],
    ["a trace with a colour code", () => new HttpResponse('\u001b[31mTraceback (most recent call last):\n  File "/srv/zones.py", line 9\nValueError: bad glob\u001b[0m', { status: 500 })],
    ["a status line", () => new HttpResponse("HTTP/1.1 502 Bad Gateway\r\n", { status: 502 })],
    ["a terminal's title alone", () => new HttpResponse("\u001b]0;zelmorvin-server\u0007", { status: 500 })],
  ])("tells a zones save refused with %s in plain words, never as the raw text", async (_name, answer) => {
    renderView();
    const workspace = await screen.findByTestId("zone-workspace");
    await within(workspace).findByText("/home/me/**");
    server.use(http.post(`${PREFIX}/zones`, answer));
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    await waitFor(() => expect(page.toastError).toHaveBeenCalledWith("Save failed", { description: "The service refused the change." }));
    expect(page.toastSuccess).not.toHaveBeenCalled();
  });

  it("sends the sandbox's untouched fields back as loaded, and a save refused with a JSON body is told, never shown as saved", async () => {
    renderView();
    fireEvent.click(screen.getByRole("tab", { name: "Sandbox" }));
    await waitFor(() => expect(screen.getByRole("combobox")).toHaveValue("docker"));
    fireEvent.click(screen.getByRole("switch"));
    postStatus = 500;
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    await waitFor(() => expect(page.toastError).toHaveBeenCalledWith("Save failed", { description: expect.stringContaining("boom") }));
    expect(page.toastSuccess).not.toHaveBeenCalled();
    // the edit stays shown, to save again
    expect(screen.getByRole("switch")).toBeChecked();
    expect(posts[0].body).toEqual({ enabled: true, backend: "docker", sandbox_risk_levels: ["HIGH", "CRITICAL"], exempt_commands: ["ls"] });
  });

  it("edits nothing when loading fails, and reports a save that cannot be read", async () => {
    policyUp = false;
    renderView();
    fireEvent.click(screen.getByRole("tab", { name: "Sandbox" }));
    const alert = await screen.findByRole("alert");
    expect(screen.queryByRole("switch")).toBeNull();
    expect(screen.queryByRole("button", { name: "Save" })).toBeNull();

    policyUp = true;
    fireEvent.click(within(alert).getByRole("button", { name: "Retry" }));
    await waitFor(() => expect(screen.getByRole("combobox")).toHaveValue("docker"));
    server.use(http.post(`${PREFIX}/sandbox`, async ({ request }) => {
      posts.push({ path: "/api/config/security/sandbox", body: await request.json() });
      return new HttpResponse("not json", { status: 502 });
    }));
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    await waitFor(() => expect(page.toastError).toHaveBeenCalledWith("Save failed", { description: "not json" }));
    expect(posts[0].body).toEqual({ enabled: false, backend: "docker", sandbox_risk_levels: ["HIGH", "CRITICAL"], exempt_commands: ["ls"] });
  });

  it("lists the audit newest first and rewinds only after confirmation", async () => {
    renderView();
    fireEvent.click(screen.getByRole("tab", { name: "Audit Log" }));
    await waitFor(() => expect(screen.getAllByTestId("audit-entry")).toHaveLength(2));
    expect(screen.getAllByTestId("audit-entry")[0]).toHaveTextContent("DENYshellnew");
    fireEvent.click(screen.getByRole("tab", { name: "Checkpoints" }));
    await screen.findByText("cp-1");
    const confirm = vi.spyOn(window, "confirm").mockReturnValueOnce(false).mockReturnValueOnce(true);
    fireEvent.click(screen.getByRole("button", { name: "Rewind" }));
    expect(confirm).toHaveBeenCalledWith("Rewind to cp-1?");
    expect(posts).toHaveLength(0);
    fireEvent.click(screen.getByRole("button", { name: "Rewind" }));
    await waitFor(() => expect(page.toastSuccess).toHaveBeenCalledWith("Rewound"));
    expect(posts[0]).toEqual({ path: "/api/config/security/checkpoint/rewind", body: { checkpoint_id: "cp-1" } });
  });

  it("shows only the offline note while the service is down", () => {
    renderView({ serviceRunning: false });
    expect(screen.getByText("Backend service is not running. Please start it first.")).toBeInTheDocument();
    expect(screen.queryByRole("tab")).not.toBeInTheDocument();
  });
});
