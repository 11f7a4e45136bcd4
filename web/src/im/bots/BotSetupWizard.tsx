// Creates a bot step by step: platform, agent, mode, id and name, credentials,
// platform options, summary.
import { useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { AlertTriangle, Check } from "lucide-react";
import { toastRequestFailure } from "../../ui/actionError";
import { useSaveOnLeave } from "../../ui/useSaveOnLeave";
import { QrDialogFrame } from "../onboard/QrDialogFrame";
import { PlatformLogo } from "../PlatformLogo";
import { createBot } from "./botApi";
import {
  AgentSelect,
  CredentialFields,
  FeishuOptions,
  IdField,
  ModeToggle,
  NameField,
  QqFooter,
  QqModeToggle,
  QqSandbox,
  QrButtons,
  TelegramBlock,
  type QrKind,
} from "./BotFields";
import { credentialsFilled, MODE_SIBLINGS, WIZARD_PLATFORMS, type AgentProfile } from "./botTypes";
import { agentLabel, botNamer, labelText, typeLabel } from "./labels";
import { QrDialogHost } from "./QrDialogHost";
import { SaveButtons } from "./SaveButtons";
import { newBotRecord, useBotDraft, type BotDraft } from "./useBotDraft";

export const BOT_WIZARD_STEPS = ["platform", "agent", "mode", "idname", "credentials", "extra", "done"] as const;
export type BotWizardStep = (typeof BOT_WIZARD_STEPS)[number];

const STEP_LABELS: Record<BotWizardStep, string> = {
  platform: "im.wizardStepPlatform",
  agent: "im.wizardStepAgent",
  mode: "im.wizardStepMode",
  idname: "im.wizardStepIdName",
  credentials: "im.wizardStepCredentials",
  extra: "im.wizardStepExtra",
  done: "im.wizardStepDone",
};

/** The steps a bot type goes through: mode only for WeCom and OneBot, options only for Feishu and QQ. */
export function wizardSteps(type: string): BotWizardStep[] {
  return BOT_WIZARD_STEPS.filter((step) => {
    if (step === "mode") return type in MODE_SIBLINGS;
    if (step === "extra") return type === "feishu" || type === "qqbot";
    return true;
  });
}

export interface BotSetupWizardProps {
  apiBase: string;
  venvDir: string;
  apiBaseUrl: string;
  profiles: AgentProfile[];
  multiAgentEnabled: boolean;
  /** The bot list's latest read went well: nothing is saved beside a list that failed to read. */
  savable: boolean;
  onClose: () => void;
  onSaved: (restart: boolean) => void;
}

function platformTitle(t: ReturnType<typeof useTranslation>["t"], type: string): string {
  const platform = WIZARD_PLATFORMS.find((item) => item.type === type);
  return platform ? labelText(t, platform.label) : typeLabel(t, type);
}

export function BotSetupWizard({ apiBase, venvDir, apiBaseUrl, profiles, multiAgentEnabled, savable, onClose, onSaved }: BotSetupWizardProps) {
  const { t } = useTranslation();
  const baseDraft = useBotDraft(() => newBotRecord(botNamer(t, "default", profiles)), true);
  const [step, setStep] = useState<BotWizardStep>("platform");
  const [credWarning, setCredWarning] = useState(false);
  const [qr, setQr] = useState<QrKind | null>(null);
  const [saving, setSaving] = useState(false);
  // any credential change hides the "fill in a credential" warning
  const draft: BotDraft = {
    ...baseDraft,
    setCredentials: (changes) => {
      setCredWarning(false);
      baseDraft.setCredentials(changes);
    },
  };
  const bot = draft.bot;
  // what was typed is told when the view goes with the wizard open; a Cancel or a save settles it
  const settled = useRef(false);
  const opened = useRef(JSON.stringify(bot));
  useSaveOnLeave("IM", () => {
    const text = JSON.stringify(bot);
    return settled.current || text === opened.current ? [] : [{ text, notSaved: t("im.botLeftUnsaved", { name: bot.name || bot.id }) }];
  });
  const close = () => {
    settled.current = true;
    onClose();
  };
  const steps = wizardSteps(bot.type);
  const index = steps.indexOf(step);
  const namer = botNamer(t, bot.agent_profile_id, profiles);

  const next = () => {
    if (step === "credentials") {
      if (!credentialsFilled(bot.type, bot.credentials)) {
        setCredWarning(true);
        return;
      }
      setCredWarning(false);
    }
    setStep(steps[index + 1]);
  };

  const save = async (restart: boolean) => {
    if (!savable) return;
    setSaving(true);
    try {
      await createBot(apiBase, { ...bot, enabled: true });
      settled.current = true;
      onSaved(restart);
    } catch (error) {
      toastRequestFailure(t("im.botSaveFailed"), error, t);
    } finally {
      setSaving(false);
    }
  };

  const title = (
    <span className="im-row">
      {t("im.wizardTitle")}
      {index > 0 && (
        <span className="im-badge" data-testid="wizard-platform-chip">
          <PlatformLogo type={bot.type} size={16} />
          {platformTitle(t, bot.type)}
        </span>
      )}
    </span>
  );

  return (
    <>
      <QrDialogFrame title={title} onClose={close} width={600} backdropCloses={qr === null}>
        <div className="im-steps">
          {steps.map((item, i) => (
            <button
              key={item}
              type="button"
              className={`im-step-dot${i < index ? " is-passed" : ""}${i === index ? " is-current" : ""}`}
              aria-current={i === index ? "step" : undefined}
              disabled={i >= index}
              onClick={() => setStep(item)}
            >
              <b>{i < index ? <Check size={12} /> : i + 1}</b>
              {t(STEP_LABELS[item])}
            </button>
          ))}
        </div>
        <div className="im-form" data-testid="wizard-step" data-step={step}>
          {step === "platform" && (
            <>
              <p className="im-hint">{t("im.wizardSelectPlatformHint")}</p>
              <div className="im-platform-grid">
                {WIZARD_PLATFORMS.map((platform) => (
                  <button
                    key={platform.type}
                    type="button"
                    className="im-platform-choice"
                    aria-pressed={bot.type === platform.type}
                    onClick={() => draft.choosePlatform(platform.type, namer)}
                  >
                    <PlatformLogo type={platform.type} />
                    {labelText(t, platform.label)}
                  </button>
                ))}
              </div>
            </>
          )}
          {step === "agent" && (
            <>
              <p className="im-hint">{t("im.wizardAgentHint")}</p>
              <AgentSelect draft={draft} profiles={profiles} readOnly={!multiAgentEnabled} />
              {!multiAgentEnabled && <p className="im-hint">{t("im.needMultiAgent")}</p>}
            </>
          )}
          {step === "mode" && <ModeToggle draft={draft} />}
          {step === "idname" && (
            <>
              <p className="im-hint">{t("im.wizardIdNameHint")}</p>
              <IdField draft={draft} />
              <NameField draft={draft} makeName={(current) => botNamer(t, current.agent_profile_id, profiles)(current.type)} />
            </>
          )}
          {step === "credentials" && (
            <>
              <p className="im-hint">{t("im.wizardCredHint")}</p>
              <QrButtons draft={draft} venvDir={venvDir} apiBaseUrl={apiBaseUrl} onOpen={setQr} />
              <CredentialFields draft={draft} />
              {bot.type === "telegram" && <TelegramBlock draft={draft} />}
              {credWarning && (
                <div className="im-warn-box im-row" role="alert">
                  <AlertTriangle size={14} />
                  {t("im.wizardCredRequired")}
                </div>
              )}
            </>
          )}
          {step === "extra" && bot.type === "feishu" && <FeishuOptions draft={draft} />}
          {step === "extra" && bot.type === "qqbot" && (
            <>
              <QqSandbox draft={draft} />
              <QqModeToggle draft={draft} />
              <QqFooter draft={draft} />
            </>
          )}
          {step === "done" && (
            <div className="im-qr-phase">
              <span className="im-qr-check">
                <Check size={28} />
              </span>
              <p>{t("im.wizardDoneSummary")}</p>
              <dl className="im-summary text-sm" data-testid="wizard-summary">
                <dt>{t("im.botType")}</dt>
                <dd>{platformTitle(t, bot.type)}</dd>
                <dt>{t("im.botAgent")}</dt>
                <dd>{agentLabel(t, bot.agent_profile_id, profiles)}</dd>
                <dt>Bot ID</dt>
                <dd className="im-mono">{bot.id}</dd>
                {bot.name && (
                  <>
                    <dt>{t("im.botName")}</dt>
                    <dd>{bot.name}</dd>
                  </>
                )}
              </dl>
            </div>
          )}
        </div>
        <div className="dialog-actions">
          {index > 0 && step !== "done" && (
            <button type="button" className="btn-secondary" onClick={() => setStep(steps[index - 1])}>
              {t("im.wizardPrev")}
            </button>
          )}
          {step !== "done" ? (
            <>
              <button type="button" className="btn-secondary" onClick={close}>
                {t("common.cancel")}
              </button>
              <button type="button" className="btn-primary" onClick={next}>
                {t("im.wizardNext")}
              </button>
            </>
          ) : (
            <SaveButtons saving={saving} disabled={!bot.id.trim() || !savable} onSave={save} />
          )}
        </div>
      </QrDialogFrame>
      <QrDialogHost kind={qr} draft={draft} venvDir={venvDir} apiBaseUrl={apiBaseUrl} apiBase={apiBase} onClose={() => setQr(null)} />
    </>
  );
}
