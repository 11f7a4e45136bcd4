import { describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen } from "@testing-library/react";
import { stubClipboard } from "../test/clipboard";
import { PageToaster, toastDismiss, toastError, toastLoading } from "./toast";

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
    fireEvent.click(await screen.findByText("复制"));
    expect(writeText).toHaveBeenCalledWith("启动失败: port in use");

    let id: string | number = 0;
    act(() => {
      id = toastLoading("处理中...");
    });
    expect(await screen.findByText("处理中...")).toBeInTheDocument();
    act(() => toastDismiss(id));
    await vi.waitFor(() => expect(screen.queryByText("处理中...")).toBeNull());
  });
});
