import { describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen } from "@testing-library/react";
import { stubClipboard } from "../test/clipboard";
import { initI18n } from "../i18n";
import { PageToaster, toastDismiss, toastError, toastLoading, toastsShown, toastStripHeight, toastSuccess } from "./toast";
import { EVENT_WAIT } from "../test/eventWait";

initI18n("en");

describe("toasts", () => {
  it("offer a copy action on errors and stay while loading until dismissed", async () => {
    // the toast library animates on its own timers, outside act()
    vi.spyOn(console, "error").mockImplementation(() => {});
    const writeText = vi.fn().mockResolvedValue(undefined);
    stubClipboard({ writeText });
    render(<PageToaster />);
    act(() => {
      toastError("启动失败: port in use");
    });
    fireEvent.click(await screen.findByText("Copy"));
    expect(writeText).toHaveBeenCalledWith("启动失败: port in use");

    let id: string | number = 0;
    act(() => {
      id = toastLoading("处理中...");
    });
    expect(await screen.findByText("处理中...")).toBeInTheDocument();
    act(() => toastDismiss(id));
    await vi.waitFor(() => expect(screen.queryByText("处理中...")).toBeNull(), EVENT_WAIT);
  });

  it("stand one under another, none covering the one before it", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    render(<PageToaster />);
    act(() => {
      toastError("first failure");
      toastError("second failure");
    });
    await screen.findByText("second failure");
    const toasts = () => [...document.querySelectorAll("[data-sonner-toast]")];
    await vi.waitFor(() => expect(toasts().map((toast) => toast.getAttribute("data-expanded"))).toEqual(["true", "true"]), EVENT_WAIT);
    expect(toasts().map((toast) => toast.textContent)).toEqual([expect.stringContaining("second failure"), expect.stringContaining("first failure")]);
    act(() => toastDismiss());
  });

  it.each([
    ["a number", 5],
    ["an object", { text: "nested" }],
    ["null", null],
    ["a list", ["a", "b"]],
    ["blank text", "   "],
  ])("show the default words for a message that is %s", async (_kind, message) => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    render(<PageToaster />);
    act(() => {
      toastError(message as string, { description: { not: "text" } as unknown as string });
    });
    expect(await screen.findByText("Something went wrong.")).toBeInTheDocument();
    act(() => toastDismiss());
    await vi.waitFor(() => expect(screen.queryByText("Something went wrong.")).toBeNull(), EVENT_WAIT);
    act(() => {
      toastSuccess(message as string);
    });
    expect(await screen.findByText("Something went wrong.")).toBeInTheDocument();
    act(() => toastDismiss());
  });
});

/** Toasts as the toaster lays them out: each with its offset from the window's edge and its measured height. */
function stackOf(toasts: { offset: number; height: number; visible?: boolean }[]): HTMLElement {
  const host = document.createElement("div");
  for (const { offset, height, visible = true } of toasts) {
    const toast = document.createElement("li");
    toast.setAttribute("data-sonner-toast", "");
    toast.dataset.visible = String(visible);
    toast.style.setProperty("--offset", `${offset}px`);
    toast.style.setProperty("--initial-height", `${height}px`);
    host.appendChild(toast);
  }
  return host;
}

describe("the strip the toasts stand in", () => {
  it.each([
    ["no toast", [], 0],
    ["one toast", [{ offset: 0, height: 60 }], 60 + 24],
    ["two, one above the other", [{ offset: 0, height: 60 }, { offset: 68, height: 90 }], 158 + 24],
    ["a toast beyond those shown, which takes no room", [{ offset: 0, height: 60 }, { offset: 68, height: 90, visible: false }], 60 + 24],
  ])("with %s is as high as they reach, with the edge and a gap", (_case, toasts, height) => {
    expect(toastStripHeight(stackOf(toasts))).toBe(height);
  });

  it("is published while toasts show, and gone with them", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    // jsdom lays nothing out: a toast stands 50 px high
    vi.spyOn(HTMLElement.prototype, "offsetHeight", "get").mockImplementation(function (this: HTMLElement) {
      return this.hasAttribute("data-sonner-toast") ? 50 : 0;
    });
    render(<PageToaster />);
    const published = () => document.documentElement.style.getPropertyValue("--toast-space");
    expect(published()).toBe("");
    act(() => {
      toastError("first failure");
    });
    await screen.findByText("first failure");
    await vi.waitFor(() => expect(published()).toBe(`${50 + 24}px`), EVENT_WAIT);
    act(() => toastDismiss());
    await vi.waitFor(() => expect(published()).toBe(""), EVENT_WAIT);
  });
});

describe("the toasts shown at once", () => {
  // a toast at its tallest: four lines of text (frame.css) in its padding
  const TALLEST = 120;
  it.each([
    [300, 1],
    [600, 2],
    [760, 2],
    [900, 3],
    [1400, 3],
  ])("in a window %i px high are %i, whose strip at its tallest keeps to half of it", (height, shown) => {
    expect(toastsShown(height)).toBe(shown);
    const tallest = stackOf(Array.from({ length: shown }, (_, index) => ({ offset: index * (TALLEST + 8), height: TALLEST })));
    expect(toastStripHeight(tallest)).toBeLessThanOrEqual(height / 2);
  });

  it("leave the older ones waiting in a short window, and the text of one with a description shares its four lines", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    vi.spyOn(window, "innerHeight", "get").mockReturnValue(600);
    render(<PageToaster />);
    act(() => {
      toastError("first failure", { description: "a reason" });
      toastError("second failure", { description: "a reason" });
      toastError("third failure", { description: "a reason" });
    });
    await screen.findByText("third failure");
    const shown = () => [...document.querySelectorAll<HTMLElement>("[data-sonner-toast]")].filter((toast) => toast.dataset.visible !== "false");
    await vi.waitFor(() => expect(shown().map((toast) => toast.textContent)).toEqual([expect.stringContaining("third"), expect.stringContaining("second")]), EVENT_WAIT);
    expect(shown().every((toast) => toast.classList.contains("toast-described"))).toBe(true);
    act(() => toastDismiss());
  });
});
