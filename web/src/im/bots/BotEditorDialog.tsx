// Creates a bot or edits one in a single form.
import { useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { toastRequestFailure } from "../../ui/actionError";
import { useSaveOnLeave } from "../../ui/useSaveOnLeave";
import { QrDialogFrame } from "../onboard/QrDialogFrame";
import { createBot, updateBot } from "./botApi";
import {
  AgentSelect,
  CredentialFields,
  IdField,
  ModeToggle,
  NameField,
  QqModeToggle,
  QrButtons,
  TypeOptions,
  TypeSelect,
  type QrKind,
} from "./BotFields";
import type { AgentProfile, BotRecord } from "./botTypes";
import { botNamer } from "./labels";
import { QrDialogHost } from "./QrDialogHost";
import { SaveButtons } from "./SaveButtons";
import { useBotDraft } from "./useBotDraft";

export interface BotEditorDialogProps {
  initial: BotRecord;
  creating: boolean;
  apiBase: string;
  venvDir: string;
  apiBaseUrl: string;
  profiles: AgentProfile[];
  /** The bot list's latest read went well: nothing is saved beside a list that failed to read. */
  savable: boolean;
  onClose: () => void;
  onSaved: (restart: boolean) => void;
}

export function BotEditorDialog({ initial, creating, apiBase, venvDir, apiBaseUrl, profiles, savable, onClose, onSaved }: BotEditorDialogProps) {
  const { t } = useTranslation();
  const draft = useBotDraft(() => ({ ...initial, credentials: { ...initial.credentials } }), creating);
  const [qr, setQr] = useState<QrKind | null>(null);
  const [saving, setSaving] = useState(false);
  // what was typed is told when the view goes with the dialog open; a Cancel or a save settles it
  const settled = useRef(false);
  const opened = useRef(JSON.stringify(draft.bot));
  useSaveOnLeave("IM", () => {
    const text = JSON.stringify(draft.bot);
    return settled.current || text === opened.current ? [] : [{ text, notSaved: t("im.botLeftUnsaved", { name: draft.bot.name || draft.bot.id }) }];
  });
  const close = () => {
    settled.current = true;
    onClose();
  };

  const save = async (restart: boolean) => {
    if (!savable) return;
    setSaving(true);
    try {
      if (creating) await createBot(apiBase, draft.bot);
      else await updateBot(apiBase, draft.bot);
      settled.current = true;
      onSaved(restart);
    } catch (error) {
      toastRequestFailure(t("im.botSaveFailed"), error, t);
    } finally {
      setSaving(false);
    }
  };

  return (
    <>
      <QrDialogFrame title={t(creating ? "im.createBot" : "im.editBot")} onClose={close} width={560} backdropCloses={qr === null}>
        <div className="im-form">
          <IdField draft={draft} />
          <AgentSelect draft={draft} profiles={profiles} />
          <TypeSelect draft={draft} />
          <ModeToggle draft={draft} />
          {draft.bot.type === "qqbot" && <QqModeToggle draft={draft} />}
          <NameField draft={draft} makeName={(bot) => botNamer(t, bot.agent_profile_id, profiles)(bot.type)} />
          <QrButtons draft={draft} venvDir={venvDir} apiBaseUrl={apiBaseUrl} onOpen={setQr} />
          <CredentialFields draft={draft} />
          <TypeOptions draft={draft} />
          <div className="dialog-actions">
            <button type="button" className="btn-secondary" onClick={close}>
              {t("common.cancel")}
            </button>
            <SaveButtons saving={saving} disabled={!draft.bot.id.trim() || !savable} onSave={save} />
          </div>
        </div>
      </QrDialogFrame>
      <QrDialogHost kind={qr} draft={draft} venvDir={venvDir} apiBaseUrl={apiBaseUrl} apiBase={apiBase} onClose={() => setQr(null)} />
    </>
  );
}
