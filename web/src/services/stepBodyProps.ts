import type { ViewProps } from "./AppServices";
import type { EnvManager } from "../config/useEnvManager";

/** What every step body receives: the view inputs, the environment draft and the restart. */
export interface WizardStepProps extends ViewProps, EnvManager {
  restartService: () => Promise<void>;
  /** The draft holds the .env of the step's owner as read: only then are its values written. */
  envSavable: boolean;
}

/** What the configuration view hands a step body (a subset of the wizard's step props). */
export type StepBodyProps = ViewProps & Pick<EnvManager, "envDraft" | "setEnvDraft"> & { restartService: () => Promise<void> };

const noViewToggle = async () => false;

/** The view switches of a body, tolerating a caller that hands no views list. */
export function viewSwitches(props: Partial<Pick<ViewProps, "disabledViews" | "toggleViewDisabled">>) {
  return { disabledViews: props.disabledViews ?? [], toggleViewDisabled: props.toggleViewDisabled ?? noViewToggle };
}
