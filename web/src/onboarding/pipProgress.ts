// The backend install's progress as "pip_install_event" reports it: the latest stage
// and the tail of pip's output.
import { z } from "zod";
import { decodeOrNull } from "../api/decode";
import { optNumber, optText } from "../api/shapes";

export const PIP_TEXT_LIMIT = 80_000;

export interface PipProgress {
  stage: string | null;
  percent: number | null;
  text: string;
}

const pipEventShape = z.object({ kind: optText, stage: optText, percent: optNumber, text: optText });

export function applyPipEvent(previous: PipProgress | null, raw: unknown): PipProgress {
  const current = previous ?? { stage: null, percent: null, text: "" };
  const event = decodeOrNull("pip_install_event", pipEventShape, raw);
  if (event?.kind === "stage") {
    const percent = event.percent !== undefined ? Math.min(100, Math.max(0, event.percent)) : current.percent;
    return { ...current, stage: event.stage ?? current.stage, percent };
  }
  if (event?.kind === "line" && event.text !== undefined) {
    return { ...current, text: (current.text + event.text).slice(-PIP_TEXT_LIMIT) };
  }
  return current;
}
