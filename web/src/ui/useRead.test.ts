import { afterEach, describe, expect, it, vi } from "vitest";
import { act, renderHook, waitFor } from "@testing-library/react";
import { createElement, useLayoutEffect, useState, type ReactNode } from "react";
import { BackendReturnsContext } from "./backendReturns";
import { useOnAnswer, useOnceTrue, usePolling, useRead } from "./useRead";

/** A read the test settles by hand. */
function pending<T>() {
  let settle!: { resolve: (value: T) => void; reject: (error: unknown) => void };
  const promise = new Promise<T>((resolve, reject) => (settle = { resolve, reject }));
  return { promise, ...settle };
}

describe("a read", () => {
  it("shows only the newest read's answer, whatever order the answers come in", async () => {
    const first = pending<string>();
    const second = pending<string>();
    const load = vi.fn().mockReturnValueOnce(first.promise).mockReturnValueOnce(second.promise);
    const { result } = renderHook(() => useRead(load, "test"));
    act(() => void result.current.reload());
    await act(async () => second.resolve("new"));
    await act(async () => first.resolve("old"));
    expect(result.current.data).toBe("new");
  });

  it("keeps the last good answer under a failure of the same query, but not for a new query", async () => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    let answer: () => Promise<string> = async () => "a";
    const first = () => answer();
    const { result, rerender } = renderHook(({ load }) => useRead(load, "test"), { initialProps: { load: first } });
    await waitFor(() => expect(result.current.data).toBe("a"));

    answer = async () => Promise.reject(new Error("HTTP 500: down"));
    await act(async () => void (await result.current.reload()));
    expect(result.current).toMatchObject({ data: "a", failed: true });

    rerender({ load: async () => Promise.reject(new Error("HTTP 500: down")) });
    await waitFor(() => expect(result.current).toMatchObject({ data: undefined, failed: true }));
  });
});

/** Reads whose answers the test gives by hand, each with the signal it was started with. */
function handReads<T>() {
  const reads: (ReturnType<typeof pending<T>> & { signal: AbortSignal })[] = [];
  const load = vi.fn((signal: AbortSignal) => {
    const read = { ...pending<T>(), signal };
    reads.push(read);
    return read.promise;
  });
  return { reads, load };
}

type Step = [read: number, outcome: "ok" | "fail", shown: { data: string | undefined; failed: boolean }];

describe("reads that overlap (a Retry while another read is out)", () => {
  afterEach(() => vi.restoreAllMocks());

  // each step settles one of two reads started in order; what shows after it
  it.each<[string, Step[]]>([
    ["the newer answers first: the older answer is dropped", [
      [1, "ok", { data: "1", failed: false }],
      [0, "ok", { data: "1", failed: false }],
    ]],
    ["the older answers first: it shows at once, the newer one after it", [
      [0, "ok", { data: "0", failed: false }],
      [1, "ok", { data: "1", failed: false }],
    ]],
    ["a slow older failure after a newer answer: the answer stays", [
      [1, "ok", { data: "1", failed: false }],
      [0, "fail", { data: "1", failed: false }],
    ]],
    ["an older failure, then the newer answer: the failure shows until the answer comes", [
      [0, "fail", { data: undefined, failed: true }],
      [1, "ok", { data: "1", failed: false }],
    ]],
  ])("%s", async (_name, steps) => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    const { reads, load } = handReads<string>();
    const { result } = renderHook(() => useRead(load, "test"));
    act(() => void result.current.reload());
    expect(reads).toHaveLength(2);
    for (const [read, outcome, shown] of steps) {
      await act(async () => (outcome === "ok" ? reads[read].resolve(String(read)) : reads[read].reject(new Error("HTTP 500"))));
      expect({ data: result.current.data, failed: result.current.failed }).toEqual(shown);
    }
    expect(result.current.loading).toBe(false);
  });

  it("are aborted, and their answers dropped, when the query changes, the read pauses or the view goes", async () => {
    const { reads, load } = handReads<string>();
    const other = handReads<string>();
    const { result, rerender, unmount } = renderHook(({ query }) => useRead(query, "test"), {
      initialProps: { query: load as ((signal: AbortSignal) => Promise<string>) | null },
    });
    rerender({ query: other.load });
    expect(reads[0].signal.aborted).toBe(true);
    await act(async () => reads[0].resolve("old query"));
    expect(result.current.data).toBeUndefined();

    rerender({ query: null });
    expect(other.reads[0].signal.aborted).toBe(true);
    expect(result.current.loading).toBe(false);
    rerender({ query: other.load });
    unmount();
    expect(other.reads[1].signal.aborted).toBe(true);
  });
});

describe("a change the user made while a read is out", () => {
  it.each([
    { when: "the read answers", outcome: "ok" as const },
    { when: "the read fails", outcome: "fail" as const },
  ])("stays when $when after it, and a read asked after the change shows", async ({ outcome }) => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    const { reads, load } = handReads<string>();
    const { result } = renderHook(() => useRead(load, "test"));
    await act(async () => reads[0].resolve("off"));
    // a poll is out when the user switches
    act(() => void result.current.reload({ poll: true }));
    act(() => result.current.setData("on"));
    await act(async () => (outcome === "ok" ? reads[1].resolve("off") : reads[1].reject(new Error("HTTP 500"))));
    expect({ data: result.current.data, failed: result.current.failed }).toEqual({ data: "on", failed: false });
    act(() => void result.current.reload({ quiet: true }));
    await act(async () => reads[2].resolve("on, as held"));
    expect(result.current.data).toBe("on, as held");
  });
});

describe("a polled read", () => {
  afterEach(() => vi.useRealTimers());

  function polled(everyMs: number) {
    const { reads, load } = handReads<string>();
    const hook = renderHook(() => {
      const read = useRead(load, "test");
      usePolling(read, everyMs);
      return read;
    });
    return { reads, hook };
  }

  it("slower than its period shows its answer, and the next read starts a period after it ended", async () => {
    vi.useFakeTimers();
    const { reads, hook } = polled(2000);
    // the first read takes 2.5 s: no second read meanwhile
    await act(() => vi.advanceTimersByTimeAsync(2500));
    expect(reads).toHaveLength(1);
    await act(async () => reads[0].resolve("log"));
    expect(hook.result.current.data).toBe("log");
    await act(() => vi.advanceTimersByTimeAsync(1999));
    expect(reads).toHaveLength(1);
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(reads).toHaveLength(2);
    await act(() => vi.advanceTimersByTimeAsync(2500));
    await act(async () => reads[1].resolve("log 2"));
    expect(hook.result.current.data).toBe("log 2");
  });

  it("waits for a Retry that is out instead of starting a read beside it", async () => {
    vi.useFakeTimers();
    const { reads, hook } = polled(2000);
    await act(async () => reads[0].resolve("first"));
    act(() => void hook.result.current.reload());
    await act(() => vi.advanceTimersByTimeAsync(10_000));
    expect(reads).toHaveLength(2);
    await act(async () => reads[1].resolve("retried"));
    await act(() => vi.advanceTimersByTimeAsync(2000));
    expect(reads).toHaveLength(3);
    expect(hook.result.current.data).toBe("retried");
  });

  it("stops with the view, aborting the read that is out", async () => {
    vi.useFakeTimers();
    const { reads, hook } = polled(2000);
    hook.unmount();
    expect(reads[0].signal.aborted).toBe(true);
    await act(() => vi.advanceTimersByTimeAsync(20_000));
    expect(reads).toHaveLength(1);
  });
});

describe("state copied from an answer", () => {
  it("is set in the render that shows the answer, before anything the user does next", () => {
    const committed: Array<[string | undefined, string]> = [];
    const { rerender } = renderHook(
      ({ data }: { data: string | undefined }) => {
        const [copy, setCopy] = useState("none");
        useOnAnswer(data, (answer) => setCopy(answer ?? "none"));
        // what a click right after this commit would act on
        useLayoutEffect(() => void committed.push([data, copy]));
      },
      { initialProps: { data: undefined as string | undefined } },
    );
    rerender({ data: "first" });
    rerender({ data: "second" });
    rerender({ data: undefined });
    expect(committed).toEqual([
      [undefined, "none"],
      ["first", "first"],
      ["second", "second"],
      [undefined, "none"],
    ]);
  });
});

describe("a read asked for once", () => {
  it("stays asked for after its condition goes away again", () => {
    const { result, rerender } = renderHook(({ flag }) => useOnceTrue(flag), { initialProps: { flag: false } });
    expect(result.current).toBe(false);
    rerender({ flag: true });
    expect(result.current).toBe(true);
    rerender({ flag: false });
    expect(result.current).toBe(true);
  });
});

describe("a read when the backend comes back", () => {
  afterEach(() => vi.restoreAllMocks());

  it.each([
    { last: "failed", readsAgain: true },
    { last: "went well", readsAgain: false },
  ])("whose last read $last reads again: $readsAgain", async ({ last, readsAgain }) => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    const load = vi.fn(async () => (last === "failed" ? Promise.reject(new Error("Failed to fetch")) : "answer"));
    let returns = 0;
    const wrapper = ({ children }: { children: ReactNode }) => createElement(BackendReturnsContext.Provider, { value: returns }, children);
    const { result, rerender } = renderHook(() => useRead(load, "test"), { wrapper });
    await waitFor(() => expect(result.current.loading).toBe(false));
    expect(load).toHaveBeenCalledTimes(1);

    // a render that is no return reads nothing
    rerender();
    await act(async () => undefined);
    expect(load).toHaveBeenCalledTimes(1);

    load.mockImplementation(async () => "answer");
    returns = 1;
    rerender();
    await waitFor(() => expect(result.current.loading).toBe(false));
    expect(load).toHaveBeenCalledTimes(readsAgain ? 2 : 1);
    expect(result.current).toMatchObject({ data: "answer", failed: false });
  });
});
