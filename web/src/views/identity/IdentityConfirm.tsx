// The risk confirmation shown when the backend warns about a change.
import { useTranslation } from "react-i18next";

interface IdentityConfirmProps {
  body: string;
  warnings: string[];
  onCancel: () => void;
  onConfirm: () => void;
}

export function IdentityConfirm({ body, warnings, onCancel, onConfirm }: IdentityConfirmProps) {
  const { t } = useTranslation();
  return (
    <>
      <div className="dialog-overlay" data-testid="identity-confirm-backdrop" onClick={onCancel} />
      <div className="dialog-panel dialog-body" role="dialog" aria-modal="true" aria-label={t("identity.confirmTitle")}>
        <h2 className="dialog-title">{t("identity.confirmTitle")}</h2>
        <p className="text-sm whitespace-pre-wrap">{body}</p>
        <ul className="mt-2 list-disc pl-5 text-sm" style={{ color: "var(--warn)" }}>
          {warnings.map((warning, index) => (
            <li key={index}>{warning}</li>
          ))}
        </ul>
        <div className="dialog-actions">
          <button type="button" className="btn-secondary" autoFocus onClick={onCancel}>
            {t("identity.confirmCancel")}
          </button>
          <button type="button" className="btn-danger" onClick={onConfirm}>
            {t("identity.confirmSave")}
          </button>
        </div>
      </div>
    </>
  );
}
