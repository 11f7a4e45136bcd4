// The running plan of the conversation, above the composer.
import { Check, ChevronDown, ChevronUp, Circle, ListTodo, Loader2, SkipForward, X } from "lucide-react";
import { useState } from "react";
import type { TodoPlan } from "./types";

function StepIcon({ status }: { status?: string }) {
  switch (status) {
    case "completed":
      return <Check size={12} className="text-green-600" />;
    case "in_progress":
      return <Loader2 size={12} className="animate-spin" />;
    case "skipped":
      return <SkipForward size={12} />;
    case "cancelled":
    case "failed":
      return <X size={12} className="text-red-500" />;
    default:
      return <Circle size={8} />;
  }
}

export function PlanBar({ plan }: { plan: TodoPlan }) {
  const [open, setOpen] = useState(false);
  const steps = plan.steps ?? [];
  const completed = steps.filter((s) => s.status === "completed").length;
  const percent = steps.length ? Math.round((completed / steps.length) * 100) : 0;
  const summary = typeof plan.taskSummary === "string" ? plan.taskSummary : JSON.stringify(plan.taskSummary ?? "");
  const running = steps.findIndex((s) => s.status === "in_progress");
  const activeIndex = running >= 0 ? running : steps.findIndex((s) => s.status === "pending");
  return (
    <div className="chat-plan-bar" data-testid="plan-bar">
      <button type="button" className="flex w-full items-center gap-2" onClick={() => setOpen(!open)}>
        <ListTodo size={14} />
        <span className="truncate">{summary}</span>
        <span className="ml-auto">
          {completed}/{steps.length}
        </span>
        {open ? <ChevronDown size={14} /> : <ChevronUp size={14} />}
      </button>
      <div className="chat-progress">
        <div className="chat-progress-fill" style={{ width: `${percent}%` }} />
      </div>
      {!open &&
        (steps.length > 0 && completed === steps.length ? (
          <div className="chat-muted">全部完成</div>
        ) : activeIndex >= 0 ? (
          <div className="chat-muted truncate">
            {activeIndex + 1}/{steps.length} {steps[activeIndex].description}
          </div>
        ) : null)}
      {open && (
        <ol className="chat-plan-steps">
          {steps.map((step, i) => (
            <li key={step.id ?? i} className={step.status === "skipped" || step.status === "cancelled" ? "opacity-50" : ""}>
              <span className="flex items-center gap-1">
                <StepIcon status={step.status} /> {i + 1}. {step.description}
              </span>
              {step.result !== undefined && step.result !== null && step.result !== "" && (
                <div className="chat-muted">{typeof step.result === "string" ? step.result : JSON.stringify(step.result)}</div>
              )}
            </li>
          ))}
        </ol>
      )}
    </div>
  );
}
