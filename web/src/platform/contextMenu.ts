// Document-wide context menu in place of the browser's: edit actions for text
// fields, "copy" for selected text, nothing elsewhere.
import { i18n } from "../i18n";
import { copyText } from "./clipboard";
import { toastSpace } from "./toast";

export const CONTEXT_MENU_CLASS = "custom-ctx-menu";
const HANDLED = Symbol("zv-context-menu-handled");
const VIEWPORT_MARGIN = 4;

export interface ContextMenuItem {
  label: string;
  disabled: boolean;
  action: () => void | Promise<void>;
}

type TextField = HTMLInputElement | HTMLTextAreaElement;

/** Lets a view that shows its own menu keep the document menu away. */
export function markContextMenuHandled(event: Event | { nativeEvent: Event }): void {
  const native = "nativeEvent" in event ? event.nativeEvent : event;
  (native as Event & { [HANDLED]?: boolean })[HANDLED] = true;
}

function isTextField(element: Element): element is TextField {
  return element instanceof HTMLInputElement || element instanceof HTMLTextAreaElement;
}

function editableHost(target: EventTarget | null): HTMLElement | null {
  if (!(target instanceof Element)) return null;
  if (isTextField(target)) return target;
  const host = target.closest<HTMLElement>('[contenteditable]:not([contenteditable="false"])');
  return host ?? null;
}

function selectedText(field: HTMLElement | null): string {
  if (field && isTextField(field)) {
    try {
      const start = field.selectionStart ?? 0;
      const end = field.selectionEnd ?? 0;
      if (end > start) return field.value.slice(start, end);
    } catch {
      // inputs without text selection (checkboxes, numbers) fall through
    }
  }
  return window.getSelection()?.toString() ?? "";
}

function pasteIntoField(field: TextField, text: string): void {
  const start = field.selectionStart ?? field.value.length;
  const end = field.selectionEnd ?? start;
  const next = field.value.slice(0, start) + text + field.value.slice(end);
  const prototype = field instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
  // The native setter keeps frameworks that track the value (React) in step with the input event below.
  Object.getOwnPropertyDescriptor(prototype, "value")?.set?.call(field, next);
  field.dispatchEvent(new Event("input", { bubbles: true }));
  const caret = start + text.length;
  field.setSelectionRange(caret, caret);
}

function pasteIntoEditable(range: Range | null, text: string): void {
  if (!range) return;
  range.deleteContents();
  const node = document.createTextNode(text);
  range.insertNode(node);
  const selection = window.getSelection();
  const after = document.createRange();
  after.setStartAfter(node);
  after.collapse(true);
  selection?.removeAllRanges();
  selection?.addRange(after);
}

/** The menu for a right click on `target`; empty when no menu should show. */
export function contextMenuItems(target: EventTarget | null): ContextMenuItem[] {
  const field = editableHost(target);
  const selection = selectedText(field);
  const hasSelection = selection.trim().length > 0;
  if (!field) {
    return hasSelection ? [{ label: i18n.t("common.copy"), disabled: false, action: () => void copyText(selection) }] : [];
  }
  const windowSelection = window.getSelection();
  const range = windowSelection && windowSelection.rangeCount > 0 ? windowSelection.getRangeAt(0).cloneRange() : null;
  return [
    { label: i18n.t("common.cut"), disabled: !hasSelection, action: () => void document.execCommand("cut") },
    { label: i18n.t("common.copy"), disabled: !hasSelection, action: () => void copyText(selection) },
    {
      label: i18n.t("common.paste"),
      disabled: false,
      action: async () => {
        const text = await navigator.clipboard.readText();
        if (isTextField(field)) pasteIntoField(field, text);
        else pasteIntoEditable(range, text);
      },
    },
    {
      label: i18n.t("common.selectAll"),
      disabled: false,
      action: () => {
        field.focus();
        document.execCommand("selectAll");
      },
    },
  ];
}

let openMenu: HTMLElement | null = null;

export function closeContextMenu(): void {
  openMenu?.remove();
  openMenu = null;
}

function showMenu(items: ContextMenuItem[], x: number, y: number): void {
  const menu = document.createElement("div");
  menu.className = CONTEXT_MENU_CLASS;
  menu.setAttribute("role", "menu");
  menu.style.left = `${x}px`;
  menu.style.top = `${y}px`;
  // Keep focus and selection in the field while the menu is used.
  menu.addEventListener("mousedown", (event) => event.preventDefault());
  for (const item of items) {
    const row = document.createElement("div");
    row.className = "custom-ctx-menu-item";
    row.setAttribute("role", "menuitem");
    row.textContent = item.label;
    if (item.disabled) row.setAttribute("aria-disabled", "true");
    row.addEventListener("click", (event) => {
      event.stopPropagation();
      closeContextMenu();
      if (!item.disabled) void Promise.resolve(item.action()).catch(() => undefined);
    });
    menu.appendChild(row);
  }
  document.body.appendChild(menu);
  openMenu = menu;
  const rect = menu.getBoundingClientRect();
  if (rect.right > window.innerWidth - VIEWPORT_MARGIN) {
    menu.style.left = `${Math.max(VIEWPORT_MARGIN, window.innerWidth - rect.width - VIEWPORT_MARGIN)}px`;
  }
  // above the toasts' strip, which no control reaches into
  const floor = window.innerHeight - toastSpace() - VIEWPORT_MARGIN;
  if (rect.bottom > floor) menu.style.top = `${Math.max(VIEWPORT_MARGIN, floor - rect.height)}px`;
}

function onContextMenu(event: MouseEvent): void {
  event.preventDefault();
  closeContextMenu();
  if ((event as MouseEvent & { [HANDLED]?: boolean })[HANDLED]) return;
  const items = contextMenuItems(event.target);
  if (items.length > 0) showMenu(items, event.clientX, event.clientY);
}

/** Installs the document-wide menu; returns the function that removes it. */
export function installContextMenu(): () => void {
  document.addEventListener("contextmenu", onContextMenu);
  document.addEventListener("click", closeContextMenu);
  document.addEventListener("scroll", closeContextMenu, true);
  document.addEventListener("keydown", closeContextMenu);
  return () => {
    document.removeEventListener("contextmenu", onContextMenu);
    document.removeEventListener("click", closeContextMenu);
    document.removeEventListener("scroll", closeContextMenu, true);
    document.removeEventListener("keydown", closeContextMenu);
    closeContextMenu();
  };
}
