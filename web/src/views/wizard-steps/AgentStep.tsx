// The agent step: persona, cognitive core and memory ("soul"), proactive messages
// and the scheduler ("will").
import { useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { Download, Loader2, Upload } from "lucide-react";
import { Dialog } from "../../ui/Dialog";
import { BoolField, Section, SectionToggle, SelectField, TextField, type EnvBinding } from "../../config/EnvFields";
import { ViewSwitch } from "./ViewSwitch";
import { downloadPersonaTemplate, importPersona, reviewMemories } from "./personaActions";
import { CUSTOM_PERSONA, isKnownPersona, PERSONAS } from "../../config/personas";

export interface AgentStepProps extends EnvBinding {
  disabledViews: string[];
  toggleViewDisabled: (view: string) => void;
  serviceRunning: boolean;
  apiBaseUrl?: string;
}

export function AgentStep(props: AgentStepProps) {
  const { t } = useTranslation();
  const { envDraft, setEnvDraft, serviceRunning, apiBaseUrl = "" } = props;
  const binding: EnvBinding = { envDraft, setEnvDraft };
  const [importing, setImporting] = useState(false);
  const [reviewing, setReviewing] = useState(false);
  const [confirmOpen, setConfirmOpen] = useState(false);
  const fileInput = useRef<HTMLInputElement>(null);

  const setKey = (key: string, value: string) => setEnvDraft((draft) => ({ ...draft, [key]: value }));
  const persona = envDraft.PERSONA_NAME || "default";
  const custom = !isKnownPersona(persona);

  const onFile = async (file: File | undefined) => {
    if (!file) return;
    setImporting(true);
    const id = await importPersona(t, apiBaseUrl, file);
    if (id) setKey("PERSONA_NAME", id);
    setImporting(false);
  };

  const review = async () => {
    setConfirmOpen(false);
    setReviewing(true);
    await reviewMemories(apiBaseUrl);
    setReviewing(false);
  };

  return (
    <div className="flex flex-col gap-3" data-testid="agent-step">
      <div className="card flex flex-col gap-3">
        <div>
          <h2 className="text-lg font-semibold">{t("config.soulTitle")}</h2>
          <p className="text-muted-foreground text-sm">{t("config.soulSubtitle")}</p>
        </div>

        <Section title={t("config.agentPersona")} subtitle={t("config.agentPersonaSub")}>
          <div className="flex flex-wrap gap-2" role="group" aria-label={t("config.agentPersona")}>
            {PERSONAS.map((item) => {
              // Another id (or "custom") shows in the input below; no button stands for it.
              const pressed = item.id === persona;
              return (
                <button
                  key={item.id}
                  type="button"
                  className={pressed ? "btn-primary" : "btn-secondary"}
                  aria-pressed={pressed}
                  onClick={() => {
                    if (!pressed) setKey("PERSONA_NAME", item.id);
                  }}
                >
                  {t(item.label)}
                </button>
              );
            })}
          </div>
          {custom && (
            <input
              className="login-input"
              aria-label={t("config.agentCustomId")}
              placeholder={t("config.agentCustomId")}
              value={persona}
              onChange={(event) => setKey("PERSONA_NAME", event.target.value || CUSTOM_PERSONA)}
            />
          )}
          <div className="flex flex-wrap gap-2">
            <input
              ref={fileInput}
              type="file"
              accept=".md"
              hidden
              data-testid="persona-file"
              onChange={(event) => {
                void onFile(event.target.files?.[0]);
                event.target.value = "";
              }}
            />
            <button type="button" className="btn-secondary" disabled={!serviceRunning || importing} onClick={() => fileInput.current?.click()}>
              {importing ? <Loader2 size={14} className="animate-spin" /> : <Upload size={14} />}
              {t("config.personaImport")}
            </button>
            <button type="button" className="btn-secondary" disabled={!serviceRunning} onClick={() => void downloadPersonaTemplate(t, apiBaseUrl)}>
              <Download size={14} />
              {t("config.personaTemplateDownload")}
            </button>
          </div>
        </Section>

        <Section title={t("config.agentCore")} subtitle={t("config.agentCoreSub")}>
          <TextField {...binding} k="AGENT_NAME" label={t("config.agentName")} placeholder="Zelmorvin" />
          <TextField {...binding} k="MAX_ITERATIONS" label={t("config.agentMaxIter")} help={t("config.agentMaxIterHelp")} placeholder="300" />
          <SelectField
            {...binding}
            k="THINKING_MODE"
            label={t("config.agentThinking")}
            options={[
              { value: "auto", label: t("config.agentThinkingAuto") },
              { value: "always", label: t("config.agentThinkingAlways") },
              { value: "never", label: t("config.agentThinkingNever") },
            ]}
          />
        </Section>

        <Section title={t("sidebar.memory")} subtitle={t("config.memorySub")} toggle={<ViewSwitch view="memory" disabledViews={props.disabledViews} onToggle={() => props.toggleViewDisabled("memory")} />}>
          <SelectField
            {...binding}
            k="MEMORY_MODE"
            label={t("config.memoryModeLabel")}
            help={t("config.memoryModeHelp")}
            options={[
              { value: "mode1", label: t("config.memoryModeMode1") },
              { value: "mode2", label: t("config.memoryModeMode2") },
              { value: "auto", label: t("config.memoryModeAuto") },
            ]}
          />
          <button type="button" className="btn-secondary self-start" disabled={reviewing || !serviceRunning} onClick={() => setConfirmOpen(true)}>
            {reviewing && <Loader2 size={14} className="animate-spin" />}
            {reviewing ? t("config.memoryReviewing") : t("config.memoryReviewBtn")}
          </button>
        </Section>
      </div>

      <div className="card flex flex-col gap-3">
        <div>
          <h2 className="text-lg font-semibold">{t("config.willTitle")}</h2>
          <p className="text-muted-foreground text-sm">{t("config.willSubtitle")}</p>
        </div>
        <Section
          title={t("config.agentProactive")}
          subtitle={t("config.agentProactiveSub")}
          toggle={
            <SectionToggle
              on={envDraft.PROACTIVE_ENABLED !== "false"}
              onLabel="ON"
              offLabel="OFF"
              onToggle={() => setKey("PROACTIVE_ENABLED", envDraft.PROACTIVE_ENABLED !== "false" ? "false" : "true")}
            />
          }
        >
          <TextField {...binding} k="PROACTIVE_MAX_DAILY_MESSAGES" label={t("config.agentMaxDaily")} help={t("config.agentMaxDailyHelp")} placeholder="3" />
          <TextField {...binding} k="PROACTIVE_MIN_INTERVAL_MINUTES" label={t("config.agentMinInterval")} help={t("config.agentMinIntervalHelp")} placeholder="120" />
          <TextField {...binding} k="PROACTIVE_IDLE_THRESHOLD_HOURS" label={t("config.agentIdleThreshold")} help={t("config.agentIdleThresholdHelp")} placeholder="24" />
          <TextField {...binding} k="PROACTIVE_QUIET_HOURS_START" label={t("config.agentQuietStart")} help={t("config.agentQuietStartHelp")} placeholder="23" />
          <TextField {...binding} k="PROACTIVE_QUIET_HOURS_END" label={t("config.agentQuietEnd")} placeholder="7" />
          <BoolField {...binding} k="STICKER_ENABLED" label={t("config.agentSticker")} help={t("config.agentStickerHelp")} />
          <TextField {...binding} k="STICKER_DATA_DIR" label={t("config.agentStickerDir")} placeholder="data/sticker" />
        </Section>
        <Section title={t("config.agentScheduler")} subtitle={t("config.agentSchedulerSub")} toggle={<ViewSwitch view="scheduler" disabledViews={props.disabledViews} onToggle={() => props.toggleViewDisabled("scheduler")} />}>
          <TextField {...binding} k="SCHEDULER_TIMEZONE" label={t("config.agentTimezone")} help={t("config.agentTimezoneHelp")} placeholder="Asia/Shanghai" />
        </Section>
      </div>

      {confirmOpen && (
        <Dialog title={t("config.memoryReviewTitle")} onClose={() => setConfirmOpen(false)}>
          <p className="text-sm">{t("config.memoryReviewDesc")}</p>
          <div className="dialog-actions">
            <button type="button" className="btn-secondary" onClick={() => setConfirmOpen(false)}>
              {t("config.memoryReviewCancel")}
            </button>
            <button type="button" className="btn-primary" onClick={() => void review()}>
              {t("config.memoryReviewConfirm")}
            </button>
          </div>
        </Dialog>
      )}
    </div>
  );
}
