// Gives a chat a display alias, or takes it away.
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { Dialog } from "../../ui/Dialog";
import { useUnsavedForm } from "../../ui/useUnsavedForm";
import { renameBaseName, type ImSession } from "./imModel";

export function RenameDialog(props: { session: ImSession; onSave: (text: string) => void; onClose: () => void }) {
  const { t } = useTranslation();
  const [text, setText] = useState(props.session.alias ?? "");
  // an alias typed and not confirmed is told when the view goes with the dialog open
  const form = useUnsavedForm("IM", () => (text !== (props.session.alias ?? "") ? t("im.aliasLeftUnsaved", { name: text || renameBaseName(props.session) }) : null));
  const close = () => {
    form.done();
    props.onClose();
  };
  const save = (value: string) => {
    props.onSave(value);
    close();
  };
  return (
    <Dialog title={t("im.renameChat")} onClose={close}>
      <p className="text-sm text-muted-foreground">{renameBaseName(props.session)}</p>
      <input
        className="im-input"
        autoFocus
        aria-label={t("im.aliasPlaceholder")}
        placeholder={t("im.aliasPlaceholder")}
        value={text}
        onChange={(event) => setText(event.target.value)}
        onKeyDown={(event) => {
          if (event.key === "Enter") save(text);
        }}
      />
      <div className="dialog-actions">
        {props.session.alias && (
          <button type="button" className="btn-secondary" onClick={() => save("")}>
            {t("im.clearAlias")}
          </button>
        )}
        <button type="button" className="btn-secondary" onClick={close}>
          {t("common.cancel")}
        </button>
        <button type="button" className="btn-primary" onClick={() => save(text)}>
          {t("common.confirm")}
        </button>
      </div>
    </Dialog>
  );
}
