import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen } from "@testing-library/react";
import { http, HttpResponse } from "msw";
import { setupServer } from "msw/node";
import { initI18n } from "../../i18n";
import { FeishuQrDialog } from "./FeishuQrDialog";
import { QqBotQrDialog } from "./QqBotQrDialog";
import { WechatQrDialog } from "./WechatQrDialog";
import { WecomQrDialog } from "./WecomQrDialog";

const shell = vi.hoisted(() => ({ desktop: true, invoke: vi.fn() }));
vi.mock("../../platform", async (importOriginal) => {
  const real = await importOriginal<typeof import("../../platform")>();
  return {
    ...real,
    get IS_DESKTOP() {
      return shell.desktop;
    },
    invoke: shell.invoke,
  };
});

initI18n("en");

type Answer = Record<string, unknown> | Promise<Record<string, unknown>> | Error;
/** Scripted bridge: each command answers from its queue; the last answer repeats. */
function scriptBridge(script: Record<string, Answer[]>) {
  shell.invoke.mockImplementation(async (command: string) => {
    const queue = script[command];
    if (!queue || queue.length === 0) throw new Error(`unexpected command ${command}`);
    const next = queue.length > 1 ? queue.shift()! : queue[0];
    if (next instanceof Error) throw next.message;
    return JSON.stringify(await next);
  });
}

function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((done) => (resolve = done));
  return { promise, resolve };
}

const calls = (command: string) => shell.invoke.mock.calls.filter(([name]) => name === command).map(([, args]) => args);
const phase = () => screen.getByTestId("qr-phase").getAttribute("data-phase");
const advance = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));

describe("scan dialogs through the bridge", () => {
  beforeEach(() => {
    shell.desktop = true;
    shell.invoke.mockReset();
    vi.useFakeTimers();
  });
  afterEach(() => vi.useRealTimers());

  it("Feishu: shows the address as QR, polls every 3 s and hands over the credentials once", async () => {
    scriptBridge({
      zelmorvin_feishu_onboard_start: [{ device_code: "dc-1", verification_uri: "https://open.example/verify?c=1" }],
      zelmorvin_feishu_onboard_poll: [{ status: "authorization_pending" }, { app_id: "cli_1", app_secret: "s3cret" }],
    });
    const onSuccess = vi.fn();
    render(<FeishuQrDialog venvDir="/root/venv" onClose={() => {}} onSuccess={onSuccess} />);
    await advance(0);
    expect(phase()).toBe("scanning");
    expect(screen.getByTestId("qr-image")).toHaveAttribute("data-value", "https://open.example/verify?c=1");
    expect(screen.getByTestId("qr-image").querySelector("svg path")).not.toBeNull();
    expect(screen.getByText("https://open.example/verify?c=1")).toBeInTheDocument();
    expect(calls("zelmorvin_feishu_onboard_start")).toEqual([{ venvDir: "/root/venv", domain: "feishu" }]);

    await advance(3000);
    expect(phase()).toBe("scanning");
    await advance(3000);
    expect(phase()).toBe("success");
    expect(onSuccess).toHaveBeenCalledExactlyOnceWith("cli_1", "s3cret");
    expect(calls("zelmorvin_feishu_onboard_poll")).toEqual([
      { venvDir: "/root/venv", domain: "feishu", deviceCode: "dc-1" },
      { venvDir: "/root/venv", domain: "feishu", deviceCode: "dc-1" },
    ]);
    await advance(30_000);
    expect(calls("zelmorvin_feishu_onboard_poll")).toHaveLength(2);
  });

  it.each([
    [{ status: "expired_token" }, "QR code expired, please retry"],
    [{ error: "access_denied" }, "Authorization denied"],
  ])("Feishu poll answer %j ends the flow with %s", async (answer, text) => {
    scriptBridge({
      zelmorvin_feishu_onboard_start: [{ device_code: "dc", verification_uri: "https://x/y" }],
      zelmorvin_feishu_onboard_poll: [answer],
    });
    render(<FeishuQrDialog venvDir="/v" onClose={() => {}} onSuccess={() => {}} />);
    await advance(3000);
    expect(phase()).toBe("error");
    expect(screen.getByTestId("qr-error")).toHaveTextContent(text);
    await advance(9000);
    expect(calls("zelmorvin_feishu_onboard_poll")).toHaveLength(1);
  });

  it("Feishu: the 61st tick, 183 s after polling began, times out without polling; Retry starts afresh", async () => {
    scriptBridge({
      zelmorvin_feishu_onboard_start: [{ device_code: "dc", verification_uri: "https://x/y" }],
      zelmorvin_feishu_onboard_poll: [{ status: "pending" }],
    });
    render(<FeishuQrDialog venvDir="/v" onClose={() => {}} onSuccess={() => {}} />);
    await advance(0);
    await advance(180_000);
    expect(calls("zelmorvin_feishu_onboard_poll")).toHaveLength(60);
    expect(phase()).toBe("scanning");
    await advance(3000);
    expect(phase()).toBe("error");
    expect(screen.getByTestId("qr-error")).toHaveTextContent("QR code timed out, please retry");
    expect(calls("zelmorvin_feishu_onboard_poll")).toHaveLength(60);

    fireEvent.click(screen.getByRole("button", { name: "Retry" }));
    await advance(0);
    expect(phase()).toBe("scanning");
    expect(calls("zelmorvin_feishu_onboard_start")).toHaveLength(2);
  });

  it.each([
    [{ error: "app quota reached" }, "app quota reached"],
    [{ result: { ok: false, message: "app quota reached" } }, "app quota reached"],
    [{ device_code: "only-code" }, "Initialization failed, check network"],
    [new Error("python failed: exit status: 1"), "python failed: exit status: 1"],
  ])("Feishu start answer %j shows %s with Retry", async (answer, text) => {
    scriptBridge({ zelmorvin_feishu_onboard_start: [answer] });
    render(<FeishuQrDialog venvDir="/v" onClose={() => {}} onSuccess={() => {}} />);
    await advance(0);
    expect(phase()).toBe("error");
    expect(screen.getByTestId("qr-error")).toHaveTextContent(text);
    expect(screen.getByRole("button", { name: "Retry" })).toBeInTheDocument();
  });

  it("WeCom: a poll slower than the period is never overlapped; success comes from the slow poll", async () => {
    const slow = deferred<Record<string, unknown>>();
    scriptBridge({
      zelmorvin_wecom_onboard_start: [{ auth_url: "https://work.example/qr", scode: "sc-9" }],
      zelmorvin_wecom_onboard_poll: [slow.promise, { status: "waiting" }],
    });
    const onSuccess = vi.fn();
    render(<WecomQrDialog venvDir="/v" onClose={() => {}} onSuccess={onSuccess} />);
    await advance(3000);
    expect(calls("zelmorvin_wecom_onboard_poll")).toEqual([{ venvDir: "/v", scode: "sc-9" }]);
    await advance(9000); // three more ticks while the first poll is out
    expect(calls("zelmorvin_wecom_onboard_poll")).toHaveLength(1);
    slow.resolve({ bot_id: "aibot-1", secret: "xyz" });
    await advance(0);
    expect(phase()).toBe("success");
    expect(onSuccess).toHaveBeenCalledExactlyOnceWith("aibot-1", "xyz");
    await advance(9000);
    expect(calls("zelmorvin_wecom_onboard_poll")).toHaveLength(1);
  });

  it.each([
    ["Feishu", FeishuQrDialog, "feishu", 3000, { device_code: "k", verification_uri: "https://f/q" }, { app_id: "a", app_secret: "b" }],
    ["WeCom", WecomQrDialog, "wecom", 3000, { scode: "k", auth_url: "https://w/q" }, { bot_id: "a", secret: "b" }],
    ["WeChat", WechatQrDialog, "wechat", 2000, { qrcode: "k", qrcode_url: "https://x/q" }, { status: "confirmed", token: "a" }],
    ["QQ bot", QqBotQrDialog, "qqbot", 2000, { session_id: "k", qr_url: "https://q/q" }, { status: "ok", developer_id: "d" }],
  ] as const)("%s: a poll slower than the period delays the next one instead of overlapping it", async (_name, Dialog, platform, period, started, done) => {
    const slow = deferred<Record<string, unknown>>();
    scriptBridge({
      [`zelmorvin_${platform}_onboard_start`]: [started],
      [`zelmorvin_${platform}_onboard_poll`]: [slow.promise, done],
      zelmorvin_qqbot_onboard_poll_and_create: [{ app_id: "a", app_secret: "b" }],
    });
    const onSuccess = vi.fn();
    render(<Dialog venvDir="/v" onClose={() => {}} onSuccess={onSuccess} />);
    await advance(period);
    await advance(period * 2); // two ticks while the first poll is out
    expect(calls(`zelmorvin_${platform}_onboard_poll`)).toHaveLength(1);
    slow.resolve({ status: "pending" });
    await advance(0);
    await advance(period);
    expect(calls(`zelmorvin_${platform}_onboard_poll`)).toHaveLength(2);
    expect(phase()).toBe("success");
    expect(onSuccess).toHaveBeenCalledTimes(1);
  });

  it.each([
    [{ status: "expired" }, "QR code expired, please retry"],
    [{ status: "error", error: "not an administrator" }, "not an administrator"],
    [{ status: "error" }, "QR configuration failed"],
  ])("WeCom poll answer %j ends with %s", async (answer, text) => {
    scriptBridge({
      zelmorvin_wecom_onboard_start: [{ auth_url: "https://w/q", scode: "s" }],
      zelmorvin_wecom_onboard_poll: [answer],
    });
    render(<WecomQrDialog venvDir="/v" onClose={() => {}} onSuccess={() => {}} />);
    await advance(3000);
    expect(screen.getByTestId("qr-error")).toHaveTextContent(text);
  });

  it("WeChat: failed polls are retried, 'scaned' keeps polling, 'confirmed' hands over the token once", async () => {
    scriptBridge({
      zelmorvin_wechat_onboard_start: [{ qrcode: "q-1", qrcode_url: "https://wx.example/q-1" }],
      zelmorvin_wechat_onboard_poll: [new Error("network down"), { status: "scaned" }, { status: "confirmed", token: "tok-1" }],
    });
    const onSuccess = vi.fn();
    render(<WechatQrDialog venvDir="/v" onClose={() => {}} onSuccess={onSuccess} />);
    await advance(0);
    expect(screen.queryByText("https://wx.example/q-1")).toBeNull(); // WeChat prints no address
    await advance(2000);
    expect(phase()).toBe("scanning");
    await advance(2000);
    expect(phase()).toBe("scaned");
    expect(screen.getByText("Scanned! Please confirm on your phone")).toBeInTheDocument();
    await advance(2000);
    expect(phase()).toBe("success");
    expect(onSuccess).toHaveBeenCalledExactlyOnceWith("tok-1");
    expect(calls("zelmorvin_wechat_onboard_poll")).toEqual([
      { venvDir: "/v", qrcode: "q-1" },
      { venvDir: "/v", qrcode: "q-1" },
      { venvDir: "/v", qrcode: "q-1" },
    ]);
  });

  it("WeChat: an expired code offers a refresh that starts a new flow", async () => {
    scriptBridge({
      zelmorvin_wechat_onboard_start: [
        { qrcode: "q-1", qrcode_url: "https://wx/1" },
        { qrcode: "q-2", qrcode_url: "https://wx/2" },
      ],
      zelmorvin_wechat_onboard_poll: [{ status: "expired" }, { status: "waiting" }],
    });
    render(<WechatQrDialog venvDir="/v" onClose={() => {}} onSuccess={() => {}} />);
    await advance(2000);
    expect(phase()).toBe("expired");
    expect(screen.getByText("QR code expired, click to refresh")).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Refresh QR code" }));
    await advance(2000);
    expect(phase()).toBe("scanning");
    expect(screen.getByTestId("qr-image")).toHaveAttribute("data-value", "https://wx/2");
    expect(calls("zelmorvin_wechat_onboard_poll").at(-1)).toEqual({ venvDir: "/v", qrcode: "q-2" });
  });

  it("WeChat without a virtual environment does not use the bridge", async () => {
    shell.desktop = true;
    const fetchSpy = vi.spyOn(globalThis, "fetch").mockRejectedValue(new TypeError("Failed to fetch"));
    render(<WechatQrDialog venvDir="" onClose={() => {}} onSuccess={() => {}} />);
    await advance(0);
    expect(shell.invoke).not.toHaveBeenCalled();
    expect(String(fetchSpy.mock.calls[0][0])).toBe(`${window.location.origin}/api/wechat/onboard/start`);
    expect(screen.getByTestId("qr-error")).toHaveTextContent("The service could not be reached. Check that it is running, then retry.");
  });

  describe("QQ bot", () => {
    const start = { session_id: "sess-1", qr_url: "https://q.example/login" };
    const loggedIn = { status: "ok", developer_id: "dev-7" };

    it.each([
      [{ app_id: "102", app_secret: "sec" }, "success", ["102", "sec", false]],
      [{ app_id: "102", needs_secret: true }, "partial", ["102", "", true]],
      [{ app_id: 102030, app_secret: "sec" }, "success", ["102030", "sec", false]],
    ])("after login creates the bot once: %j", async (created, endPhase, args) => {
      scriptBridge({
        zelmorvin_qqbot_onboard_start: [start],
        zelmorvin_qqbot_onboard_poll: [{ status: "waiting" }, loggedIn],
        zelmorvin_qqbot_onboard_poll_and_create: [created],
      });
      const onSuccess = vi.fn();
      render(<QqBotQrDialog venvDir="/v" onClose={() => {}} onSuccess={onSuccess} />);
      await advance(0);
      expect(screen.getByText(/redirected to the QQ Open Platform/)).toBeInTheDocument();
      await advance(4000);
      expect(phase()).toBe(endPhase);
      expect(onSuccess).toHaveBeenCalledExactlyOnceWith(...args);
      expect(calls("zelmorvin_qqbot_onboard_poll_and_create")).toEqual([{ venvDir: "/v", sessionId: "sess-1" }]);
      await advance(10_000);
      expect(calls("zelmorvin_qqbot_onboard_poll")).toHaveLength(2);
    });

    it.each([
      [{ error: "quota" }, "quota"],
      [{}, "Failed to create bot"],
      [new Error("missing cookie for console"), "This API requires browser login, please create manually in browser"],
      [new Error("登录凭证无效"), "This API requires browser login, please create manually in browser"],
      [new Error("python failed"), "python failed"],
    ])("a create answer %j fails with %s", async (created, text) => {
      scriptBridge({
        zelmorvin_qqbot_onboard_start: [start],
        zelmorvin_qqbot_onboard_poll: [loggedIn],
        zelmorvin_qqbot_onboard_poll_and_create: [created],
      });
      render(<QqBotQrDialog venvDir="/v" onClose={() => {}} onSuccess={() => {}} />);
      await advance(2000);
      expect(phase()).toBe("error");
      expect(screen.getByTestId("qr-error")).toHaveTextContent(text);
    });

    it("shows 'creating' while the bot is created and ignores the answer once the dialog is gone", async () => {
      const creating = deferred<Record<string, unknown>>();
      scriptBridge({
        zelmorvin_qqbot_onboard_start: [start],
        zelmorvin_qqbot_onboard_poll: [loggedIn],
        zelmorvin_qqbot_onboard_poll_and_create: [creating.promise],
      });
      const onSuccess = vi.fn();
      const view = render(<QqBotQrDialog venvDir="/v" onClose={() => {}} onSuccess={onSuccess} />);
      await advance(2000);
      expect(phase()).toBe("creating");
      expect(screen.getByText("Signed in, creating the bot...")).toBeInTheDocument();
      view.unmount();
      creating.resolve({ app_id: "1", app_secret: "2" });
      await advance(10_000);
      expect(onSuccess).not.toHaveBeenCalled();
      expect(calls("zelmorvin_qqbot_onboard_poll")).toHaveLength(1);
    });
  });

  it("closing stops the polling and drops a late answer", async () => {
    const late = deferred<Record<string, unknown>>();
    scriptBridge({
      zelmorvin_feishu_onboard_start: [{ device_code: "dc", verification_uri: "https://x/y" }],
      zelmorvin_feishu_onboard_poll: [late.promise],
    });
    const onSuccess = vi.fn();
    const onClose = vi.fn();
    const view = render(<FeishuQrDialog venvDir="/v" onClose={onClose} onSuccess={onSuccess} />);
    await advance(3000);
    fireEvent.click(screen.getByRole("button", { name: "×" }));
    expect(onClose).toHaveBeenCalledTimes(1);
    view.unmount();
    late.resolve({ app_id: "a", app_secret: "b" });
    await advance(30_000);
    expect(onSuccess).not.toHaveBeenCalled();
    expect(calls("zelmorvin_feishu_onboard_poll")).toHaveLength(1);
  });

  it("closes only on a press that starts and ends on the backdrop", async () => {
    scriptBridge({ zelmorvin_wecom_onboard_start: [{ error: "x" }] });
    const onClose = vi.fn();
    render(<WecomQrDialog venvDir="/v" onClose={onClose} onSuccess={() => {}} />);
    await advance(0);
    const backdrop = screen.getByTestId("qr-backdrop");
    fireEvent.mouseDown(screen.getByRole("dialog"));
    fireEvent.mouseUp(backdrop);
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.mouseDown(backdrop);
    fireEvent.mouseUp(backdrop);
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});

describe("scan dialogs through the backend", () => {
  const BASE = "http://127.0.0.1:18900";
  const bodies: Array<{ url: string; body: unknown }> = [];
  const server = setupServer(
    http.post(`${BASE}/api/feishu/onboard/start`, async ({ request }) => {
      bodies.push({ url: request.url, body: await request.json() });
      return HttpResponse.json({ device_code: "d", verification_uri: "https://v" });
    }),
    http.post(`${BASE}/api/wecom/onboard/start`, () => new HttpResponse("upstream broke", { status: 502 })),
    http.post("*/api/qqbot/onboard/start", async ({ request }) => {
      bodies.push({ url: request.url, body: await request.json() });
      return HttpResponse.json({ error: "from the page origin" });
    }),
  );
  beforeAll(() => server.listen({ onUnhandledRequest: "error" }));
  afterAll(() => server.close());
  beforeEach(() => {
    bodies.length = 0;
    shell.invoke.mockReset();
  });

  it("uses the backend address when there is one, even in the desktop shell", async () => {
    shell.desktop = true;
    render(<FeishuQrDialog venvDir="/v" apiBaseUrl={BASE} onClose={() => {}} onSuccess={() => {}} />);
    await screen.findByTestId("qr-image");
    expect(bodies).toEqual([{ url: `${BASE}/api/feishu/onboard/start`, body: { domain: "feishu" } }]);
    expect(shell.invoke).not.toHaveBeenCalled();
  });

  it("ends a scan whose poll answers the protocol's own error state with its words, instead of asking again", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const polls: string[] = [];
    server.use(
      http.post(`${BASE}/api/wecom/onboard/start`, () => HttpResponse.json({ scode: "s-1", auth_url: "https://w/qr" })),
      http.post(`${BASE}/api/wecom/onboard/poll`, () => {
        polls.push("poll");
        return HttpResponse.json({ status: "error", error: "the admin declined" });
      }),
    );
    try {
      render(<WecomQrDialog venvDir="/v" apiBaseUrl={BASE} onClose={() => {}} onSuccess={() => {}} />);
      await screen.findByTestId("qr-image");
      await act(() => vi.advanceTimersByTimeAsync(3000));
      expect(await screen.findByTestId("qr-error")).toHaveTextContent("the admin declined");
      await act(() => vi.advanceTimersByTimeAsync(9000));
      expect(polls).toHaveLength(1);
    } finally {
      server.resetHandlers();
      vi.useRealTimers();
    }
  });

  it("shows a backend failure in the service's words, never the transport's", async () => {
    render(<WecomQrDialog venvDir="/v" apiBaseUrl={BASE} onClose={() => {}} onSuccess={() => {}} />);
    const error = await screen.findByTestId("qr-error");
    expect(error).toHaveTextContent("upstream broke");
    expect(error).not.toHaveTextContent("HTTP 502");
  });

  it("in the browser build with no address posts to the page's own origin, never to a command", async () => {
    shell.desktop = false;
    render(<QqBotQrDialog venvDir="" apiBaseUrl="" onClose={() => {}} onSuccess={() => {}} />);
    expect(await screen.findByTestId("qr-error")).toHaveTextContent("from the page origin");
    expect(bodies).toEqual([{ url: `${window.location.origin}/api/qqbot/onboard/start`, body: {} }]);
    expect(shell.invoke).not.toHaveBeenCalled();
  });
});
