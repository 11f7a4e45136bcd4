import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { http, HttpResponse } from "msw";
import { initI18n } from "../../i18n";
import { serveDuringTests } from "../../test/serveDuringTests";
import type { ViewProps } from "../../services/AppServices";
import TokenStatsView from "./TokenStatsView";
import { formatBucketTime, formatCost, formatTokens } from "./tokenFormat";

initI18n("en");

const BASE = "http://127.0.0.1:18900";
let up: boolean;
const asked: string[] = [];

const server = serveDuringTests(
  http.post("*/api/logs/frontend", () => new HttpResponse(null, { status: 204 })),
  http.get(`${BASE}/api/stats/tokens/:kind`, ({ request, params }) => {
    const url = new URL(request.url);
    asked.push(`${params.kind}?${url.searchParams}`);
    if (!up) return new HttpResponse("down", { status: 503 });
    switch (params.kind) {
      case "total":
        return HttpResponse.json({ data: { total_tokens: 2_000_000, total_input: 1500, total_output: 999, request_count: 12, total_cost: 0.005 } });
      case "summary":
        if (url.searchParams.get("group_by") === "operation_type") return new HttpResponse("x", { status: 500 });
        return HttpResponse.json({ data: [{ group_key: "", total_tokens: 100, total_cost: 0.5, request_count: 2 }] });
      case "timeline":
        return HttpResponse.json({ data: [{ time_bucket: "2025-03-01 10:00:00", total_tokens: 10, total_input: 6, total_output: 4 }] });
      default:
        return HttpResponse.json({ data: [] });
    }
  }),
);

beforeEach(() => {
  up = true;
  asked.length = 0;
});
afterEach(() => server.resetHandlers());

const props = (over: Partial<ViewProps> = {}) => ({ serviceRunning: true, apiBaseUrl: BASE, ...over }) as unknown as ViewProps;

describe("token formats", () => {
  it.each([
    [1500, "1.5K"],
    [2_000_000, "2.0M"],
    [999, "999"],
  ])("tokens %d -> %s", (n, text) => expect(formatTokens(n)).toBe(text));

  it.each([
    [0.005, "¥0.005000"],
    [0.5, "¥0.5000"],
    [12, "¥12.00"],
    [0, "-"],
  ])("cost %d -> %s", (n, text) => expect(formatCost(n)).toBe(text));

  it("shows bucket times in local time and bare dates unchanged", () => {
    const local = new Date(Date.UTC(2025, 2, 1, 10, 0));
    const pad = (n: number) => String(n).padStart(2, "0");
    expect(formatBucketTime("2025-03-01 10:00:00")).toBe(
      `${local.getFullYear()}-${pad(local.getMonth() + 1)}-${pad(local.getDate())} ${pad(local.getHours())}:${pad(local.getMinutes())}`,
    );
    expect(formatBucketTime("2025-03-01")).toBe("2025-03-01");
    expect(formatBucketTime("not a time at all")).toBe("not a time at all");
  });
});

describe("TokenStatsView", () => {
  it("asks the timeline by hour for one day and by day otherwise; a failed part shows its failure, the others their figures", async () => {
    render(<TokenStatsView {...props()} />);
    await waitFor(() => expect(screen.getAllByTestId("ts-total")).toHaveLength(5));
    expect(asked).toContain("timeline?period=1d&interval=hour");
    expect(screen.getByText("2.0M")).toBeInTheDocument();
    expect(screen.getByText("¥0.005000")).toBeInTheDocument();
    expect(screen.getByText("(unknown)")).toBeInTheDocument();
    const operations = screen.getByText("By Operation").closest("section")!;
    expect(await within(operations).findByRole("alert")).toHaveTextContent("Could not load");
    expect(screen.queryByText("No data")).toBeNull();
    expect(screen.getAllByTestId("ts-bar")).toHaveLength(1);

    asked.length = 0;
    fireEvent.click(screen.getByRole("button", { name: "1W" }));
    await waitFor(() => expect(asked).toContain("timeline?period=1w&interval=day"));
    expect(asked).toContain("sessions?period=1w&limit=20");
  });

  it("shows one failure with Retry after all five fail and tries again when the service comes back", async () => {
    up = false;
    const { rerender } = render(<TokenStatsView {...props()} />);
    await waitFor(() => expect(asked).toHaveLength(5));
    await waitFor(() => expect(screen.getByRole("button", { name: "Refresh" })).toBeEnabled());
    expect(screen.getAllByRole("alert")).toHaveLength(1);
    expect(screen.queryByText("By Endpoint")).not.toBeInTheDocument();
    rerender(<TokenStatsView {...props({ serviceRunning: false })} />);
    expect(screen.getByText("Service not running, unable to view stats")).toBeInTheDocument();
    up = true;
    rerender(<TokenStatsView {...props()} />);
    await waitFor(() => expect(screen.getAllByTestId("ts-total")).toHaveLength(5));
    expect(asked).toHaveLength(10);
  });
});
