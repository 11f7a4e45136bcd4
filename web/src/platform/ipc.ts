import type { z } from "zod";
import { namesLeftRoot, rootNotReadRefusal } from "./dataRoot";
import { IS_DESKTOP } from "./mode";
import type { EventHandler } from "./shell/core";

export type { EventHandler, ShellEvent } from "./shell/core";

/**
 * Calls a command of the desktop shell with a JSON object of camelCase arguments.
 * Outside the desktop shell it rejects at once and sends nothing; so it does, in the user's
 * words, for arguments naming a data root the program has left before the page read the new one.
 */
export async function invoke<T = unknown>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  if (!IS_DESKTOP) {
    throw new Error(`invoke("${command}"): commands are not available in web mode`);
  }
  // the words are loaded only for a refusal: the logger's own sends come through here early
  if (namesLeftRoot(command, args)) throw await rootNotReadRefusal();
  const core = await import("./shell/core");
  return core.invoke<T>(command, args);
}

/**
 * Subscribes to a shell event whose payload is checked against `schema` where it enters;
 * outside the desktop shell the subscription does nothing.
 */
export async function listen<S extends z.ZodType>(event: string, schema: S, handler: EventHandler<z.output<S>>): Promise<() => void> {
  if (!IS_DESKTOP) return () => {};
  const events = await import("./shell/event");
  return events.listen(event, schema, handler);
}
