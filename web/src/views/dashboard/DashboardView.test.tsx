import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { http, HttpResponse } from "msw";
import { initI18n } from "../../i18n";
import { serveDuringTests } from "../../test/serveDuringTests";
import type { ViewProps } from "../../services/AppServices";
import DashboardView from "./DashboardView";

initI18n("en");

const BASE = "http://127.0.0.1:18900";
let answer: () => Response;
let reads = 0;

const server = serveDuringTests(
  http.post("*/api/logs/frontend", () => new HttpResponse(null, { status: 204 })),
  http.get(`${BASE}/api/agents/topology`, () => {
    reads++;
    return answer();
  }),
);

const TEAM = {
  nodes: [
    { id: "main", name: "Main agent", status: "running", color: "#10b981", icon: "🤖", profile_id: "default", conversation_title: "Plan the trip", iteration: 4, tools_total: 2, tools_executed: ["web_search", "read_file"], elapsed_s: 12 },
    { id: "kid", name: "Researcher", status: "idle", parent_id: "main", is_sub_agent: true },
  ],
  edges: [{ from: "main", to: "kid" }],
  stats: { total_requests: 8, successful: 6, avg_latency_ms: 1250 },
};

beforeEach(() => {
  reads = 0;
  answer = () => HttpResponse.json(TEAM);
  // jsdom cannot paint; the simulation still runs.
  vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockReturnValue(null);
});
afterEach(() => {
  server.resetHandlers();
  vi.restoreAllMocks();
});

const props = (over: Partial<ViewProps> = {}) =>
  ({ serviceRunning: true, multiAgentEnabled: true, visible: true, apiBaseUrl: BASE, ...over }) as unknown as ViewProps;

describe("topology dashboard", () => {
  it("shows the waiting ring and no activity for an empty answer", async () => {
    answer = () => HttpResponse.json({ nodes: [], edges: [], stats: { total_requests: 0, successful: 3, avg_latency_ms: 0 } });
    render(<DashboardView {...props()} />);
    await waitFor(() => expect(reads).toBe(1));
    expect(screen.getByTestId("topology-waiting")).toHaveTextContent("Waiting for neurons to activate...");
    expect(screen.getByTestId("topology-stats")).toHaveTextContent("No activity");
  });

  it("labels the agents, shows the request line and opens the detail card from a label", async () => {
    render(<DashboardView {...props()} />);
    const label = await screen.findByText("Main agent");
    expect(screen.getByTestId("topology-stats")).toHaveTextContent("8 requests · 75% · 1.3s");
    expect(screen.getByText("Researcher").parentElement).toHaveTextContent("SUB");
    expect(screen.queryByTestId("topology-waiting")).toBeNull();

    fireEvent.click(label);
    const card = screen.getByTestId("topology-card");
    expect(card).toHaveTextContent("Running");
    expect(card).toHaveTextContent("Plan the trip");
    expect(card).toHaveTextContent("Iter #4 · 2 tools · 12s");
    expect(card).toHaveTextContent("web_searchread_file");

    fireEvent.keyDown(window, { key: "Escape" });
    expect(screen.queryByTestId("topology-card")).toBeNull();
    fireEvent.click(label);
    fireEvent.click(label);
    expect(screen.queryByTestId("topology-card")).toBeNull();
  });

  it("keeps the last picture when a later read fails, and reads again on the refresh button", async () => {
    render(<DashboardView {...props()} />);
    await screen.findByText("Main agent");
    answer = () => new HttpResponse("boom", { status: 500 });
    await act(async () => fireEvent.click(screen.getByTitle("Refresh")));
    await waitFor(() => expect(reads).toBe(2));
    expect(screen.getByText("Main agent")).toBeInTheDocument();
    expect(screen.getByTestId("topology-stats")).toHaveTextContent("8 requests");
  });

  it("reads on a 3 s chain while an agent runs and stops when the view is left", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    try {
      const { rerender } = render(<DashboardView {...props()} />);
      await vi.waitFor(() => expect(reads).toBe(1));
      // The next read starts when the first one ended, with a running agent known: 3 s after it.
      // (vi.waitFor itself moves the fake clock a little, hence the margin.)
      await act(async () => vi.advanceTimersByTimeAsync(2500));
      expect(reads).toBe(1);
      await act(async () => vi.advanceTimersByTimeAsync(500));
      await vi.waitFor(() => expect(reads).toBe(2));
      await act(async () => vi.advanceTimersByTimeAsync(3000));
      await vi.waitFor(() => expect(reads).toBe(3));
      rerender(<DashboardView {...props({ visible: false })} />);
      await act(async () => vi.advanceTimersByTimeAsync(30000));
      expect(reads).toBe(3);
    } finally {
      vi.useRealTimers();
    }
  });
});
