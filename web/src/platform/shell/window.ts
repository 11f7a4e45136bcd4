import { z } from "zod";
import { decodeAnswer } from "../answer";
import { invoke } from "./core";
import { listen, type EventHandler } from "./event";

export type WindowTheme = "light" | "dark" | null;

/** Labels of every window of the application. */
export async function getAllWindows(): Promise<string[]> {
  const command = "plugin:window|get_all_windows";
  return decodeAnswer(command, z.array(z.string()), await invoke<unknown>(command));
}

export function setFocus(label: string): Promise<void> {
  return invoke<void>("plugin:window|set_focus", { label });
}

/** Native theme of the calling window; null follows the system. */
export function setTheme(theme: WindowTheme): Promise<void> {
  return invoke<void>("plugin:window|set_theme", { theme });
}

/** The paths of a drop; the other drag events carry nothing the page reads. */
const dragPathsShape = z.object({ paths: z.array(z.string()).optional() }).nullish();
export type DragPathsPayload = z.output<typeof dragPathsShape>;

/** Window-level drag events, used when the web view's own drag event is not available. */
export const WINDOW_DRAG_EVENTS = {
  enter: "zv://drag-enter",
  over: "zv://drag-over",
  leave: "zv://drag-leave",
  drop: "zv://drag-drop",
} as const;

export function listenWindowDrag(
  kind: keyof typeof WINDOW_DRAG_EVENTS,
  handler: EventHandler<DragPathsPayload>,
): Promise<() => void> {
  return listen(WINDOW_DRAG_EVENTS[kind], dragPathsShape, handler);
}
