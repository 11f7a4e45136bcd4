import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { http, HttpResponse } from "msw";
import { setupServer } from "msw/node";
import { initI18n } from "../../i18n";
import type { BotRecord } from "./botTypes";
import { BotManager } from "./BotManager";

const page = vi.hoisted(() => ({
  toastSuccess: vi.fn(),
  toastError: vi.fn(),
  wsHandlers: [] as Array<(event: { event: string; data: unknown }) => void>,
}));
vi.mock("../../platform", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../../platform")>()),
  toastSuccess: page.toastSuccess,
  toastError: page.toastError,
  onWsEvent: (handler: (event: { event: string; data: unknown }) => void) => {
    page.wsHandlers.push(handler);
    return () => undefined;
  },
}));

initI18n("en");

const BASE = "http://127.0.0.1:18900";
let bots: BotRecord[];
let botListFailures: number;
const requests: Array<{ method: string; path: string; body?: unknown }> = [];
let saveFailure: string | null;

const server = setupServer(
  http.post("*/api/logs/frontend", () => new HttpResponse(null, { status: 204 })),
  http.post(`${BASE}/api/qqbot/onboard/start`, () => HttpResponse.json({ session_id: "s1", qr_url: "https://q.example/l" })),
  http.post(`${BASE}/api/qqbot/onboard/poll`, () => HttpResponse.json({ status: "ok", developer_id: "d1" })),
  http.post(`${BASE}/api/qqbot/onboard/poll-and-create`, () => HttpResponse.json({ app_id: "1900", needs_secret: true })),
  http.get(`${BASE}/api/agents/bots`, () => {
    requests.push({ method: "GET", path: "/api/agents/bots" });
    if (botListFailures > 0) {
      botListFailures -= 1;
      return new HttpResponse("down", { status: 503 });
    }
    return HttpResponse.json({ bots });
  }),
  http.get(`${BASE}/api/agents/profiles`, () =>
    HttpResponse.json({ profiles: [{ id: "coder", name: "Coder", icon: "🧑‍💻" }] }),
  ),
  http.all(`${BASE}/api/agents/bots*`, async ({ request }) => {
    const path = new URL(request.url).pathname;
    const text = await request.text();
    requests.push({ method: request.method, path, body: text ? JSON.parse(text) : undefined });
    if (saveFailure) return new HttpResponse(saveFailure, { status: 400 });
    return HttpResponse.json({ ok: true });
  }),
);

beforeAll(() => server.listen({ onUnhandledRequest: "error" }));
afterAll(() => server.close());
beforeEach(() => {
  bots = [];
  botListFailures = 0;
  requests.length = 0;
  saveFailure = null;
  page.wsHandlers.length = 0;
  page.toastSuccess.mockReset();
  page.toastError.mockReset();
});
afterEach(() => server.resetHandlers());

const changes = () => requests.filter((request) => request.method !== "GET");
const botLoads = () => requests.filter((request) => request.method === "GET").length;

function renderManager(props: Partial<Parameters<typeof BotManager>[0]> = {}) {
  const onRequestRestart = vi.fn();
  render(<BotManager apiBase={BASE} multiAgentEnabled venvDir="" apiBaseUrl={BASE} onRequestRestart={onRequestRestart} {...props} />);
  return { onRequestRestart };
}

const wework: BotRecord = {
  id: "wecom-old",
  type: "wework",
  name: "Office",
  agent_profile_id: "coder",
  enabled: false,
  credentials: { corp_id: "c1", token: "tok-secret-1" },
};

describe("bot list", () => {
  it("shows cards in the order received, greys out disabled bots and names the bound agent", async () => {
    bots = [
      { id: "feishu-a1", type: "feishu", name: "", agent_profile_id: "default", enabled: true, credentials: {} },
      wework,
    ];
    renderManager();
    const first = await screen.findByTestId("bot-feishu-a1");
    expect(within(first).getAllByText("feishu-a1")).toHaveLength(2); // name falls back to the id
    expect(within(first).getByText("Enabled")).toBeInTheDocument();
    expect(within(first).getByText("Agent: default")).toBeInTheDocument();
    const second = screen.getByTestId("bot-wecom-old");
    expect(second).toHaveClass("is-disabled");
    expect(await within(second).findByText("Agent: Coder")).toBeInTheDocument();
    expect(within(second).getByText("WeCom (HTTP callback)")).toBeInTheDocument();
    expect(screen.queryByTestId("no-bots")).toBeNull();
    expect(document.body.textContent).not.toContain("tok-secret-1");
  });

  it("retries a failed load after 2, 4 and 6 s, then gives up and shows the failure, not the empty state", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval"] });
    try {
      botListFailures = 10;
      const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
      renderManager();
      await act(() => vi.advanceTimersByTimeAsync(100));
      expect(botLoads()).toBe(1);
      await act(() => vi.advanceTimersByTimeAsync(2000));
      expect(botLoads()).toBe(2);
      await act(() => vi.advanceTimersByTimeAsync(4000));
      expect(botLoads()).toBe(3);
      await act(() => vi.advanceTimersByTimeAsync(6000));
      expect(botLoads()).toBe(4);
      await act(() => vi.advanceTimersByTimeAsync(15_000));
      expect(botLoads()).toBe(4);
      expect(warn.mock.calls.filter(([line]) => String(line).includes("Failed to fetch bots"))).toHaveLength(4);
      expect(screen.getByRole("alert")).toHaveTextContent("Could not load");
      expect(screen.queryByText("No bots yet")).toBeNull();
      // the periodic reload goes on and picks the list up once the backend answers
      botListFailures = 0;
      bots = [wework];
      await act(() => vi.advanceTimersByTimeAsync(60_000));
      expect(screen.getByTestId("bot-wecom-old")).toBeInTheDocument();
    } finally {
      vi.useRealTimers();
    }
  });

  it("reloads on the backend's bot-change event", async () => {
    renderManager();
    await screen.findByText("No bots yet");
    bots = [wework];
    act(() => page.wsHandlers.forEach((handler) => handler({ event: "im:bot_config_changed", data: null })));
    expect(await screen.findByTestId("bot-wecom-old")).toBeInTheDocument();
  });

  it("toggles, and deletes only after the confirmation", async () => {
    bots = [wework];
    renderManager();
    const card = await screen.findByTestId("bot-wecom-old");
    fireEvent.click(within(card).getByRole("button", { name: "Enable" }));
    await waitFor(() => expect(page.toastSuccess).toHaveBeenCalledWith("Bot status updated"));
    fireEvent.click(within(card).getByRole("button", { name: "Delete" }));
    const dialog = screen.getByRole("dialog");
    fireEvent.click(within(dialog).getByRole("button", { name: "Cancel" }));
    fireEvent.click(within(card).getByRole("button", { name: "Delete" }));
    fireEvent.click(within(screen.getByRole("dialog")).getByRole("button", { name: "Delete" }));
    await waitFor(() => expect(page.toastSuccess).toHaveBeenCalledWith("Bot deleted"));
    expect(changes()).toEqual([
      { method: "POST", path: "/api/agents/bots/wecom-old/toggle", body: { enabled: true } },
      { method: "DELETE", path: "/api/agents/bots/wecom-old", body: undefined },
    ]);
  });

  it("shows a failed toggle and a delete failure with their text, and neither as done", async () => {
    bots = [wework];
    saveFailure = "bot is busy";
    renderManager();
    const card = await screen.findByTestId("bot-wecom-old");
    fireEvent.click(within(card).getByRole("button", { name: "Enable" }));
    fireEvent.click(within(card).getByRole("button", { name: "Delete" }));
    fireEvent.click(within(screen.getByRole("dialog")).getByRole("button", { name: "Delete" }));
    await waitFor(() => expect(page.toastError).toHaveBeenCalledTimes(2));
    // what was not done, and the service's own words for why
    expect(page.toastError.mock.calls).toEqual(
      expect.arrayContaining([
        ["Bot status not changed", { description: "bot is busy" }],
        ["Failed to delete bot", { description: "bot is busy" }],
      ]),
    );
    expect(page.toastSuccess).not.toHaveBeenCalled();
  });
});

describe("bot editor", () => {
  it("a click on a mode heading, its hint or the blank space beside the buttons changes nothing", async () => {
    const user = userEvent.setup();
    const feishu: BotRecord = { id: "feishu-a", type: "feishu", name: "Sales", agent_profile_id: "default", enabled: true, credentials: { app_id: "a1", group_response_mode: "always" } };
    const qq: BotRecord = { id: "qq-a", type: "qqbot", name: "Desk", agent_profile_id: "default", enabled: true, credentials: { app_id: "q1", mode: "webhook" } };
    bots = [wework, feishu, qq];
    renderManager();
    for (const [bot, heading] of [
      [wework, "Connection mode"],
      [feishu, "Group reply mode"],
      [qq, "Connection mode"],
    ] as const) {
      await user.click(within(await screen.findByTestId(`bot-${bot.id}`)).getByRole("button", { name: "Edit" }));
      const dialog = screen.getByRole("dialog");
      const title = within(dialog).getByText(heading);
      const field = title.closest(".im-field") as HTMLElement;
      await user.click(title);
      await user.click(field);
      for (const hint of field.querySelectorAll<HTMLElement>(".im-hint")) await user.click(hint);
      await user.click(within(dialog).getByRole("button", { name: "Save Only" }));
      await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
      const { id: _id, ...unchanged } = bot;
      expect(changes().at(-1)).toEqual({ method: "PUT", path: `/api/agents/bots/${bot.id}`, body: unchanged });
    }
  });

  it("cleans a typed id, keeps it across type changes, masks secrets and creates the bot", async () => {
    const user = userEvent.setup();
    const { onRequestRestart } = renderManager();
    await screen.findByText("No bots yet");
    await user.click(screen.getByRole("button", { name: "New Bot" }));
    const id = screen.getByLabelText("Bot ID") as HTMLInputElement;
    expect(id.value).toMatch(/^feishu-/);
    const type = screen.getByLabelText("Platform");
    await user.selectOptions(type, "qqbot");
    expect(id.value).toMatch(/^qq-/);
    await user.selectOptions(type, "wework_ws");
    expect(id.value).toMatch(/^wecom-/);
    await user.clear(id);
    await user.type(id, "Sales Bot #2_x-Y");
    expect(id.value).toBe("salesbot2_x-y");
    await user.selectOptions(type, "qqbot");
    expect(id.value).toBe("salesbot2_x-y");

    const secret = screen.getByLabelText("App Secret") as HTMLInputElement;
    expect(secret.type).toBe("password");
    await user.type(screen.getByLabelText("App ID"), "1024");
    await user.type(secret, "qq-secret-9");
    await user.click(screen.getByRole("button", { name: "Show App Secret" }));
    expect(secret.type).toBe("text");
    await user.click(screen.getByRole("button", { name: "Webhook" }));
    await user.click(screen.getByRole("button", { name: "Apply & Restart" }));

    await waitFor(() => expect(page.toastSuccess).toHaveBeenCalledWith("Bot saved"));
    expect(onRequestRestart).toHaveBeenCalledTimes(1);
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(changes()).toEqual([
      {
        method: "POST",
        path: "/api/agents/bots",
        body: {
          id: "salesbot2_x-y",
          type: "qqbot",
          name: expect.stringMatching(/^Default Agent Feishu [0-9a-z]{1,5}$/),
          agent_profile_id: "default",
          enabled: true,
          credentials: { app_id: "1024", app_secret: "qq-secret-9", mode: "webhook" },
        },
      },
    ]);
  });

  it("edits a WeCom HTTP bot: type shown as its sibling, id fixed, missing footer option shown on, PUT without the id", async () => {
    const user = userEvent.setup();
    bots = [wework];
    renderManager();
    const card = await screen.findByTestId("bot-wecom-old");
    await screen.findByText("Agent: Coder");
    await user.click(within(card).getByRole("button", { name: "Edit" }));
    expect(screen.getByLabelText("Platform")).toHaveValue("wework_ws");
    expect(screen.getByLabelText("Platform")).toBeDisabled();
    expect(screen.getByLabelText("Bot ID")).toHaveAttribute("readonly");
    expect(screen.getByRole("button", { name: "Custom app (HTTP callback)" })).toHaveAttribute("aria-pressed", "true");
    expect(screen.getByLabelText("Token")).toHaveAttribute("type", "password");
    await user.clear(screen.getByLabelText("Name"));
    await user.type(screen.getByLabelText("Name"), "Front desk");
    await user.click(screen.getByRole("button", { name: "Save Only" }));
    await waitFor(() => expect(changes()).toHaveLength(1));
    expect(changes()[0]).toEqual({
      method: "PUT",
      path: "/api/agents/bots/wecom-old",
      body: { type: "wework", name: "Front desk", agent_profile_id: "coder", enabled: false, credentials: { corp_id: "c1", token: "tok-secret-1" } },
    });
  });

  it("keeps the editor open on a failed save, shows the error, and logs no secret", async () => {
    const user = userEvent.setup();
    saveFailure = "duplicate id";
    const consoleLines: string[] = [];
    for (const level of ["log", "warn", "error"] as const) {
      vi.spyOn(console, level).mockImplementation((...args: unknown[]) => void consoleLines.push(args.map(String).join(" ")));
    }
    renderManager();
    await screen.findByText("No bots yet");
    await user.click(screen.getByRole("button", { name: "New Bot" }));
    await user.type(screen.getByLabelText("App Secret"), "very-secret-value");
    await user.click(screen.getByRole("button", { name: "Save Only" }));
    await waitFor(() => expect(page.toastError).toHaveBeenCalledWith("Failed to save bot", { description: "duplicate id" }));
    expect(screen.getByRole("dialog")).toBeInTheDocument();
    expect(consoleLines.join("\n")).not.toContain("very-secret-value");
  });

  it("shows the per-type options: Telegram pairing code and footer, Feishu group-mode warning", async () => {
    const user = userEvent.setup();
    const draws = vi.spyOn(crypto, "getRandomValues");
    renderManager();
    await screen.findByText("No bots yet");
    await user.click(screen.getByRole("button", { name: "New Bot" }));
    expect(screen.getByRole("switch", { name: "Show elapsed time" })).toBeChecked();
    await user.click(screen.getByRole("button", { name: "Smart" }));
    expect(screen.getByText(/needs permission to read all group messages/)).toBeInTheDocument();
    await user.selectOptions(screen.getByLabelText("Platform"), "telegram");
    const code = screen.getByLabelText("Pairing code") as HTMLInputElement;
    await user.type(code, "12ab34");
    expect(code.value).toBe("1234");
    await user.click(screen.getByRole("button", { name: "Generate Pairing code" }));
    expect(code.value).toMatch(/^\d{6}$/);
    expect(draws).toHaveBeenCalled();
    expect(screen.queryByLabelText("Proxy")).toBeNull();
    await user.click(screen.getByRole("button", { name: "Advanced ▸" }));
    expect(screen.getByLabelText("Proxy")).toHaveAttribute("placeholder", "http://127.0.0.1:7890");
  });

  it("a QQ scan that yields only the app id clears a typed secret and stays open to say so", async () => {
    const user = userEvent.setup();
    renderManager({ venvDir: "/data/venv" });
    await screen.findByText("No bots yet");
    await user.click(screen.getByRole("button", { name: "New Bot" }));
    expect(screen.getByRole("button", { name: "Scan to create" })).toBeInTheDocument(); // Feishu
    await user.selectOptions(screen.getByLabelText("Platform"), "qqbot");
    await user.type(screen.getByLabelText("App Secret"), "typed-before");
    // the clock runs on as usual, and the test moves it on to the scan dialog's next poll
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"], shouldAdvanceTime: true });
    try {
      await user.click(screen.getByRole("button", { name: "Scan to create" }));
      await screen.findByTestId("qr-image");
      await act(() => vi.advanceTimersByTimeAsync(2000));
      expect(await screen.findByText(/AppID obtained/)).toBeInTheDocument();
    } finally {
      vi.useRealTimers();
    }
    expect(screen.getByLabelText("App ID")).toHaveValue("1900");
    expect(screen.getByLabelText("App Secret")).toHaveValue("");
    // the outside press does not close the editor while the scan dialog is open
    const backdrops = screen.getAllByTestId("qr-backdrop");
    fireEvent.mouseDown(backdrops[0]);
    fireEvent.mouseUp(backdrops[0]);
    expect(screen.getAllByRole("dialog")).toHaveLength(2);
    await user.click(screen.getByRole("button", { name: "OK" }));
    expect(screen.getAllByRole("dialog")).toHaveLength(1);
  });
});

describe("set-up wizard", () => {
  it("walks a Telegram bot through its steps; a proxy alone does not pass the credentials step", async () => {
    const user = userEvent.setup();
    renderManager({ multiAgentEnabled: false });
    await screen.findByText("No bots yet");
    await user.click(screen.getByRole("button", { name: "Setup Wizard" }));
    const step = () => screen.getByTestId("wizard-step").getAttribute("data-step");
    await user.click(screen.getByRole("button", { name: /Telegram/ }));
    await user.click(screen.getByRole("button", { name: "Next" }));
    expect(step()).toBe("agent");
    expect(screen.getByLabelText("Agent")).toBeDisabled();
    expect(screen.getByText("Multi-Agent mode required")).toBeInTheDocument();
    await user.click(screen.getByRole("button", { name: "Next" }));
    expect(step()).toBe("idname"); // no mode step for Telegram
    expect((screen.getByLabelText("Bot ID") as HTMLInputElement).value).toMatch(/^telegram-/);
    await user.click(screen.getByRole("button", { name: "Next" }));
    expect(step()).toBe("credentials");
    await user.click(screen.getByRole("button", { name: "Advanced ▸" }));
    await user.type(screen.getByLabelText("Proxy"), "http://127.0.0.1:7890");
    await user.click(screen.getByRole("button", { name: "Next" }));
    expect(step()).toBe("credentials");
    expect(screen.getByRole("alert")).toHaveTextContent("Please fill in at least one credential");
    await user.type(screen.getByLabelText("Bot Token"), "123:abc");
    expect(screen.queryByRole("alert")).toBeNull();
    await user.click(screen.getByRole("button", { name: "Next" }));
    expect(step()).toBe("done"); // no options step for Telegram
    expect(screen.getByTestId("wizard-summary")).toHaveTextContent("Default Agent");
    await user.click(screen.getByRole("button", { name: "Save Only" }));
    await waitFor(() => expect(page.toastSuccess).toHaveBeenCalledWith("Bot created"));
    expect(changes()[0]).toMatchObject({
      method: "POST",
      path: "/api/agents/bots",
      body: { type: "telegram", enabled: true, credentials: { proxy: "http://127.0.0.1:7890", bot_token: "123:abc" } },
    });
  });

  it("offers the mode step for WeCom and returns to a passed step; a failed save stays on the summary", async () => {
    const user = userEvent.setup();
    saveFailure = "no";
    renderManager();
    await screen.findByText("No bots yet");
    await user.click(screen.getByRole("button", { name: "Setup Wizard" }));
    await user.click(screen.getByRole("button", { name: /WeCom/ }));
    await user.click(screen.getByRole("button", { name: "Next" }));
    await user.click(screen.getByRole("button", { name: "Next" }));
    expect(screen.getByTestId("wizard-step")).toHaveAttribute("data-step", "mode");
    expect(screen.getByTestId("wizard-platform-chip")).toHaveTextContent("WeCom");
    await user.click(screen.getByRole("button", { name: "Custom app (HTTP callback)" }));
    await user.click(screen.getByRole("button", { name: /Platform/ }));
    expect(screen.getByTestId("wizard-step")).toHaveAttribute("data-step", "platform");
    expect(screen.getByRole("button", { name: /WeCom/ })).toHaveAttribute("aria-pressed", "false"); // wework is not a wizard tile
    await user.click(screen.getByRole("button", { name: /Feishu/ }));
    for (const _ of ["agent", "idname", "credentials"]) await user.click(screen.getByRole("button", { name: "Next" }));
    await user.type(screen.getByLabelText("App ID"), "cli_1");
    await user.click(screen.getByRole("button", { name: "Next" }));
    expect(screen.getByTestId("wizard-step")).toHaveAttribute("data-step", "extra");
    await user.click(screen.getByRole("button", { name: "Next" }));
    await user.click(screen.getByRole("button", { name: "Apply & Restart" }));
    await waitFor(() => expect(page.toastError).toHaveBeenCalledWith("Failed to save bot", { description: "no" }));
    expect(screen.getByTestId("wizard-step")).toHaveAttribute("data-step", "done");
  });
});
