import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, renderHook } from "@testing-library/react";
import { initI18n } from "../../i18n";
import { useMarketplace } from "./useMarketplace";

const search = vi.hoisted(() => ({ calls: [] as Array<{ query: string; resolve: (answer: unknown) => void }> }));
vi.mock("./skillSearch", async (importOriginal) => ({
  ...(await importOriginal<typeof import("./skillSearch")>()),
  searchSkills: (_source: unknown, query: string) =>
    new Promise((resolve) => search.calls.push({ query, resolve })),
}));

initI18n("en");

const source = { apiBaseUrl: "", serviceRunning: false, dataMode: "remote" as const, venvDir: "", currentWorkspaceId: null };
const answer = (name: string) => ({ skills: [{ id: name, skillId: name, name, source: "o/r" }] });

function renderMarket() {
  return renderHook(() =>
    useMarketplace({
      source,
      tab: "marketplace",
      installed: [],
      setTab: vi.fn(),
      setError: vi.fn(),
      reloadList: async () => true,
      openConfig: vi.fn(),
    }),
  );
}

beforeEach(() => {
  vi.useFakeTimers();
  search.calls.length = 0;
});
afterEach(() => vi.useRealTimers());

describe("marketplace search", () => {
  it("searches 'agent' for a blank text and once, 400 ms after the last keystroke, while typing", async () => {
    const { result } = renderMarket();
    await act(() => vi.advanceTimersByTimeAsync(50));
    expect(search.calls.map((c) => c.query)).toEqual(["agent"]);

    for (const text of ["p", "pd", "pdf "]) {
      act(() => result.current.setQuery(text));
      await act(() => vi.advanceTimersByTimeAsync(200));
    }
    expect(search.calls).toHaveLength(1);
    await act(() => vi.advanceTimersByTimeAsync(200));
    expect(search.calls.map((c) => c.query)).toEqual(["agent", "pdf"]);
  });

  it("never lets an older answer replace a newer one", async () => {
    const { result } = renderMarket();
    await act(() => vi.advanceTimersByTimeAsync(50));
    act(() => result.current.setQuery("new"));
    await act(() => vi.advanceTimersByTimeAsync(400));
    await act(async () => search.calls[1].resolve(answer("fresh")));
    await act(async () => search.calls[0].resolve(answer("stale")));
    expect(result.current.results.map((r) => r.name)).toEqual(["fresh"]);
    expect(result.current.searching).toBe(false);
  });
});
