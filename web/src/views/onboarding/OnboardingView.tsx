import type { ViewProps } from "../../app/AppServices";
import { ViewPlaceholder } from "../ViewPlaceholder";

export interface OnboardingViewProps extends ViewProps {
  /** Grows each time Ctrl+Shift+O asks for the flow from its first step. */
  restartCount: number;
  /** Ends the flow: the App opens the status view. */
  finishOnboarding: () => void;
}

export default function OnboardingView({ finishOnboarding }: OnboardingViewProps) {
  return (
    <div className="onboarding-page">
      <ViewPlaceholder titleKey="shell.onboarding" />
      <button type="button" className="btn-primary" onClick={finishOnboarding}>
        {"→"}
      </button>
    </div>
  );
}
