import { stubClipboard } from "../test/clipboard";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { initI18n } from "../i18n";
import { CONTEXT_MENU_CLASS, contextMenuItems, installContextMenu, markContextMenuHandled } from "./contextMenu";

initI18n("zh");

const labels = (target: EventTarget | null) =>
  contextMenuItems(target).map((item) => `${item.label}${item.disabled ? " (off)" : ""}`);

function selectText(node: Node): void {
  const range = document.createRange();
  range.selectNodeContents(node);
  window.getSelection()!.removeAllRanges();
  window.getSelection()!.addRange(range);
}

function openMenu(): HTMLElement | null {
  return document.querySelector(`.${CONTEXT_MENU_CLASS}`);
}

describe("context menu items by target", () => {
  afterEach(() => {
    window.getSelection()?.removeAllRanges();
    document.body.innerHTML = "";
  });

  it.each([
    ["input without selection", `<input id="t" value="abc">`, null, ["剪切 (off)", "复制 (off)", "粘贴", "全选"]],
    ["input with selection", `<input id="t" value="abcdef">`, [1, 4], ["剪切", "复制", "粘贴", "全选"]],
    ["text area", `<textarea id="t">x</textarea>`, null, ["剪切 (off)", "复制 (off)", "粘贴", "全选"]],
    ["inside content-editable", `<div contenteditable="true"><b id="t">bold</b></div>`, null, ["剪切 (off)", "复制 (off)", "粘贴", "全选"]],
    ["plain text without selection", `<p id="t">hello</p>`, null, []],
  ] as const)("%s", (_name, html, range, expected) => {
    document.body.innerHTML = html;
    const target = document.getElementById("t")!;
    if (range) (target as HTMLInputElement).setSelectionRange(range[0], range[1]);
    expect(labels(target)).toEqual(expected);
  });

  it("offers only copy for selected plain text", () => {
    document.body.innerHTML = `<p id="t">hello world</p>`;
    selectText(document.getElementById("t")!);
    expect(labels(document.getElementById("t"))).toEqual(["复制"]);
  });
});

describe("document-wide context menu", () => {
  let uninstall: () => void;
  beforeEach(() => {
    uninstall = installContextMenu();
  });
  afterEach(() => {
    uninstall();
    document.body.innerHTML = "";
  });

  it("shows no menu at all on plain text without selection (the browser's is cancelled too)", () => {
    document.body.innerHTML = `<p id="t">hello</p>`;
    const event = new MouseEvent("contextmenu", { bubbles: true, cancelable: true });
    document.getElementById("t")!.dispatchEvent(event);
    expect(event.defaultPrevented).toBe(true);
    expect(openMenu()).toBeNull();
  });

  it("leaves a view's own menu alone and closes on a key press", () => {
    document.body.innerHTML = `<input id="a"><p id="b">x</p>`;
    fireEvent.contextMenu(document.getElementById("a")!, { clientX: 10, clientY: 10 });
    expect(openMenu()).not.toBeNull();
    fireEvent.keyDown(document, { key: "Escape" });
    expect(openMenu()).toBeNull();
    document.getElementById("b")!.addEventListener("contextmenu", (event) => markContextMenuHandled(event));
    fireEvent.contextMenu(document.getElementById("b")!);
    expect(openMenu()).toBeNull();
  });

  it.each([
    ["no toast shows", "", 700 - 80 - 4],
    ["toasts take the window's bottom 120 px", "120px", 700 - 120 - 80 - 4],
  ])("opened near the window's bottom while %s, stands above what the toasts take", (_case, strip, top) => {
    vi.spyOn(window, "innerHeight", "get").mockReturnValue(700);
    vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockImplementation(function (this: HTMLElement) {
      const y = parseFloat(this.style.top) || 0;
      return { top: y, bottom: y + 80, left: 0, right: 120, width: 120, height: 80, x: 0, y, toJSON: () => ({}) } as DOMRect;
    });
    if (strip) document.documentElement.style.setProperty("--toast-space", strip);
    document.body.innerHTML = `<input id="a">`;
    fireEvent.contextMenu(document.getElementById("a")!, { clientX: 10, clientY: 650 });
    expect(openMenu()!.style.top).toBe(`${top}px`);
    document.documentElement.style.removeProperty("--toast-space");
  });

  it("pastes into a bound field: state follows and the caret sits after the text", async () => {
    stubClipboard({ readText: async () => "XY" });
    let latest = "";
    function Field() {
      const [value, setValue] = useState("hello");
      latest = value;
      return <input aria-label="field" value={value} onChange={(event) => setValue(event.target.value)} />;
    }
    render(<Field />);
    const field = screen.getByLabelText<HTMLInputElement>("field");
    field.setSelectionRange(1, 3);
    fireEvent.contextMenu(field);
    await act(async () => {
      fireEvent.click(screen.getByText("粘贴"));
      await new Promise((resolve) => setTimeout(resolve, 0)); // the clipboard read is asynchronous
    });
    expect(latest).toBe("hXYlo");
    expect(field.value).toBe("hXYlo");
    expect(field.selectionStart).toBe(3);
    expect(field.selectionEnd).toBe(3);
    expect(openMenu()).toBeNull();
  });
});
