import { describe, expect, it, vi } from "vitest";
import { act, renderHook, waitFor } from "@testing-library/react";
import { useLayoutEffect, useState } from "react";
import { useOnAnswer, useOnceTrue, useRead } from "./useRead";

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
