// The tools step: MCP, skills, desktop automation, parallel tool calls and the
// hallucination guard; the command-line card in the desktop shell.
import { useState, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { IS_DESKTOP, toastSuccess } from "../../platform";
import { postEnvEntries } from "../../api/backendWrite";
import { BoolField, Section, SectionToggle, SelectField, TextField, type EnvBinding } from "../../config/EnvFields";
import { ViewSwitch } from "./ViewSwitch";
import { defaultSelection, useSkillsList, type SkillsSource } from "../../api/skillsList";
import { withEnvKey } from "../../api/envText";
import type { PairedSetting } from "../../ui/settingWrite";
import type { EnvManager } from "../../config/useEnvManager";

export interface ToolsStepProps extends EnvBinding, Omit<SkillsSource, "shown"> {
  /** The wizard shows this step. */
  visible: boolean;
  /** The draft holds the .env as read: only then is `MCP_ENABLED` written over. */
  envSavable: boolean;
  /** The draft follows `MCP_ENABLED` as the switch wrote it. */
  setEnvWritten: EnvManager["setEnvWritten"];
  disabledViews: string[];
  /** Hides a view, or shows it again; with `alongside`, that setting changes with it as one change. */
  toggleViewDisabled: (view: string, alongside?: PairedSetting) => Promise<boolean>;
  /** The command-line panel, shown in the desktop shell. */
  cliPanel?: ReactNode;
}

export function ToolsStep(props: ToolsStepProps) {
  const { t } = useTranslation();
  const binding: EnvBinding = { envDraft: props.envDraft, setEnvDraft: props.setEnvDraft };
  const { skills } = useSkillsList({ ...props, shown: props.visible });
  const [touched, setTouched] = useState<Record<string, boolean> | null>(null);
  const selection = touched ?? (skills ? defaultSelection(skills) : {});
  const enabledCount = skills ? skills.filter((skill) => selection[skill.skill_id]).length : 0;

  // The MCP switch hides the view and sets MCP_ENABLED as one change: both or neither.
  const mcpOn = !props.disabledViews.includes("mcp");
  const toggleMcp = () => {
    const disabling = mcpOn;
    const value = disabling ? "false" : "true";
    const previous = props.envDraft.MCP_ENABLED;
    const { setEnvWritten, envSavable, httpApiBase } = props;
    const mcpEnabled: PairedSetting = {
      read: async () => envSavable,
      show: (which) => setEnvWritten((draft) => withEnvKey(draft, "MCP_ENABLED", which === "next" ? value : previous)),
      write: () => postEnvEntries(httpApiBase, { MCP_ENABLED: value }),
    };
    const backend = props.shouldUseHttpApi;
    void props.toggleViewDisabled("mcp", mcpEnabled).then((done) => {
      if (done && backend) toastSuccess(t(disabling ? "config.mcpDisabledNeedRestart" : "config.mcpEnabledNeedRestart"));
    });
  };

  const setAll = (on: boolean) => {
    setTouched(Object.fromEntries((skills ?? []).map((skill) => [skill.skill_id, on])));
  };

  const desktopOn = props.envDraft.DESKTOP_ENABLED !== "false";
  const guard = [
    { value: "0", label: t("config.guardOff") },
    { value: "1", label: "1" },
    { value: "2", label: "2" },
    { value: "3", label: "3" },
  ];
  return (
    <div className="flex flex-col gap-3" data-testid="tools-step">
      <div className="card flex flex-col gap-3">
        <div>
          <h2 className="text-lg font-semibold">{t("config.toolsTitle")}</h2>
          <p className="text-muted-foreground text-sm">{t("config.toolsHint")}</p>
        </div>

        <Section
          title={t("config.toolsMCP")}
          toggle={<ViewSwitch view="mcp" disabledViews={props.disabledViews} onToggle={toggleMcp} />}
        >
          <TextField {...binding} k="MCP_TIMEOUT" label="Timeout (s)" placeholder="60" />
        </Section>

        <Section title={t("config.toolsSkills")} toggle={<ViewSwitch view="skills" disabledViews={props.disabledViews} onToggle={() => props.toggleViewDisabled("skills")} />}>
          <div className="flex items-center justify-between gap-2">
            <div className="flex gap-2">
              <button type="button" className="btn-secondary" onClick={() => setAll(true)}>
                {t("config.toolsEnableAll")}
              </button>
              <button type="button" className="btn-secondary" onClick={() => setAll(false)}>
                {t("config.toolsDisableAll")}
              </button>
            </div>
            {skills && (
              <span className="text-muted-foreground text-sm" data-testid="skills-count">
                {t("config.toolsSkillsCount", { enabled: enabledCount, total: skills.length })}
              </span>
            )}
          </div>
        </Section>

        <Section
          title={t("config.toolsDesktop")}
          toggle={
            <SectionToggle
              on={desktopOn}
              onLabel="ON"
              offLabel="OFF"
              onToggle={() => props.setEnvDraft((draft) => ({ ...draft, DESKTOP_ENABLED: draft.DESKTOP_ENABLED === "false" ? "true" : "false" }))}
            />
          }
        >
          <TextField {...binding} k="DESKTOP_DEFAULT_MONITOR" label={t("config.toolsMonitor")} placeholder="0" />
          <TextField {...binding} k="DESKTOP_MAX_WIDTH" label={t("config.toolsMaxW")} placeholder="1920" />
          <TextField {...binding} k="DESKTOP_MAX_HEIGHT" label={t("config.toolsMaxH")} placeholder="1080" />
          <Section title={t("config.toolsDesktopAdvanced")}>
            <TextField {...binding} k="DESKTOP_COMPRESSION_QUALITY" label={t("config.toolsCompression")} placeholder="85" />
            <TextField {...binding} k="DESKTOP_CACHE_TTL" label="Cache TTL" placeholder="1.0" />
            <BoolField {...binding} k="DESKTOP_FAILSAFE" label="Failsafe" />
            <BoolField {...binding} k="DESKTOP_VISION_ENABLED" label={t("config.toolsVision")} help={t("config.toolsVisionHelp")} />
            <TextField {...binding} k="DESKTOP_CLICK_DELAY" label="Click Delay" placeholder="0.1" />
            <TextField {...binding} k="DESKTOP_TYPE_INTERVAL" label="Type Interval" placeholder="0.03" />
            <TextField {...binding} k="DESKTOP_MOVE_DURATION" label="Move Duration" placeholder="0.15" />
          </Section>
        </Section>

        <Section title={t("config.toolsParallel")}>
          <TextField {...binding} k="TOOL_MAX_PARALLEL" label={t("config.toolsParallel")} help={t("config.toolsParallelHelp")} placeholder="1" />
        </Section>

        <Section title={t("config.toolsHallucinationGuard")} subtitle={t("config.toolsHallucinationGuardHint")}>
          <SelectField {...binding} k="FORCE_TOOL_CALL_MAX_RETRIES" label={t("config.toolsForceRetry")} options={guard} />
          <SelectField
            {...binding}
            k="FORCE_TOOL_CALL_IM_FLOOR"
            label={t("config.toolsImFloor")}
            options={[{ value: "0", label: t("config.guardSameAsGlobal") }, ...guard.slice(1, 3)]}
          />
          <SelectField {...binding} k="CONFIRMATION_TEXT_MAX_RETRIES" label={t("config.toolsConfirmTextRetry")} options={guard} />
        </Section>
      </div>

      {IS_DESKTOP && (
        <div className="card flex flex-col gap-2" data-testid="cli-card">
          <div>
            <h3 className="font-semibold">{t("config.cliTitle")}</h3>
            <p className="text-muted-foreground text-sm">{t("config.cliDesc")}</p>
          </div>
          {props.cliPanel}
        </div>
      )}
    </div>
  );
}
