// The setup run as it goes: one row per task and the log panel below.
import { useEffect, useRef } from "react";
import { useTranslation } from "react-i18next";
import type { OnboardingState } from "../../onboarding/onboardingState";
import { TaskRow } from "../../onboarding/TaskRow";

function lineTone(line: string): string {
  if (line.includes("⚠") || line.includes("失败")) return "warn";
  if (line.includes("✓")) return "ok";
  if (line.includes("---")) return "dim";
  return "plain";
}

export function ProgressPage({ state }: { state: OnboardingState }) {
  const { t } = useTranslation();
  const panel = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (panel.current) panel.current.scrollTop = panel.current.scrollHeight;
  }, [state.displayLines, state.running]);
  return (
    <div className="flex flex-col gap-3" data-testid="progress-page">
      <div>
        <h1 className="text-xl font-semibold">{t("onboarding.progress.title")}</h1>
        <p className="text-sm text-muted-foreground">{t("onboarding.progress.patience")}</p>
      </div>
      <ul className="card onboarding-tasks">
        {state.tasks.map((task) => (
          <TaskRow key={task.id} task={task} pip={state.pip} />
        ))}
      </ul>
      <div className="onboarding-log" ref={panel} data-testid="progress-log">
        {state.displayLines.length === 0 ? (
          <div className="dim">{t("onboarding.progress.waitingStart")}</div>
        ) : (
          state.displayLines.map((line, index) => (
            <div key={index} className={lineTone(line)}>
              {line}
            </div>
          ))
        )}
        {state.running && (
          <div className="plain">
            <span className="spinner" /> {t("onboarding.progress.working")}
          </div>
        )}
      </div>
    </div>
  );
}
