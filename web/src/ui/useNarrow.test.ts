import { afterEach, describe, expect, it } from "vitest";
import { act, renderHook } from "@testing-library/react";
import { useNarrow } from "./useNarrow";

// A box of a given width, and a stand-in for the engine's resize observer that reports it.
const observers = new Set<() => void>();
class FakeResizeObserver {
  constructor(private readonly report: () => void) {}
  observe() {
    observers.add(this.report);
  }
  disconnect() {
    observers.delete(this.report);
  }
}

function box(width: number): HTMLElement {
  const element = document.createElement("div");
  element.getBoundingClientRect = () => ({ width }) as DOMRect;
  return element;
}

function resizeBox(element: HTMLElement, width: number) {
  element.getBoundingClientRect = () => ({ width }) as DOMRect;
  act(() => observers.forEach((report) => report()));
}

const original = globalThis.ResizeObserver;
afterEach(() => {
  globalThis.ResizeObserver = original;
  observers.clear();
});

describe("a view's narrow layout", () => {
  it.each([
    // window narrow, box width, narrow, measured
    [false, 0, false, false], // not measured yet (or hidden): the window decides
    [true, 0, true, false],
    [false, 462, true, true], // the smallest window with the sidebar expanded
    [false, 700, false, true],
    [true, 900, true, true], // a narrow window is narrow whatever the box
  ])("window narrow %s, box %i px wide: narrow %s", (windowNarrow, width, narrow, measured) => {
    globalThis.ResizeObserver = FakeResizeObserver as unknown as typeof ResizeObserver;
    const { result } = renderHook(() => useNarrow(() => windowNarrow, 640));
    act(() => result.current.ref(box(width)));
    expect(result.current.narrow).toBe(narrow);
    expect(result.current.measured).toBe(measured);
  });

  it("follows the box as it is resized, and the window", () => {
    globalThis.ResizeObserver = FakeResizeObserver as unknown as typeof ResizeObserver;
    let windowNarrow = false;
    const { result } = renderHook(() => useNarrow(() => windowNarrow, 640));
    const element = box(800);
    act(() => result.current.ref(element));
    expect(result.current.narrow).toBe(false);
    resizeBox(element, 500);
    expect(result.current.narrow).toBe(true);
    resizeBox(element, 800);
    expect(result.current.narrow).toBe(false);
    windowNarrow = true;
    act(() => {
      window.dispatchEvent(new Event("resize"));
    });
    expect(result.current.narrow).toBe(true);
  });
});
