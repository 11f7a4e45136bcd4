// One installed skill: names, status, type, the actions and its configuration panel.
import { Blocks, Eye, Loader2, Package, Trash2 } from "lucide-react";
import { useTranslation } from "react-i18next";
import type { EnvMap } from "../../api/envText";
import { ReadEditor, type EditorRead } from "../../ui/ReadEditor";
import { SkillConfigPanel } from "./SkillConfigPanel";
import { displayDescription, displayName, isConfigComplete, sourceLabel, type InstalledSkill } from "./skillModel";

export interface SkillCardProps {
  skill: InstalledSkill;
  enabled: boolean;
  envDraft: EnvMap;
  /** The .env read the configuration panel edits: no panel until it was read. */
  envRead: EditorRead<EnvMap>;
  onEnvChange: (update: (previous: EnvMap) => EnvMap) => void;
  configOpen: boolean;
  onToggleConfig: () => void;
  onSaveConfig: () => void;
  savingConfig: boolean;
  uninstalling: boolean;
  onToggleEnabled: () => void;
  onView: () => void;
  onUninstall: () => void;
}

function StatusPill({ tone, label }: { tone: "grey" | "green" | "amber"; label: string }) {
  const dot = { grey: "bg-gray-400", green: "bg-green-500", amber: "bg-amber-500" }[tone];
  return (
    <span className="inline-flex items-center gap-1 rounded-full border px-2 py-0.5 text-xs" data-tone={tone}>
      <span className={`inline-block h-2 w-2 rounded-full ${dot}`} />
      {label}
    </span>
  );
}

export function SkillCard(props: SkillCardProps) {
  const { t, i18n } = useTranslation();
  const { skill, enabled } = props;
  const name = displayName(skill, i18n.language);
  const source = skill.system ? "" : sourceLabel(skill.sourceUrl);
  const complete = isConfigComplete(skill, props.envDraft);
  const hasConfig = !!skill.config && skill.config.length > 0;

  const pill = !enabled ? (
    <StatusPill tone="grey" label={t("skills.disabled")} />
  ) : complete ? (
    <StatusPill tone="green" label={t("skills.configComplete")} />
  ) : (
    <StatusPill tone="amber" label={t("skills.configIncomplete")} />
  );

  return (
    <div className="card" data-testid={`skill-card-${skill.skillId}`}>
      <div className="flex flex-wrap items-start gap-3">
        <div className="mt-1 text-muted-foreground">{skill.system ? <Blocks size={20} /> : <Package size={20} />}</div>
        <button type="button" className="min-w-0 flex-1 text-left" onClick={props.onView}>
          <div className="flex flex-wrap items-center gap-2">
            <span className="font-semibold">{name}</span>
            {name !== skill.name && <span className="font-mono text-xs text-muted-foreground">{skill.name}</span>}
            {source && <span className="text-xs text-muted-foreground">{source}</span>}
            {pill}
            <span className="text-xs text-muted-foreground">{t(skill.system ? "skills.system" : "skills.external")}</span>
          </div>
          <p className="truncate text-sm text-muted-foreground">{displayDescription(skill, i18n.language)}</p>
        </button>
        <div className="flex flex-wrap items-center gap-2">
          <button type="button" className="btn-secondary" onClick={props.onView} title={t("skills.viewDetail")}>
            <Eye size={14} /> {t("skills.viewDetail")}
          </button>
          {!skill.system && (
            <button
              type="button"
              className="btn-secondary"
              aria-label={t("skills.uninstall")}
              title={t("skills.uninstall")}
              disabled={props.uninstalling}
              onClick={props.onUninstall}
            >
              {props.uninstalling ? <Loader2 size={14} className="animate-spin" /> : <Trash2 size={14} />}
            </button>
          )}
          <label className="inline-flex items-center gap-1 text-sm">
            <input type="checkbox" role="switch" checked={enabled} onChange={props.onToggleEnabled} />
            {t("skills.enabled")}
          </label>
          {hasConfig && (
            <button type="button" className="btn-secondary" onClick={props.onToggleConfig}>
              {props.configOpen ? t("chat.collapse") : t("skills.configure")}
            </button>
          )}
        </div>
      </div>
      {hasConfig && props.configOpen && (
        <ReadEditor read={props.envRead}>
          {(envDraft) => (
            <SkillConfigPanel
              fields={skill.config!}
              envDraft={envDraft}
              onEnvChange={props.onEnvChange}
              onSave={props.onSaveConfig}
              saving={props.savingConfig}
            />
          )}
        </ReadEditor>
      )}
    </div>
  );
}
