// The closing page. After a run with errors it shows a warning mark, the failed tasks with the
// end of their failure text, and Retry, which runs them again here, row by row.
import { useTranslation } from "react-i18next";
import type { OnboardingState } from "../../onboarding/onboardingState";
import { TaskRow } from "../../onboarding/TaskRow";

export function DoneStep({ state, onEnter, onRetry }: { state: OnboardingState; onEnter: () => void; onRetry: () => void }) {
  const { t } = useTranslation();
  const { hadErrors, running } = state;
  const shown = state.tasks.filter(
    (task) => task.status === "error" || (running && (task.status === "running" || task.status === "pending")),
  );
  const warn = hadErrors || running;
  // a retry clears the last outcome while it runs: the page says it runs, never that all is set
  const [title, desc] = running
    ? ["onboarding.done.retryingTitle", "onboarding.done.retryingDesc"]
    : hadErrors
      ? ["onboarding.done.incompleteTitle", "onboarding.done.incompleteDesc"]
      : ["onboarding.done.title", "onboarding.done.desc"];
  return (
    <div className="flex flex-col items-center gap-3 text-center">
      <div className={`onboarding-check${warn ? " warn" : ""}`} data-testid="done-mark">
        {warn ? "⚠" : "✔"}
      </div>
      <h1 className="text-xl font-semibold">{t(title)}</h1>
      <p className="text-sm text-muted-foreground">{t(desc)}</p>
      {warn && (
        <div className="card onboarding-warning onboarding-failures" data-testid="done-errors">
          <div className="font-medium">{t("onboarding.done.someErrors")}</div>
          <div className="text-sm">{t("onboarding.done.errorsHint")}</div>
          <ul className="onboarding-tasks">
            {shown.map((task) => (
              <TaskRow key={task.id} task={task} pip={state.pip} showReason />
            ))}
          </ul>
          <div>
            <button type="button" className="btn-secondary" disabled={running} onClick={onRetry}>
              {running && <span className="spinner" />}
              {t("onboarding.done.retry")}
            </button>
          </div>
        </div>
      )}
      <button type="button" className="btn-primary" disabled={running} onClick={onEnter}>
        {t("onboarding.done.enter")}
      </button>
    </div>
  );
}
