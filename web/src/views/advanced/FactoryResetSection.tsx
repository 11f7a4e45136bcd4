// The factory reset: a typed "RESET" confirms it; afterwards the page starts over
// with the onboarding.
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { invokeDecoded } from "../../api/decode";
import { z } from "zod";
import { errorText, toastDismiss, toastError, toastLoading, toastSuccess } from "../../platform";
import type { ViewId } from "../../services/routes";
import { Dialog } from "../../ui/Dialog";
import { Section } from "../../config/EnvFields";

const CONFIRM_WORD = "RESET";
export const RESET_RELOAD_DELAY_MS = 1500;

function clearBrowserStorage() {
  for (const storage of [() => localStorage, () => sessionStorage]) {
    try {
      storage().clear();
    } catch {
      // storage unavailable: nothing to clear
    }
  }
}

export function FactoryResetSection({ busy, setView }: { busy: boolean; setView: (view: ViewId) => void }) {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  const [typed, setTyped] = useState("");

  const reset = async () => {
    setOpen(false);
    const loading = toastLoading(t("adv.factoryResetInProgress"));
    try {
      const summary = await invokeDecoded("factory_reset", {}, z.string());
      toastDismiss(loading);
      toastSuccess(summary);
      clearBrowserStorage();
      setTimeout(() => {
        setView("onboarding");
        window.location.reload();
      }, RESET_RELOAD_DELAY_MS);
    } catch (error) {
      toastDismiss(loading);
      toastError(errorText(error));
    }
  };

  return (
    <Section title={t("adv.factoryResetTitle")} subtitle={t("adv.factoryResetSubtitle")}>
      <p className="text-sm">{t("adv.factoryResetDesc")}</p>
      <button
        type="button"
        className="btn-danger self-start"
        disabled={busy}
        onClick={() => {
          setTyped("");
          setOpen(true);
        }}
      >
        {t("adv.factoryResetBtn")}
      </button>
      {open && (
        <Dialog title={t("adv.factoryResetConfirmTitle")} onClose={() => setOpen(false)}>
          <p>{t("adv.factoryResetConfirmDesc")}</p>
          <ul className="list-disc pl-5 text-sm">
            {[1, 2, 3, 4].map((n) => (
              <li key={n}>{t(`adv.factoryResetItem${n}`)}</li>
            ))}
          </ul>
          <p className="text-sm">{t("adv.factoryResetTypeHint")}</p>
          <input
            className="login-input"
            autoFocus
            aria-label={t("adv.factoryResetTypeHint")}
            placeholder={CONFIRM_WORD}
            value={typed}
            onChange={(event) => setTyped(event.target.value)}
          />
          <div className="dialog-actions">
            <button type="button" className="btn-secondary" onClick={() => setOpen(false)}>
              {t("common.cancel")}
            </button>
            <button type="button" className="btn-danger" disabled={typed !== CONFIRM_WORD} onClick={() => void reset()}>
              {t("adv.factoryResetConfirmBtn")}
            </button>
          </div>
        </Dialog>
      )}
    </Section>
  );
}
