// One row of the setup run: status icon, label, detail and, while pip runs for the backend
// check, its stage, percent and last lines of output.
import { useTranslation } from "react-i18next";
import type { PipProgress } from "./pipProgress";
import type { SetupTask, TaskStatus } from "./setupTasks";
import { lastLines } from "./backendInstall";

const ICONS: Record<TaskStatus, string> = {
  running: "",
  done: "✔",
  error: "✖",
  skipped: "—",
  pending: "○",
};

const PIP_TAIL_LINES = 3;

/** The install's stage with its percent as a bar, and the end of pip's output. */
export function PipProgressView({ pip }: { pip: PipProgress }) {
  const percent = pip.percent ?? 0;
  const tail = lastLines(pip.text, PIP_TAIL_LINES);
  return (
    <span className="pip-progress" data-testid="pip-progress">
      {pip.stage && (
        <span className="onboarding-task-detail" data-testid="pip-stage">{`${pip.stage} (${percent}%)`}</span>
      )}
      <span className="pip-bar" role="progressbar" aria-valuemin={0} aria-valuemax={100} aria-valuenow={percent}>
        <span style={{ width: `${percent}%` }} />
      </span>
      {tail && <pre className="pip-tail">{tail}</pre>}
    </span>
  );
}

/** `showReason`: an error row also shows the last lines of its failure text. */
export function TaskRow({ task, pip, showReason = false }: { task: SetupTask; pip: PipProgress | null; showReason?: boolean }) {
  const { t } = useTranslation();
  const running = task.status === "running";
  return (
    <li className={`onboarding-task ${task.status}`} data-testid={`task-${task.id}`} data-status={task.status}>
      <span className="onboarding-task-icon">{running ? <span className="spinner" role="status" /> : ICONS[task.status]}</span>
      <span className="onboarding-task-text">
        <span className="onboarding-task-label">{task.label}</span>
        {task.detail && <span className="onboarding-task-detail">{task.detail}</span>}
        {running && task.id === "backend-check" && pip && <PipProgressView pip={pip} />}
        {showReason && task.status === "error" && (task.reason || task.detail) && (
          <pre className="onboarding-reason">{lastLines(task.reason || task.detail || "")}</pre>
        )}
      </span>
      {running && <span className="text-xs text-muted-foreground">{t("onboarding.progress.inProgress")}</span>}
    </li>
  );
}
