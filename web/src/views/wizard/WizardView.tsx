import type { ViewProps } from "../../app/AppServices";
import type { ConfigStep } from "../../app/routes";
import { CONFIG_STEP_KEYS } from "../../app/routes";
import { ViewPlaceholder } from "../ViewPlaceholder";

export interface WizardViewProps extends ViewProps {
  step: ConfigStep;
}

export default function WizardView({ step }: WizardViewProps) {
  return <ViewPlaceholder titleKey={CONFIG_STEP_KEYS[step].title} />;
}
