// The bot panel: lists the backend's messaging bots as cards, switches them on and
// off, deletes them, and opens the editor or the set-up wizard.
import { useCallback, useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { Bot, Plus, RefreshCw, Trash2, Wand2 } from "lucide-react";
import { errorText, IS_WEB, logger, onWsEvent, toastSuccess } from "../../platform";
import { toastRequestFailure } from "../../ui/actionError";
import { canSave } from "../../ui/ReadEditor";
import { ReadState } from "../../ui/ReadState";
import { usePolling, useRead } from "../../ui/useRead";
import { QrDialogFrame } from "../onboard/QrDialogFrame";
import { PlatformLogo } from "../PlatformLogo";
import "../im.css";
import { deleteBot, fetchBots, fetchProfiles, toggleBot } from "./botApi";
import { BotEditorDialog } from "./BotEditorDialog";
import { BotSetupWizard } from "./BotSetupWizard";
import type { AgentProfile, BotRecord } from "./botTypes";
import { botNamer, typeLabel } from "./labels";
import { newBotRecord } from "./useBotDraft";

export interface BotManagerProps {
  apiBase: string;
  multiAgentEnabled: boolean;
  onRequestRestart: () => void | Promise<void>;
  venvDir: string;
  apiBaseUrl: string;
}

const RETRY_DELAYS_MS = [2000, 4000, 6000];
const RELOAD_MS = IS_WEB ? 60_000 : 30_000;

type Editing = { bot: BotRecord; creating: boolean } | null;

export function BotManager({ apiBase, multiAgentEnabled, onRequestRestart, venvDir, apiBaseUrl }: BotManagerProps) {
  const { t } = useTranslation();
  const botRead = useRead(
    useCallback(
      async (signal: AbortSignal) => {
        try {
          return await fetchBots(apiBase, signal);
        } catch (error) {
          if (!signal.aborted) logger.warn("IM", "Failed to fetch bots", { error: errorText(error) });
          throw error;
        }
      },
      [apiBase],
    ),
    "IM",
  );
  const bots = botRead.data ?? [];
  const loading = botRead.loading;
  const [profiles, setProfiles] = useState<AgentProfile[]>([]);
  const [editing, setEditing] = useState<Editing>(null);
  const [wizardOpen, setWizardOpen] = useState(false);
  const [deleting, setDeleting] = useState<BotRecord | null>(null);
  const shown = useRef(true);
  const { reload } = botRead;
  const loadBots = useCallback(() => reload({ quiet: true }), [reload]);
  usePolling(botRead, RELOAD_MS);

  // a first list that failed is asked for again after 2, 4 and 6 s
  const retries = useRef(0);
  const firstFailed = botRead.failed && botRead.data === undefined;
  useEffect(() => {
    if (!firstFailed || retries.current >= RETRY_DELAYS_MS.length) return;
    const timer = setTimeout(() => void loadBots(), RETRY_DELAYS_MS[retries.current++]);
    return () => clearTimeout(timer);
  }, [firstFailed, botRead.error, loadBots]);

  useEffect(() => {
    shown.current = true;
    retries.current = 0;
    fetchProfiles(apiBase).then(
      (list) => shown.current && setProfiles(list),
      () => undefined,
    );
    const stopEvents = IS_WEB
      ? onWsEvent((event) => {
          if (event.event === "im:bot_config_changed") void loadBots();
        })
      : undefined;
    return () => {
      shown.current = false;
      stopEvents?.();
    };
  }, [apiBase, loadBots]);

  const profileOf = (bot: BotRecord) => profiles.find((profile) => profile.id === bot.agent_profile_id);

  const afterSave = (toastKey: string) => (restart: boolean) => {
    setEditing(null);
    setWizardOpen(false);
    void loadBots();
    toastSuccess(t(toastKey));
    if (restart) void onRequestRestart();
  };

  const toggle = async (bot: BotRecord) => {
    try {
      await toggleBot(apiBase, bot.id, !bot.enabled);
      await loadBots();
      toastSuccess(t("im.botToggleSuccess"));
    } catch (error) {
      // the card keeps the state the backend holds
      toastRequestFailure(t("im.botToggleFailed"), error, t);
    }
  };

  const remove = async (bot: BotRecord) => {
    setDeleting(null);
    try {
      await deleteBot(apiBase, bot.id);
      await loadBots();
      toastSuccess(t("im.botDeleteSuccess"));
    } catch (error) {
      toastRequestFailure(t("im.botDeleteFailed"), error, t);
    }
  };

  const dialogProps = { apiBase, venvDir, apiBaseUrl, profiles, savable: canSave(botRead) };
  return (
    <section className="im-form" data-testid="bot-manager">
      <header className="im-row" style={{ justifyContent: "space-between" }}>
        <div>
          <h3 className="text-base font-semibold">{t("im.botsTitle")}</h3>
          <p className="im-hint">{t("im.botsDesc")}</p>
        </div>
        <div className="im-row">
          <button type="button" className="btn-secondary" aria-label="refresh" onClick={() => void loadBots()}>
            <RefreshCw size={14} className={loading ? "animate-spin" : undefined} />
          </button>
          {/* bots are added only beside a list that was read */}
          <button
            type="button"
            className="btn-secondary"
            disabled={!canSave(botRead)}
            onClick={() => setEditing({ bot: newBotRecord(botNamer(t, "default", profiles)), creating: true })}
          >
            <Plus size={14} />
            {t("im.createBot")}
          </button>
          <button type="button" className="btn-primary" disabled={!canSave(botRead)} onClick={() => setWizardOpen(true)}>
            <Wand2 size={14} />
            {t("im.wizardGuide")}
          </button>
        </div>
      </header>

      <ReadState
        read={botRead}
        empty={
          <div className="im-qr-phase" data-testid="no-bots">
            <Bot size={32} />
            <p className="font-semibold">{t("im.noBots")}</p>
            <p className="im-hint">{t("im.noBotsHint")}</p>
          </div>
        }
      >
        {() => (
          <div className="im-bot-grid">
            {bots.map((bot) => {
              const profile = profileOf(bot);
              return (
                <article key={bot.id} className={`im-bot-card${bot.enabled ? "" : " is-disabled"}`} data-testid={`bot-${bot.id}`}>
                  <div className="im-row">
                    <span className="im-badge">
                      <PlatformLogo type={bot.type} size={16} />
                      {typeLabel(t, bot.type)}
                    </span>
                    <span className={`im-badge${bot.enabled ? " is-on" : ""}`}>{t(bot.enabled ? "im.botEnabled" : "im.botDisabled")}</span>
                  </div>
                  <div className="im-row">
                    <span aria-hidden="true">{profile?.icon || "🤖"}</span>
                    <span className="font-semibold">{bot.name || bot.id}</span>
                    <span className="im-mono">{bot.id}</span>
                  </div>
                  <p className="im-hint">{`${t("im.botAgent")}: ${profile?.name || bot.agent_profile_id}`}</p>
                  <div className="im-row">
                    <button type="button" className="btn-secondary" onClick={() => void toggle(bot)}>
                      {t(bot.enabled ? "scheduler.disable" : "scheduler.enable")}
                    </button>
                    <button
                      type="button"
                      className="btn-secondary"
                      onClick={() => setEditing({ bot: { ...bot, credentials: { ...bot.credentials } }, creating: false })}
                    >
                      {t("agentManager.edit")}
                    </button>
                    <button type="button" className="btn-secondary" aria-label={t("common.delete")} onClick={() => setDeleting(bot)}>
                      <Trash2 size={14} />
                    </button>
                  </div>
                </article>
              );
            })}
          </div>
        )}
      </ReadState>

      {editing && (
        <BotEditorDialog
          {...dialogProps}
          initial={editing.bot}
          creating={editing.creating}
          onClose={() => setEditing(null)}
          onSaved={afterSave("im.botSaveSuccess")}
        />
      )}
      {wizardOpen && (
        <BotSetupWizard
          {...dialogProps}
          multiAgentEnabled={multiAgentEnabled}
          onClose={() => setWizardOpen(false)}
          onSaved={afterSave("im.wizardSaved")}
        />
      )}
      {deleting && (
        <QrDialogFrame title={t("common.confirmTitle")} onClose={() => setDeleting(null)}>
          <p className="text-sm">{t("im.botConfirmDelete")}</p>
          <div className="dialog-actions">
            <button type="button" className="btn-secondary" onClick={() => setDeleting(null)}>
              {t("common.cancel")}
            </button>
            <button type="button" className="btn-danger" onClick={() => void remove(deleting)}>
              {t("common.delete")}
            </button>
          </div>
        </QrDialogFrame>
      )}
    </section>
  );
}
