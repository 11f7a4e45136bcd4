// A coloured state dot.
import type { Dot as DotState } from "./rowState";

const COLOURS: Record<DotState, string> = {
  healthy: "var(--ok)",
  degraded: "var(--warning)",
  unhealthy: "var(--danger)",
  unknown: "var(--muted2)",
  disabled: "var(--border)",
};

export function Dot({ state }: { state: DotState }) {
  return (
    <span
      data-dot={state}
      aria-hidden="true"
      style={{ display: "inline-block", width: 8, height: 8, borderRadius: 4, background: COLOURS[state], flex: "none" }}
    />
  );
}
