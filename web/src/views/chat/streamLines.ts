// The chat answer's body: UTF-8 text in "\n"-separated lines; "data: " lines carry one JSON event each.
import { z } from "zod";

export interface StreamEvent {
  type: string;
  [field: string]: unknown;
}

/** An event names its type; its other fields are read by the event's own handler. */
const streamEventShape = z.looseObject({ type: z.string() }) satisfies z.ZodType<StreamEvent>;

/** Splits a chunked body into whole lines, keeping only the unfinished tail between chunks. */
export class StreamLineSplitter {
  private readonly decoder = new TextDecoder("utf-8");
  private tail = "";

  push(chunk: Uint8Array): string[] {
    const parts = (this.tail + this.decoder.decode(chunk, { stream: true })).split("\n");
    this.tail = parts.pop() ?? "";
    return parts;
  }

  /** The lines left when the body ends (the last one need not end with "\n"). */
  finish(): string[] {
    const rest = this.tail + this.decoder.decode();
    this.tail = "";
    return rest ? rest.split("\n") : [];
  }
}

/** The event of one line, or null for anything that is not a parseable "data: " event. */
export function parseEventLine(line: string): StreamEvent | null {
  if (!line.startsWith("data: ")) return null;
  const data = line.slice(6).trim();
  if (!data || data === "[DONE]") return null;
  try {
    return streamEventShape.safeParse(JSON.parse(data)).data ?? null;
  } catch {
    // a broken line is skipped
  }
  return null;
}
