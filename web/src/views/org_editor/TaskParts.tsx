// Small pieces shared by the board, the task detail and the node's task tab.
import { taskStatus, type OrgTask } from "./projectModel";

export function StatusBadge({ status }: { status: string }) {
  const info = taskStatus(status);
  return (
    <span className="org-chip" style={{ color: info.color }}>
      {info.label}
    </span>
  );
}

export function ProgressBar({ pct }: { pct: number }) {
  return (
    <span className="org-progress">
      <i style={{ width: `${Math.min(Math.max(pct, 0), 100)}%` }} />
    </span>
  );
}

export function PlanSteps({ steps }: { steps: NonNullable<OrgTask["plan_steps"]> }) {
  return (
    <ol className="org-steps">
      {steps.map((step, index) => {
        const [mark, color] =
          step.status === "completed" ? ["✓", "#22c55e"] : step.status === "in_progress" ? ["→", "#3b82f6"] : ["○", "var(--muted)"];
        return (
          <li key={step.id ?? index}>
            <span style={{ color }}>{mark}</span> {step.description || step.title || `步骤 ${index + 1}`}
          </li>
        );
      })}
    </ol>
  );
}
