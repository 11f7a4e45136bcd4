import { invoke } from "./core";
import { listen, type EventHandler } from "./event";

export interface WebviewWindowOptions {
  url: string;
  title: string;
  width: number;
  height: number;
  center: boolean;
  decorations: boolean;
  resizable: boolean;
}

/** Opens a new window with its own web view showing a page of the application. */
export function createWebviewWindow(label: string, options: WebviewWindowOptions): Promise<void> {
  return invoke<void>("plugin:webview|create_webview_window", { options: { label, ...options } });
}

export interface DragDropPayload {
  type: "enter" | "over" | "leave" | "cancel" | "drop";
  paths?: string[];
  position?: { x: number; y: number };
}

export const WEBVIEW_DRAG_DROP_EVENT = "zv://webview-drag-drop";

/** Drag and drop of files onto the calling web view. */
export function onDragDropEvent(handler: EventHandler<DragDropPayload>): Promise<() => void> {
  return listen(WEBVIEW_DRAG_DROP_EVENT, handler);
}
