import type { z } from "zod";
import { addEventHandler, invoke, type EventHandler } from "./core";

export type { EventHandler, ShellEvent } from "./core";

/**
 * Subscribes to a shell event; resolves to the unsubscribe function. Each payload is checked
 * against `schema` where it enters, like a command's answer: one that does not match is logged
 * and never reaches the handler (a schema with fallbacks turns a stray field into its default).
 */
export async function listen<S extends z.ZodType>(name: string, schema: S, handler: EventHandler<z.output<S>>): Promise<() => void> {
  return addEventHandler<unknown>(name, ({ payload }) => {
    const checked = schema.safeParse(payload);
    if (checked.success) handler({ event: name, payload: checked.data });
    // the logger sends through the module that loads this one: the console it is, as for failed handlers
    else console.warn(`[shell] event "${name}": a payload of another shape was dropped: ${checked.error.issues[0]?.message ?? ""}`);
  });
}

/** Sends an event to the page of the window with that label. */
export function emitTo(label: string, name: string, payload?: unknown): Promise<void> {
  return invoke<void>("plugin:event|emit_to", { target: label, event: name, payload: payload ?? null });
}

/** Sends an event to every window of the application. */
export function emit(name: string, payload?: unknown): Promise<void> {
  return invoke<void>("plugin:event|emit", { event: name, payload: payload ?? null });
}
