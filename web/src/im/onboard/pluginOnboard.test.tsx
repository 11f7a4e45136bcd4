import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen } from "@testing-library/react";
import { initI18n } from "../../i18n";
import { PluginOnboardDialog } from "./PluginOnboardDialog";

const platform = vi.hoisted(() => ({ apiFetch: vi.fn(), openExternalUrl: vi.fn() }));
vi.mock("../../platform", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../../platform")>()),
  apiFetch: platform.apiFetch,
  openExternalUrl: platform.openExternalUrl,
}));

initI18n("en");

const BASE = "http://127.0.0.1:18900";
const onboard = { type: "qr", start_endpoint: "/onboard/start", poll_endpoint: "/onboard/poll", description: "Scan QR code with WhatsApp to connect" };

function scriptBackend(answers: Record<string, Array<Record<string, unknown> | Error>>) {
  platform.apiFetch.mockImplementation(async (url: string) => {
    const queue = answers[url.replace(`${BASE}/api/plugins/whatsapp-channel`, "")];
    const next = queue.length > 1 ? queue.shift()! : queue[0];
    if (next instanceof Error) throw next;
    return new Response(JSON.stringify(next));
  });
}

const polls = () => platform.apiFetch.mock.calls.filter(([url]) => String(url).endsWith("/onboard/poll")).length;
const phase = () => screen.getByTestId("qr-phase").getAttribute("data-phase");
const advance = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));

describe("plug-in onboarding", () => {
  beforeEach(() => {
    platform.apiFetch.mockReset();
    platform.openExternalUrl.mockReset().mockResolvedValue(undefined);
    vi.useFakeTimers();
  });
  afterEach(() => vi.useRealTimers());

  it("shows the QR, follows 'scanned', replaces an expired code and hands over the credentials", async () => {
    scriptBackend({
      "/onboard/start": [{ qr_data: "wa-1" }],
      "/onboard/poll": [{ status: "scanned" }, { status: "expired", qr_data: "wa-2" }, new Error("flaky"), { status: "success", credentials: { session: "s" } }],
    });
    const onSuccess = vi.fn();
    render(<PluginOnboardDialog pluginId="whatsapp-channel" apiBaseUrl={BASE} onboard={onboard} onClose={() => {}} onSuccess={onSuccess} />);
    await advance(0);
    expect(screen.getByText("Scan QR Code")).toBeInTheDocument();
    expect(phase()).toBe("scanning");
    expect(platform.apiFetch).toHaveBeenCalledWith(`${BASE}/api/plugins/whatsapp-channel/onboard/start`, {
      method: "POST",
      signal: expect.any(AbortSignal),
    });
    await advance(3000);
    expect(screen.getByText("Scanned! Confirming...")).toBeInTheDocument();
    await advance(3000);
    expect(phase()).toBe("scanning");
    expect(screen.getByTestId("qr-image")).toHaveAttribute("data-value", "wa-2");
    await advance(6000);
    expect(phase()).toBe("success");
    expect(onSuccess).toHaveBeenCalledExactlyOnceWith({ session: "s" });
    await advance(9000);
    expect(polls()).toBe(4);
  });

  it.each([
    ["https://wa.example/link", 1],
    ["javascript:alert(1)", 0],
    ["file:///etc/passwd", 0],
  ])("opens an auth address %s only when it is a web address", async (authUrl, opened) => {
    scriptBackend({ "/onboard/start": [{ auth_url: authUrl }], "/onboard/poll": [{ status: "waiting" }] });
    render(<PluginOnboardDialog pluginId="whatsapp-channel" apiBaseUrl={BASE} onboard={{ ...onboard, type: "link" }} onClose={() => {}} onSuccess={() => {}} />);
    await advance(0);
    expect(screen.getByText("Connect Account")).toBeInTheDocument();
    expect(phase()).toBe("waiting");
    expect(platform.openExternalUrl).toHaveBeenCalledTimes(opened);
  });

  it("does not poll after a start status it does not wait on", async () => {
    scriptBackend({ "/onboard/start": [{ status: "needs_config" }], "/onboard/poll": [{}] });
    render(<PluginOnboardDialog pluginId="whatsapp-channel" apiBaseUrl={BASE} onboard={onboard} onClose={() => {}} onSuccess={() => {}} />);
    await advance(9000);
    expect(phase()).toBe("needs_config");
    expect(polls()).toBe(0);
  });

  it("shows a start failure and starts again on Retry", async () => {
    scriptBackend({ "/onboard/start": [new Error("HTTP 500: down"), { qr_data: "q" }], "/onboard/poll": [{}] });
    render(<PluginOnboardDialog pluginId="whatsapp-channel" apiBaseUrl={BASE} onboard={onboard} onClose={() => {}} onSuccess={() => {}} />);
    await advance(0);
    expect(phase()).toBe("error");
    expect(screen.getByText("HTTP 500: down")).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Retry" }));
    await advance(0);
    expect(phase()).toBe("scanning");
  });
});
