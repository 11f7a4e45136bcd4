// Under a configuration step: save its .env keys, or save them and restart the backend.
import { useTranslation } from "react-i18next";
import { errorText, toastDismiss, toastError, toastLoading, toastSuccess } from "../../platform";
import type { RestartPhase } from "../../config/restartService";
import { EnvReadDropped } from "../../config/useEnvManager";

/** A save's failure as the user sees it; one dropped by a switch of workspace or server says nothing (the view moves there). */
function toastFailure(error: unknown): void {
  if (!(error instanceof EnvReadDropped)) toastError(errorText(error));
}

export interface WizardFooterProps {
  keys: readonly string[];
  savedKey: string;
  /** The workspace (or the remote backend) whose configuration the draft holds; null until it was read. */
  draftOwner: string | null;
  saveEnvKeys: (keys: readonly string[]) => Promise<void>;
  restartService: () => Promise<void>;
  phase: RestartPhase | null;
  setPhase: (phase: RestartPhase | null) => void;
}

export function WizardFooter(props: WizardFooterProps) {
  const { t } = useTranslation();
  const { keys, savedKey, draftOwner, saveEnvKeys, restartService, phase, setPhase } = props;

  const save = async () => {
    if (!draftOwner) {
      toastError(t("common.error"));
      return;
    }
    const toastId = toastLoading(t("common.loading"));
    try {
      await saveEnvKeys(keys);
      toastSuccess(t(savedKey));
    } catch (error) {
      toastFailure(error);
    } finally {
      toastDismiss(toastId);
    }
  };

  const applyAndRestart = async () => {
    if (!draftOwner) return;
    setPhase("saving");
    try {
      await saveEnvKeys(keys);
    } catch (error) {
      setPhase(null);
      toastFailure(error);
      return;
    }
    await restartService();
  };

  return (
    <div className="flex justify-end gap-2 pt-3" data-testid="wizard-footer">
      <button type="button" className="btn-secondary" disabled={!draftOwner} onClick={() => void save()}>
        {t("config.saveEnv")}
      </button>
      <button
        type="button"
        className="btn-primary"
        title={t("config.applyRestartHint")}
        disabled={!draftOwner || phase !== null}
        onClick={() => void applyAndRestart()}
      >
        {t("config.applyRestart")}
      </button>
    </div>
  );
}
