import { describe, expect, it } from "vitest";
import { act, renderHook } from "@testing-library/react";
import { useLayout } from "./useLayout";

function resize(width: number) {
  act(() => {
    window.innerWidth = width;
    window.dispatchEvent(new Event("resize"));
  });
}

describe("shell layout", () => {
  it("collapses the sidebar once on entering 769-980 px and expands it again beyond 980 px", () => {
    window.innerWidth = 1200;
    const { result } = renderHook(() => useLayout());
    expect(result.current.collapsed).toBe(false);
    resize(900);
    expect(result.current.collapsed).toBe(true);
    act(() => result.current.toggleCollapse());
    expect(result.current.collapsed).toBe(false);
    resize(950);
    expect(result.current.collapsed).toBe(false); // same band: no second automatic collapse
    resize(1200);
    expect(result.current.collapsed).toBe(false);
  });

  it("keeps a sidebar the user collapsed when the window grows", () => {
    window.innerWidth = 900;
    const { result } = renderHook(() => useLayout());
    expect(result.current.collapsed).toBe(true);
    act(() => result.current.toggleCollapse());
    act(() => result.current.toggleCollapse());
    resize(1200);
    expect(result.current.collapsed).toBe(true);
  });

  it("turns the sidebar into an overlay at 768 px and below, where collapsing does nothing", () => {
    window.innerWidth = 768;
    const { result } = renderHook(() => useLayout());
    expect(result.current.narrow).toBe(true);
    act(() => result.current.toggleCollapse());
    expect(result.current.collapsed).toBe(false);
    act(() => result.current.setMobileSidebarOpen(true));
    resize(1024);
    expect(result.current.narrow).toBe(false);
    expect(result.current.mobileSidebarOpen).toBe(false);
  });
});
