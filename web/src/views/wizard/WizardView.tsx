// The configuration view: one step's body, the footer that saves the step's .env
// keys (and restarts the backend), and the restart overlay.
import { Suspense, useEffect } from "react";
import { useTranslation } from "react-i18next";
import type { ViewProps } from "../../services/AppServices";
import type { ConfigStep } from "../../services/routes";
import { CONFIG_STEP_KEYS } from "../../services/routes";
import type { ServiceStatus } from "../../api/types";
import { envEditorRead, useEnvManager, type EnvManager } from "../../config/useEnvManager";
import { canSave, ReadEditor } from "../../ui/ReadEditor";
import { useRestartService, type RestartControl } from "../../config/useRestartService";
import { ViewPlaceholder } from "../../ui/ViewPlaceholder";
import { RestartOverlay } from "./RestartOverlay";
import { STEP_BODIES } from "./stepBodies";
import { hasFooter, STEP_ENV_KEYS, STEP_SAVED_KEY } from "../../services/stepEnvKeys";
import { WizardFooter } from "./WizardFooter";
import { placeScoped } from "../../services/placeScoped";

const REMOTE_DRAFT = "__remote__";

export interface WizardViewProps extends ViewProps {
  step: ConfigStep;
  /** The App's environment draft; without it the view keeps its own. */
  env?: EnvManager;
  /** The App's restart with its overlay; without it the view runs and shows its own. */
  restart?: RestartControl;
  setServiceStatus?: (update: (previous: ServiceStatus | null) => ServiceStatus) => void;
  checkEndpointHealth?: (base: string) => Promise<void>;
}

function WizardView(props: WizardViewProps) {
  const { t } = useTranslation();
  const { step, currentWorkspaceId } = props;
  const ownEnv = useEnvManager(props);
  const env = props.env ?? ownEnv;
  const ownRestart = useRestartService(props);
  const restart = props.restart ?? ownRestart;

  // The browser build and the mobile shell have no local workspace: the remote
  // backend's configuration is the one edited and saved.
  const draftOwner = currentWorkspaceId ?? (props.dataMode === "remote" ? REMOTE_DRAFT : null);
  const { ensureEnvLoaded } = env;
  useEffect(() => {
    if (draftOwner) void ensureEnvLoaded(draftOwner).catch(() => undefined);
  }, [draftOwner, ensureEnvLoaded]);

  if (!props.platformInfo) {
    return <div className="card">{t("common.loading")}</div>;
  }

  const shownStep: ConfigStep = step in CONFIG_STEP_KEYS ? step : "llm";
  const Body = STEP_BODIES[shownStep];
  // a step that saves .env keys edits them only once they were read
  const envRead = envEditorRead(env, draftOwner);
  const envSavable = canSave(envRead);
  const savesEnv = hasFooter(shownStep);
  const editor = (
    <>
      <Suspense fallback={<div className="card">{t("common.loading")}</div>}>
        {Body ? (
          <Body {...props} {...env} restartService={restart.restartService} envSavable={envSavable} />
        ) : (
          <ViewPlaceholder titleKey={CONFIG_STEP_KEYS[shownStep].title} />
        )}
      </Suspense>
      {savesEnv && (
        <WizardFooter
          keys={STEP_ENV_KEYS[shownStep]}
          savedKey={STEP_SAVED_KEY[shownStep]}
          draftOwner={envSavable ? draftOwner : null}
          saveEnvKeys={env.saveEnvKeys}
          restartService={restart.restartService}
          phase={restart.phase}
          setPhase={restart.setPhase}
        />
      )}
    </>
  );
  return (
    <div className="flex flex-col gap-3" data-testid="wizard" data-step={shownStep}>
      {savesEnv && draftOwner ? <ReadEditor read={envRead}>{() => editor}</ReadEditor> : editor}
      {!props.restart && <RestartOverlay phase={ownRestart.phase} />}
    </div>
  );
}

export default placeScoped(WizardView);
