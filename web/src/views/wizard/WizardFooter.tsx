// Under a configuration step: save its .env keys, or save them and restart the backend.
import { useTranslation } from "react-i18next";
import { toastDismiss, toastError, toastLoading, toastSuccess } from "../../platform";
import { actionErrorText } from "../../ui/actionError";
import type { RestartPhase } from "../../config/restartService";
import { EnvReadDropped } from "../../config/useEnvManager";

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

  // a save's failure as the user sees it, also once the page went to another workspace or server
  const toastFailure = (error: unknown) =>
    toastError(error instanceof EnvReadDropped ? t("load.movedOn") : t("load.notDone", { what: t("config.envNotSaved"), detail: actionErrorText(error, t) }));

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
