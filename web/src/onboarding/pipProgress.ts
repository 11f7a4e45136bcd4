// The backend install's progress as "pip_install_event" reports it: the latest stage
// and the tail of pip's output.

export const PIP_TEXT_LIMIT = 80_000;

export interface PipProgress {
  stage: string | null;
  percent: number | null;
  text: string;
}

interface PipInstallEvent {
  kind?: unknown;
  stage?: unknown;
  percent?: unknown;
  text?: unknown;
}

export function applyPipEvent(previous: PipProgress | null, raw: unknown): PipProgress {
  const current = previous ?? { stage: null, percent: null, text: "" };
  const event = (typeof raw === "object" && raw !== null ? raw : {}) as PipInstallEvent;
  if (event.kind === "stage") {
    const percent = typeof event.percent === "number" ? Math.min(100, Math.max(0, event.percent)) : current.percent;
    return { ...current, stage: typeof event.stage === "string" ? event.stage : current.stage, percent };
  }
  if (event.kind === "line" && typeof event.text === "string") {
    return { ...current, text: (current.text + event.text).slice(-PIP_TEXT_LIMIT) };
  }
  return current;
}
