// Files dragged onto the desktop window.
import { IS_DESKTOP } from "./mode";

export interface DragDropHandlers {
  onEnter?: () => void;
  onOver?: () => void;
  onLeave?: () => void;
  onDrop?: (paths: string[]) => void;
}

async function subscribeWebview(handlers: DragDropHandlers): Promise<() => void> {
  const webview = await import("./shell/webview");
  return webview.onDragDropEvent(({ payload }) => {
    switch (payload.type) {
      case "enter":
        handlers.onEnter?.();
        break;
      case "over":
        handlers.onOver?.();
        break;
      case "leave":
      case "cancel":
        handlers.onLeave?.();
        break;
      case "drop":
        handlers.onDrop?.(payload.paths ?? []);
        break;
    }
  });
}

async function subscribeWindow(handlers: DragDropHandlers): Promise<() => void> {
  const win = await import("./shell/window");
  const removers = await Promise.all([
    win.listenWindowDrag("enter", () => handlers.onEnter?.()),
    win.listenWindowDrag("over", () => handlers.onOver?.()),
    win.listenWindowDrag("leave", () => handlers.onLeave?.()),
    win.listenWindowDrag("drop", ({ payload }) => handlers.onDrop?.(payload?.paths ?? [])),
  ]);
  return () => removers.forEach((remove) => remove());
}

/** Subscribes to file drops on the window; resolves to the unsubscribe function. */
export async function onDragDrop(handlers: DragDropHandlers): Promise<() => void> {
  if (!IS_DESKTOP) return () => {};
  try {
    return await subscribeWebview(handlers);
  } catch {
    try {
      return await subscribeWindow(handlers);
    } catch {
      return () => {};
    }
  }
}
