// The bot panel: lists the backend's messaging bots as cards, switches them on and
// off, deletes them, and opens the editor or the set-up wizard.
import { useCallback, useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { Bot, Plus, RefreshCw, Trash2, Wand2 } from "lucide-react";
import { IS_WEB, logger, onWsEvent, toastError, toastSuccess } from "../../platform";
import { QrDialogFrame } from "../onboard/QrDialogFrame";
import { PlatformLogo } from "../PlatformLogo";
import "../im.css";
import { deleteBot, fetchBots, fetchProfiles, toggleBot } from "./botApi";
import { BotEditorDialog } from "./BotEditorDialog";
import { BotSetupWizard } from "./BotSetupWizard";
import type { AgentProfile, BotRecord } from "./botTypes";
import { errorMessage } from "./errorMessage";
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
  const [bots, setBots] = useState<BotRecord[]>([]);
  const [profiles, setProfiles] = useState<AgentProfile[]>([]);
  const [loading, setLoading] = useState(false);
  const [editing, setEditing] = useState<Editing>(null);
  const [wizardOpen, setWizardOpen] = useState(false);
  const [deleting, setDeleting] = useState<BotRecord | null>(null);
  const shown = useRef(true);

  const loadBots = useCallback(async (): Promise<boolean> => {
    setLoading(true);
    try {
      const list = await fetchBots(apiBase);
      if (shown.current) setBots(list);
      return true;
    } catch (error) {
      logger.warn("IM", "Failed to fetch bots", { error: errorMessage(error) || String(error) });
      return false;
    } finally {
      if (shown.current) setLoading(false);
    }
  }, [apiBase]);

  useEffect(() => {
    shown.current = true;
    let retry: ReturnType<typeof setTimeout> | undefined;
    const attempt = async (tries: number) => {
      const ok = await loadBots();
      if (!ok && shown.current && tries < RETRY_DELAYS_MS.length) {
        retry = setTimeout(() => void attempt(tries + 1), RETRY_DELAYS_MS[tries]);
      }
    };
    void attempt(0);
    fetchProfiles(apiBase).then(
      (list) => shown.current && setProfiles(list),
      () => undefined,
    );
    const reload = setInterval(() => void loadBots(), RELOAD_MS);
    const stopEvents = IS_WEB
      ? onWsEvent((event) => {
          if (event.event === "im:bot_config_changed") void loadBots();
        })
      : undefined;
    return () => {
      shown.current = false;
      clearTimeout(retry);
      clearInterval(reload);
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
    } catch {
      // the card keeps its state; the next reload shows the truth
    }
  };

  const remove = async (bot: BotRecord) => {
    setDeleting(null);
    try {
      await deleteBot(apiBase, bot.id);
      await loadBots();
      toastSuccess(t("im.botDeleteSuccess"));
    } catch (error) {
      toastError(errorMessage(error) || t("im.botDeleteFailed"));
    }
  };

  const dialogProps = { apiBase, venvDir, apiBaseUrl, profiles };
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
          <button
            type="button"
            className="btn-secondary"
            onClick={() => setEditing({ bot: newBotRecord(botNamer(t, "default", profiles)), creating: true })}
          >
            <Plus size={14} />
            {t("im.createBot")}
          </button>
          <button type="button" className="btn-primary" onClick={() => setWizardOpen(true)}>
            <Wand2 size={14} />
            {t("im.wizardGuide")}
          </button>
        </div>
      </header>

      {bots.length === 0 && !loading ? (
        <div className="im-qr-phase" data-testid="no-bots">
          <Bot size={32} />
          <p className="font-semibold">{t("im.noBots")}</p>
          <p className="im-hint">{t("im.noBotsHint")}</p>
        </div>
      ) : (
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
