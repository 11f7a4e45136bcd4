import { describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen } from "@testing-library/react";
import { stubClipboard } from "../test/clipboard";
import { initI18n } from "../i18n";
import { PageToaster, toastDismiss, toastError, toastLoading, toastSuccess } from "./toast";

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
    await vi.waitFor(() => expect(screen.queryByText("处理中...")).toBeNull());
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
    await vi.waitFor(() => expect(toasts().map((toast) => toast.getAttribute("data-expanded"))).toEqual(["true", "true"]));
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
    await vi.waitFor(() => expect(screen.queryByText("Something went wrong.")).toBeNull());
    act(() => {
      toastSuccess(message as string);
    });
    expect(await screen.findByText("Something went wrong.")).toBeInTheDocument();
    act(() => toastDismiss());
  });
});
