// The risk agreement: the text, and the confirmation that must be typed exactly.
import { useTranslation } from "react-i18next";
import { agreementAccepted } from "../../onboarding/flowSteps";
import { onboardingStore, setStep, type OnboardingState } from "../../onboarding/onboardingState";
import { NavButtons } from "./NavButtons";

export function AgreementStep({ state, onBack }: { state: OnboardingState; onBack: () => void }) {
  const { t } = useTranslation();
  const proceed = () => {
    if (agreementAccepted(state.agreementText, t("onboarding.agreement.confirmText"))) {
      onboardingStore.set({ agreementMismatch: false });
      setStep("ob-llm");
    } else {
      onboardingStore.set({ agreementMismatch: true });
    }
  };
  return (
    <div className="flex flex-col gap-3">
      <div>
        <h1 className="text-xl font-semibold">{t("onboarding.agreement.title")}</h1>
        <p className="text-sm text-muted-foreground">{t("onboarding.agreement.subtitle")}</p>
      </div>
      <div className="card onboarding-agreement" data-testid="agreement-text">
        {t("onboarding.agreement.content")}
      </div>
      <label className="flex flex-col gap-1 text-sm">
        <span>{t("onboarding.agreement.confirmLabel")}</span>
        <input
          className="login-input"
          aria-invalid={state.agreementMismatch}
          placeholder={t("onboarding.agreement.confirmPlaceholder")}
          value={state.agreementText}
          onChange={(event) => onboardingStore.set({ agreementText: event.target.value, agreementMismatch: false })}
          onKeyDown={(event) => {
            if (event.key === "Enter") proceed();
          }}
        />
      </label>
      {state.agreementMismatch && (
        <p className="text-sm text-destructive" role="alert">
          {t("onboarding.agreement.errorMismatch")}
        </p>
      )}
      <NavButtons onBack={onBack} forward={t("onboarding.agreement.proceed")} primary onForward={proceed} />
    </div>
  );
}
