// Five dots for the steps up to the system options; the current one is larger.
import { DOT_STEPS, dotIndex, type FlowStep } from "../../onboarding/flowSteps";

export function StepDots({ step }: { step: FlowStep }) {
  const current = dotIndex(step);
  return (
    <div className="onboarding-dots" data-testid="step-dots" data-current={current}>
      {DOT_STEPS.map((id, index) => (
        <span
          key={id}
          className={`onboarding-dot ${index === current ? "current" : index < current ? "past" : "later"}`}
        />
      ))}
    </div>
  );
}
