// The closing page, with the amber note when the setup run had errors.
import { useTranslation } from "react-i18next";

export function DoneStep({ hadErrors, onEnter }: { hadErrors: boolean; onEnter: () => void }) {
  const { t } = useTranslation();
  return (
    <div className="flex flex-col items-center gap-3 text-center">
      <div className="onboarding-check">✔</div>
      <h1 className="text-xl font-semibold">{t("onboarding.done.title")}</h1>
      <p className="text-sm text-muted-foreground">{t("onboarding.done.desc")}</p>
      {hadErrors && (
        <div className="card onboarding-warning" data-testid="done-errors">
          <div className="font-medium">{t("onboarding.done.someErrors")}</div>
          <div className="text-sm">{t("onboarding.done.errorsHint")}</div>
        </div>
      )}
      <button type="button" className="btn-primary" onClick={onEnter}>
        {t("onboarding.done.enter")}
      </button>
    </div>
  );
}
