// The page's one confirmation dialog, opened with askConfirm(message, onConfirm).
import { useCallback, useState } from "react";
import { useTranslation } from "react-i18next";
import { Dialog } from "./Dialog";

interface Pending {
  message: string;
  onConfirm: () => void;
}

export function useConfirmDialog() {
  const [pending, setPending] = useState<Pending | null>(null);
  const askConfirm = useCallback((message: string, onConfirm: () => void) => setPending({ message, onConfirm }), []);
  const close = useCallback(() => setPending(null), []);
  return { pending, askConfirm, close };
}

export function ConfirmDialog({ pending, onClose }: { pending: Pending | null; onClose: () => void }) {
  const { t } = useTranslation();
  if (!pending) return null;
  return (
    <Dialog title={t("common.confirmTitle")} onClose={onClose}>
      <p className="whitespace-pre-wrap text-sm">{pending.message}</p>
      <div className="dialog-actions">
        <button type="button" className="btn-secondary" onClick={onClose}>
          {t("common.cancel")}
        </button>
        <button
          type="button"
          className="btn-danger"
          onClick={() => {
            pending.onConfirm();
            onClose();
          }}
        >
          {t("common.confirm")}
        </button>
      </div>
    </Dialog>
  );
}
