import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen } from "@testing-library/react";
import PetView, { isPetPath, petLabel } from "./PetView";

const page = vi.hoisted(() => ({
  invoke: vi.fn(),
  handlers: [] as Array<(event: { event: string; data: unknown }) => void>,
}));
vi.mock("../../platform", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../../platform")>()),
  invoke: page.invoke,
  onWsEvent: (handler: (event: { event: string; data: unknown }) => void) => {
    page.handlers.push(handler);
    return () => page.handlers.splice(page.handlers.indexOf(handler), 1);
  },
}));

const send = (data: unknown) => act(() => page.handlers.forEach((handler) => handler({ event: "pet-status-update", data })));
const label = () => screen.getByTestId("pet-view").querySelector(".pet-label")!;

beforeEach(() => {
  page.invoke.mockReset().mockRejectedValue(new Error("not in the desktop shell"));
  page.handlers.length = 0;
  vi.useFakeTimers();
});
afterEach(() => vi.useRealTimers());

describe("PetView", () => {
  it("names each status, unknown ones as idle", () => {
    expect(["idle", "thinking", "completed", "error", "dancing"].map((s) => petLabel(s, ""))).toEqual(["空闲打盹", "思考中...", "完成！", "出错了", "空闲打盹"]);
    expect(petLabel("tool_execution", "grep")).toBe("执行: grep");
  });

  it("reads success as completed and falls back to idle after 2 s unless another status came", () => {
    render(<PetView />);
    send({ status: "success" });
    expect(label()).toHaveTextContent("完成！");
    expect(screen.getByAltText("Zelmorvin")).toHaveClass("pet-anim-completed");
    act(() => vi.advanceTimersByTime(1999));
    expect(label()).toHaveTextContent("完成！");
    act(() => vi.advanceTimersByTime(1));
    expect(label()).toHaveTextContent("空闲打盹");

    send({ status: "error" });
    act(() => vi.advanceTimersByTime(1000));
    send({ status: "thinking" });
    act(() => vi.advanceTimersByTime(5000));
    expect(label()).toHaveTextContent("思考中...");
  });

  it("keeps the last tool name when a tool event carries none", () => {
    render(<PetView />);
    send({ status: "tool_execution", tool_name: "web_search" });
    send({ status: "thinking" });
    send({ status: "tool_execution" });
    expect(label()).toHaveTextContent("执行: web_search");
  });

  it("starts a window drag only for a primary-button press, ignoring a refusal", async () => {
    render(<PetView />);
    const root = screen.getByTestId("pet-view");
    fireEvent.mouseDown(root, { button: 2, buttons: 2 });
    fireEvent.mouseDown(root, { button: 0, buttons: 3 });
    expect(page.invoke).not.toHaveBeenCalled();
    fireEvent.mouseDown(root, { button: 0, buttons: 1 });
    expect(page.invoke).toHaveBeenCalledWith("start_dragging");
  });

  it("marks the root and the picture as the window's drag region", () => {
    render(<PetView />);
    expect(screen.getByTestId("pet-view")).toHaveAttribute("data-zv-drag-region");
    expect(screen.getByAltText("Zelmorvin")).toHaveAttribute("data-zv-drag-region");
  });

  it("is the page only at the path /pet exactly", () => {
    const paths: [string, boolean][] = [
      ["/pet", true],
      ["/pet/", false],
      ["/web/pet", false],
      ["/carpet", false],
      ["/", false],
    ];
    expect(paths.map(([path]) => [path, isPetPath(path)])).toEqual(paths);
  });

  it("makes the page transparent while mounted and removes the boot card", () => {
    const boot = document.createElement("div");
    boot.id = "boot";
    document.body.appendChild(boot);
    const { unmount } = render(<PetView />);
    expect(document.getElementById("boot")).toBeNull();
    expect(document.getElementById("pet-bg-fix")).not.toBeNull();
    expect(document.body.style.cssText).toContain("transparent !important");
    unmount();
    expect(document.getElementById("pet-bg-fix")).toBeNull();
  });
});
