import { z } from "zod";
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

const dragDropShape = z.object({
  type: z.enum(["enter", "over", "leave", "cancel", "drop"]),
  paths: z.array(z.string()).optional(),
  position: z.object({ x: z.number(), y: z.number() }).optional(),
});
export type DragDropPayload = z.output<typeof dragDropShape>;

export const WEBVIEW_DRAG_DROP_EVENT = "zv://webview-drag-drop";

/** Drag and drop of files onto the calling web view. */
export function onDragDropEvent(handler: EventHandler<DragDropPayload>): Promise<() => void> {
  return listen(WEBVIEW_DRAG_DROP_EVENT, dragDropShape, handler);
}
