// "Save only" and "Apply & Restart": disabled while saving or without an id, "..." while saving.
import { useTranslation } from "react-i18next";

export function SaveButtons({ saving, disabled, onSave }: { saving: boolean; disabled: boolean; onSave: (restart: boolean) => void }) {
  const { t } = useTranslation();
  return (
    <>
      <button type="button" className="btn-secondary" disabled={saving || disabled} onClick={() => onSave(false)}>
        {saving ? "..." : t("im.botSaveOnly")}
      </button>
      <button type="button" className="btn-primary" title={t("im.botApplyRestartHint")} disabled={saving || disabled} onClick={() => onSave(true)}>
        {saving ? "..." : t("im.botApplyRestart")}
      </button>
    </>
  );
}
