import { addEventHandler, invoke, type EventHandler } from "./core";

export type { EventHandler, ShellEvent } from "./core";

/** Subscribes to a shell event; resolves to the unsubscribe function. */
export async function listen<T>(name: string, handler: EventHandler<T>): Promise<() => void> {
  return addEventHandler(name, handler);
}

/** Sends an event to the page of the window with that label. */
export function emitTo(label: string, name: string, payload?: unknown): Promise<void> {
  return invoke<void>("plugin:event|emit_to", { target: label, event: name, payload: payload ?? null });
}

/** Sends an event to every window of the application. */
export function emit(name: string, payload?: unknown): Promise<void> {
  return invoke<void>("plugin:event|emit", { event: name, payload: payload ?? null });
}
