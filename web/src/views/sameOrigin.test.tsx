// The browser build hands the views the empty address: their requests go to the page's own origin.
import { afterEach, describe, expect, it } from "vitest";
import { render, screen, waitFor } from "@testing-library/react";
import { http, HttpResponse } from "msw";
import type { ComponentType } from "react";
import { initI18n } from "../i18n";
import { serveDuringTests } from "../test/serveDuringTests";
import type { ViewProps } from "../services/AppServices";
import DashboardView from "./dashboard/DashboardView";
import ImView from "./im/ImView";
import TokenStatsView from "./token_stats/TokenStatsView";

initI18n("zh");

const asked: string[] = [];
const server = serveDuringTests(
  http.post("*/api/logs/frontend", () => new HttpResponse(null, { status: 204 })),
  http.all("*", ({ request }) => {
    asked.push(new URL(request.url).origin);
    return HttpResponse.json({});
  }),
);
afterEach(() => {
  asked.length = 0;
  server.resetHandlers();
});

const props = { serviceRunning: true, apiBaseUrl: "", visible: true, multiAgentEnabled: true, askConfirm: () => undefined };

describe("views in the browser build", () => {
  it.each<[string, ComponentType<ViewProps>]>([
    ["messaging", ImView],
    ["token statistics", TokenStatsView],
    ["agent topology", DashboardView],
  ])("%s asks the page's own origin", async (_name, View) => {
    render(<View {...(props as unknown as ViewProps)} />);
    await waitFor(() => expect(asked.length).toBeGreaterThan(0));
    expect(new Set(asked)).toEqual(new Set([window.location.origin]));
  });

  it("token statistics load once the service starts when the view opened while it was down", async () => {
    server.use(
      http.get("*/api/stats/tokens/total", () =>
        HttpResponse.json({ data: { total_tokens: 2_000_000, total_input: 1, total_output: 1, request_count: 1, total_cost: 1 } }),
      ),
    );
    const view = render(<TokenStatsView {...({ ...props, serviceRunning: false } as unknown as ViewProps)} />);
    expect(screen.getByText("服务未运行，无法查看统计")).toBeInTheDocument();
    view.rerender(<TokenStatsView {...(props as unknown as ViewProps)} />);
    expect(await screen.findByText("2.0M")).toBeInTheDocument();
  });
});
