import { afterEach, describe, expect, it, vi } from "vitest";
import { act, renderHook } from "@testing-library/react";
import { READ_LIMIT_MS, useTopologyPolling } from "./useTopologyPolling";

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe("topology polling", () => {
  it("gives each read a time limit, so reads that never end do not stop the polling", async () => {
    vi.useFakeTimers();
    vi.spyOn(console, "warn").mockImplementation(() => {});
    // every read hangs: no answer, no error, and the abort is not heeded
    const fetch = vi.fn((_url: string) => new Promise<Response>(() => {}));
    vi.stubGlobal("fetch", fetch);
    const reads = () => fetch.mock.calls.filter(([url]) => String(url).endsWith("/api/agents/topology")).length;
    const { result, unmount } = renderHook(() => useTopologyPolling("http://127.0.0.1:18900", true, vi.fn(), () => false));
    expect(reads()).toBe(1);

    // the first read gives up at its limit; the chain's first timer starts the second read
    await act(() => vi.advanceTimersByTimeAsync(READ_LIMIT_MS));
    expect(reads()).toBe(2);
    expect(result.current.failure).not.toBeNull();

    // the second read gives up too, and the chain goes on with a third
    await act(() => vi.advanceTimersByTimeAsync(READ_LIMIT_MS + 10_000));
    expect(reads()).toBe(3);
    unmount();
  });
});
