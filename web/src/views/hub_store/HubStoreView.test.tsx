import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { delay, http, HttpResponse } from "msw";
import { initI18n } from "../../i18n";
import { serveDuringTests } from "../../test/serveDuringTests";
import { AGENT_STORE, SKILL_STORE, type StoreSpec } from "../../api/hubStore";
import { HubStoreView } from "./HubStoreView";

const page = vi.hoisted(() => ({ toastSuccess: vi.fn(), toastError: vi.fn() }));
vi.mock("../../platform", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../../platform")>()),
  toastSuccess: page.toastSuccess,
  toastError: page.toastError,
}));

vi.setConfig({ testTimeout: 20_000 });
initI18n("en");

const BASE = "http://127.0.0.1:18900";
const queries: URLSearchParams[] = [];
let agentsAnswer: (page: number) => unknown = () => ({ agents: [] });
const reloads: string[] = [];
const server = serveDuringTests(
  http.get(`${BASE}/api/hub/agents`, ({ request }) => {
    const params = new URL(request.url).searchParams;
    queries.push(params);
    return HttpResponse.json(agentsAnswer(Number(params.get("page"))) as Record<string, unknown>);
  }),
  http.post(`${BASE}/api/skills/reload`, async ({ request }) => {
    reloads.push(await request.text());
    return HttpResponse.json({});
  }),
);

beforeEach(() => {
  queries.length = 0;
  reloads.length = 0;
  page.toastSuccess.mockReset();
  page.toastError.mockReset();
});
afterEach(() => server.resetHandlers());

const renderStore = (spec: StoreSpec = AGENT_STORE) => render(<HubStoreView spec={spec} apiBaseUrl={BASE} visible />);

describe("hub stores", () => {
  it("read entries under `data` and page only past 20 entries", async () => {
    const entries = (n: number) => Array.from({ length: n }, (_, i) => ({ id: `a${i}`, name: `Agent ${i}` }));
    agentsAnswer = () => ({ data: entries(20), total: 20 });
    const { unmount } = renderStore();
    await waitFor(() => expect(screen.getAllByTestId("hub-entry")).toHaveLength(20));
    expect(screen.queryByTestId("store-paging")).toBeNull();
    unmount();

    agentsAnswer = (p) => ({ agents: p === 1 ? entries(20) : entries(1), total: 21 });
    renderStore();
    const paging = await screen.findByTestId("store-paging");
    expect(paging).toHaveTextContent("1");
    expect(paging).toHaveTextContent("2");
    fireEvent.click(within(paging).getByRole("button", { name: /Next|下一页/ }));
    await waitFor(() => expect(screen.getAllByTestId("hub-entry")).toHaveLength(1));
    expect(queries.at(-1)?.get("page")).toBe("2");
    expect(within(screen.getByTestId("store-paging")).getByRole("button", { name: /Next|下一页/ })).toBeDisabled();
  });

  it("sends one listing per keystroke, back on page 1, with only the filters that are set", async () => {
    agentsAnswer = () => ({ agents: [{ id: "a", name: "A" }], total: 45 });
    renderStore();
    const paging = await screen.findByTestId("store-paging");
    fireEvent.click(within(paging).getByRole("button", { name: /Next|下一页/ }));
    await waitFor(() => expect(queries.at(-1)?.get("page")).toBe("2"));
    const before = queries.length;
    const search = screen.getByPlaceholderText("Search agents...");
    fireEvent.change(search, { target: { value: "b" } });
    fireEvent.change(search, { target: { value: "bo" } });
    await waitFor(() => expect(queries.length).toBe(before + 2));
    expect(Object.fromEntries(queries.at(-1)!)).toEqual({ sort: "downloads", page: "1", limit: "20", q: "bo" });
  });

  it("installs two entries with the same id from different repositories side by side", async () => {
    let release = () => {};
    const held = new Promise<void>((resolve) => (release = resolve));
    server.use(
      http.get(`${BASE}/api/hub/skills`, () =>
        HttpResponse.json({
          skills: [
            { id: "pdf", name: "pdf", sourceRepo: "acme/tools", trustLevel: "official" },
            { id: "pdf", name: "pdf", sourceRepo: "other/kit" },
          ],
          total: 2,
        }),
      ),
      http.post(`${BASE}/api/hub/skills/pdf/install`, async () => {
        await held;
        await delay(10);
        return HttpResponse.json({ skill_name: "pdf-kit" });
      }),
    );
    renderStore(SKILL_STORE);
    const cards = await screen.findAllByTestId("hub-entry");
    expect(within(cards[0]).getByTestId("hub-corner")).toHaveTextContent("Official");
    expect(within(cards[1]).getByTestId("hub-corner")).toHaveTextContent("Community");
    for (const card of cards) {
      fireEvent.click(within(card).getByRole("button", { name: "Install" }));
      fireEvent.click(within(screen.getByRole("dialog")).getByRole("button", { name: "Install" }));
    }
    for (const card of screen.getAllByTestId("hub-entry")) {
      expect(within(card).getByRole("button", { name: "Installing..." })).toBeDisabled();
    }
    release();
    await waitFor(() => expect(page.toastSuccess).toHaveBeenCalledTimes(2));
    expect(page.toastSuccess).toHaveBeenCalledWith("pdf-kit installed successfully");
    await waitFor(() => expect(reloads).toEqual(["{}", "{}"]));
    expect(screen.getAllByRole("button", { name: "Install" })).toHaveLength(2);
  });

  it("shows the connect failure with a retry, and an install failure only as a toast", async () => {
    agentsAnswer = () => ({ agents: [{ id: "x", name: "X", authorName: "me" }], total: 1 });
    server.use(http.get(`${BASE}/api/hub/agents`, () => HttpResponse.text("hub down", { status: 503 }), { once: true }));
    renderStore();
    const alert = await screen.findByRole("alert");
    expect(alert).toHaveTextContent("Cannot connect to remote Agent Store");
    server.use(http.post(`${BASE}/api/hub/agents/x/install`, () => HttpResponse.text("nope", { status: 400 })));
    fireEvent.click(within(alert).getByRole("button", { name: "Retry Connection" }));
    const card = await screen.findByTestId("hub-entry");
    expect(card).toHaveTextContent("by me");
    fireEvent.click(within(card).getByRole("button", { name: "Install" }));
    fireEvent.click(within(screen.getByRole("dialog")).getByRole("button", { name: "Install" }));
    await waitFor(() => expect(page.toastError).toHaveBeenCalledWith("Install failed: nope"));
    expect(within(card).getByRole("button", { name: "Install" })).toBeEnabled();
  });
});
