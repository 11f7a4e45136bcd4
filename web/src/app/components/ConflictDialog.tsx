// Shown when a start finds another service already answering on the local port.
import { useTranslation } from "react-i18next";
import type { Conflict } from "../useSupervision";
import { Dialog } from "../../ui/Dialog";

export interface ConflictDialogProps {
  conflict: Conflict;
  onCancel: () => void;
  onStopAndRestart: () => void;
  onConnectExisting: () => void;
}

export function ConflictDialog({ conflict, onCancel, onStopAndRestart, onConnectExisting }: ConflictDialogProps) {
  const { t } = useTranslation();
  return (
    <Dialog title={`⚠️ ${t("conflict.title")}`} onClose={onCancel}>
      <p className="text-sm">{t("conflict.message")}</p>
      <p className="text-muted-foreground text-sm">{t("conflict.detail", { ...conflict })}</p>
      <div className="dialog-actions">
        <button type="button" className="btn-secondary" onClick={onCancel}>
          {t("conflict.cancel")}
        </button>
        <button type="button" className="btn-danger" onClick={onStopAndRestart}>
          {t("conflict.stopAndRestart")}
        </button>
        <button type="button" className="btn-primary" onClick={onConnectExisting}>
          {t("conflict.connectExisting")}
        </button>
      </div>
    </Dialog>
  );
}
