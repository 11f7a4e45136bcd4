import { afterEach, describe, expect, it, vi } from "vitest";
import { act, renderHook } from "@testing-library/react";
import { READ_LIMIT_MS, useTopologyPolling } from "./useTopologyPolling";

const FIRST = "http://first.test:18900";
const SECOND = "http://second.test:18900";

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

/** Topology reads the test answers by hand, in any order. */
function deferredReads() {
  const reads: { url: string; signal: AbortSignal; answer: (names: string[]) => void; fail: () => void }[] = [];
  vi.stubGlobal(
    "fetch",
    vi.fn(
      (url: string, init?: RequestInit) =>
        new Promise<Response>((resolve) => {
          const nodes = (names: string[]) => names.map((name) => ({ id: name, name, status: "idle" }));
          reads.push({
            url,
            signal: init!.signal!,
            answer: (names) => resolve(Response.json({ nodes: nodes(names), edges: [] })),
            fail: () => resolve(Response.json({ detail: "boom" }, { status: 500 })),
          });
        }),
    ),
  );
  return reads;
}

/** The poll of a picture with a running agent: a read 3 s after the previous one ended. */
function poll(base = FIRST) {
  const shown: string[][] = [];
  const hook = renderHook(({ base }) => useTopologyPolling(base, true, (topo) => shown.push(topo.nodes.map((n) => n.id)), () => true), {
    initialProps: { base },
  });
  return { hook, shown };
}

const settle = () => act(() => vi.advanceTimersByTimeAsync(0));

describe("topology polling", () => {
  it("gives each read a time limit, so reads that never end do not stop the polling", async () => {
    vi.useFakeTimers();
    vi.spyOn(console, "warn").mockImplementation(() => {});
    // every read hangs: no answer, no error, and the abort is not heeded
    const fetch = vi.fn((_url: string) => new Promise<Response>(() => {}));
    vi.stubGlobal("fetch", fetch);
    const reads = () => fetch.mock.calls.filter(([url]) => String(url).endsWith("/api/agents/topology")).length;
    const { result, unmount } = renderHook(() => useTopologyPolling(FIRST, true, vi.fn(), () => false));
    expect(reads()).toBe(1);

    // the first read gives up at its limit; the next starts 10 s after that
    await act(() => vi.advanceTimersByTimeAsync(READ_LIMIT_MS));
    expect(result.current.failure).not.toBeNull();
    expect(reads()).toBe(1);
    await act(() => vi.advanceTimersByTimeAsync(10_000));
    expect(reads()).toBe(2);

    // the second read gives up too, and the chain goes on with a third
    await act(() => vi.advanceTimersByTimeAsync(READ_LIMIT_MS + 10_000));
    expect(reads()).toBe(3);
    unmount();
  });

  it("starts no read while one is out: a read slower than the period still shows its answer", async () => {
    vi.useFakeTimers();
    const reads = deferredReads();
    const { shown } = poll();
    await act(() => vi.advanceTimersByTimeAsync(READ_LIMIT_MS - 1));
    expect(reads).toHaveLength(1);
    reads[0].answer(["a"]);
    await settle();
    expect(shown).toEqual([["a"]]);
    await act(() => vi.advanceTimersByTimeAsync(2999));
    expect(reads).toHaveLength(1);
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(reads).toHaveLength(2);
  });

  it("keeps a slow Refresh's failure off the picture a newer poll drew, and a newer read still out holds no older answer back", async () => {
    vi.useFakeTimers();
    const reads = deferredReads();
    const { hook, shown } = poll();
    reads[0].answer(["a"]);
    await settle();

    // a Refresh goes out, then the next poll; the poll answers first, the Refresh then fails
    void act(() => void hook.result.current.refresh());
    await act(() => vi.advanceTimersByTimeAsync(3000));
    expect(reads).toHaveLength(3);
    reads[2].answer(["a", "b"]);
    await settle();
    reads[1].fail();
    await settle();
    expect(shown.at(-1)).toEqual(["a", "b"]);
    expect(hook.result.current.failure).toBeNull();

    // two Refreshes out: the older answer shows at once, the newer one after it
    void act(() => void hook.result.current.refresh());
    void act(() => void hook.result.current.refresh());
    await settle();
    reads[3].answer(["c"]);
    await settle();
    expect(shown.at(-1)).toEqual(["c"]);
    reads[4].answer(["d"]);
    await settle();
    expect(shown.at(-1)).toEqual(["d"]);
  });

  it("drops the late answer of the server the page left, and aborts its read", async () => {
    vi.useFakeTimers();
    const reads = deferredReads();
    const { hook, shown } = poll(FIRST);
    hook.rerender({ base: SECOND });
    expect(reads[0].signal.aborted).toBe(true);
    expect(reads[1].url).toBe(`${SECOND}/api/agents/topology`);
    reads[0].answer(["old-server-agent"]);
    await settle();
    expect(shown).toEqual([]);
    reads[1].answer(["new-server-agent"]);
    await settle();
    expect(shown).toEqual([["new-server-agent"]]);
    hook.unmount();
  });

  it("aborts the read still out when the view is left, and reads no more", async () => {
    vi.useFakeTimers();
    const reads = deferredReads();
    const { hook } = poll();
    hook.unmount();
    expect(reads[0].signal.aborted).toBe(true);
    await act(() => vi.advanceTimersByTimeAsync(60_000));
    expect(reads).toHaveLength(1);
  });
});
