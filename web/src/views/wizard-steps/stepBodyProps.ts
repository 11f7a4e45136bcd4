import type { ViewProps } from "../../app/AppServices";
import type { EnvManager } from "../../config/useEnvManager";

/** What the configuration view hands a step body (a subset of the wizard's step props). */
export type StepBodyProps = ViewProps & Pick<EnvManager, "envDraft" | "setEnvDraft"> & { restartService: () => Promise<void> };
