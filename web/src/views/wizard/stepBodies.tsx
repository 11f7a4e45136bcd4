// The body of each configuration step. A step without a body here shows its title
// only; a step's screen is plugged in by adding its lazily loaded module.
import { lazy, type ComponentType } from "react";
import type { ConfigStep } from "../../services/routes";
import type { WizardStepProps } from "../../services/stepBodyProps";

export const STEP_BODIES: Partial<Record<ConfigStep, ComponentType<WizardStepProps>>> = {
  llm: lazy(() => import("../endpoints/LlmStepBody")),
  im: lazy(() => import("../wizard-steps/ChannelStepBody")),
  tools: lazy(() => import("../wizard-steps/ToolsStepBody")),
  agent: lazy(() => import("../wizard-steps/AgentStepBody")),
  advanced: lazy(() => import("../advanced/AdvancedStepBody")),
};
