// The side panel that creates or edits one profile.
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { AgentIcon } from "../../ui/agentIcons";
import { ReadFailure, ReadState } from "../../ui/ReadState";
import type { Read } from "../../ui/useRead";
import { IconPicker } from "./IconPicker";
import {
  isValidAgentId,
  PROMPT_MAX,
  PROMPT_WARN,
  skillLabel,
  slugify,
  type AgentCategory,
  type AgentProfile,
  type ModelChoice,
  type SkillChoice,
  type SkillsMode,
} from "./agentModel";

export interface ProfileEditorProps {
  draft: AgentProfile;
  creating: boolean;
  saving: boolean;
  categories: AgentCategory[];
  /** The skills offered for the skills mode; a failed read shows its failure, not an empty list. */
  skills: Read<SkillChoice[]>;
  /** The model endpoints offered; a failed read says so beside the choice. */
  models: Read<ModelChoice[]>;
  onChange: (draft: AgentProfile) => void;
  onSave: () => void;
  onClose: () => void;
}

const fieldClass = "w-full rounded-md border bg-transparent px-2 py-1.5 text-sm";

export function ProfileEditor(props: ProfileEditorProps) {
  const { draft, creating, saving, categories, skills, models, onChange, onSave, onClose } = props;
  const { t, i18n } = useTranslation();
  const [pickerOpen, setPickerOpen] = useState(false);
  const set = (patch: Partial<AgentProfile>) => onChange({ ...draft, ...patch });
  const idInvalid = creating && draft.id !== "" && !isValidAgentId(draft.id);
  const canSave = !saving && draft.name.trim() !== "" && (!creating || isValidAgentId(draft.id));

  const setName = (name: string) => set(creating && draft.id === "" ? { name, id: slugify(name) } : { name });
  const toggleSkill = (skillId: string, on: boolean) =>
    set({ skills: on ? [...draft.skills.filter((id) => id !== skillId), skillId] : draft.skills.filter((id) => id !== skillId) });

  return (
    <>
      <div className="fixed inset-0 z-30 bg-black/30" onClick={onClose} />
      <aside
        className="fixed top-0 right-0 z-40 flex h-full flex-col gap-3 overflow-y-auto p-5 shadow-2xl"
        style={{ width: 460, maxWidth: "90vw", background: "var(--card-bg)" }}
        role="dialog"
        aria-label={creating ? t("agentManager.create") : t("agentManager.edit")}
      >
        <h3 className="text-lg font-semibold">{creating ? t("agentManager.create") : t("agentManager.edit")}</h3>

        <label className="flex flex-col gap-1 text-sm">
          {t("agentManager.id")}
          <input
            className={`${fieldClass} font-mono`}
            style={idInvalid ? { borderColor: "var(--danger)" } : undefined}
            value={draft.id}
            placeholder="my-agent"
            disabled={!creating}
            onChange={(event) => set({ id: event.target.value })}
          />
          {idInvalid ? (
            <span className="text-xs" style={{ color: "var(--danger)" }}>{t("agentManager.idInvalid")}</span>
          ) : (
            <span className="text-xs text-muted-foreground">{t("agentManager.idHint")}</span>
          )}
        </label>

        <label className="flex flex-col gap-1 text-sm">
          {t("agentManager.name")}
          <input className={fieldClass} value={draft.name} placeholder="My Agent" onChange={(event) => setName(event.target.value)} />
        </label>

        <label className="flex flex-col gap-1 text-sm">
          {t("agentManager.description")}
          <input
            className={fieldClass}
            value={draft.description}
            placeholder="A brief description..."
            onChange={(event) => set({ description: event.target.value })}
          />
        </label>

        <label className="flex flex-col gap-1 text-sm">
          {t("agentManager.category")}
          <select className={fieldClass} value={draft.category} onChange={(event) => set({ category: event.target.value })}>
            <option value="">—</option>
            {categories.map((category) => (
              <option key={category.id} value={category.id}>
                {category.label}
              </option>
            ))}
          </select>
        </label>

        <div className="relative flex flex-col gap-1 text-sm">
          {t("agentManager.icon")}
          <button
            type="button"
            className="flex h-11 w-11 items-center justify-center rounded-md border"
            aria-label={t("agentManager.icon")}
            onClick={() => setPickerOpen((open) => !open)}
          >
            <AgentIcon icon={draft.icon} color={draft.color} size={24} />
          </button>
          {pickerOpen && (
            <IconPicker
              color={draft.color}
              onPick={(icon) => {
                set({ icon });
                setPickerOpen(false);
              }}
            />
          )}
        </div>

        <div className="flex flex-col gap-1 text-sm">
          {t("agentManager.color")}
          <div className="flex items-center gap-2">
            <input type="color" aria-label={t("agentManager.color")} value={draft.color} onChange={(event) => set({ color: event.target.value })} />
            <input className={`${fieldClass} font-mono`} value={draft.color} onChange={(event) => set({ color: event.target.value })} />
          </div>
        </div>

        <div className="flex flex-col gap-1 text-sm">
          {t("agentManager.skills")}
          <select
            className={fieldClass}
            aria-label={t("agentManager.skills")}
            value={draft.skills_mode}
            onChange={(event) => set({ skills_mode: event.target.value as SkillsMode })}
          >
            <option value="all">{t("agentManager.skillsModeAll")}</option>
            <option value="inclusive">{t("agentManager.skillsModeInclusive")}</option>
            <option value="exclusive">{t("agentManager.skillsModeExclusive")}</option>
          </select>
          {draft.skills_mode !== "all" && (
            <ReadState read={skills} empty={<span className="text-xs text-muted-foreground">{t("common.noData")}</span>}>
              {(list) => (
                <div className="flex flex-col gap-1 overflow-y-auto rounded-md border p-2" style={{ maxHeight: 220 }}>
                  {list.map((skill) => (
                    <label key={skill.skillId} className="flex items-center justify-between gap-2">
                      <span className="truncate">{skillLabel(skill, i18n.language)}</span>
                      <input
                        type="checkbox"
                        role="switch"
                        checked={draft.skills.includes(skill.skillId)}
                        onChange={(event) => toggleSkill(skill.skillId, event.target.checked)}
                      />
                    </label>
                  ))}
                </div>
              )}
            </ReadState>
          )}
        </div>

        <label className="flex flex-col gap-1 text-sm">
          {t("agentManager.preferredEndpoint")}
          <select
            className={fieldClass}
            value={draft.preferred_endpoint ?? ""}
            onChange={(event) => set({ preferred_endpoint: event.target.value || null })}
          >
            <option value="">{t("agentManager.preferredEndpointAuto")}</option>
            {(models.data ?? []).map((model) => (
              <option key={model.name} value={model.name} disabled={model.status !== "healthy"}>
                {`${model.name} (${model.model})${model.status === "healthy" ? "" : " ⚠"}`}
              </option>
            ))}
          </select>
        </label>
        <ReadFailure read={models} />

        <label className="flex flex-col gap-1 text-sm">
          {t("agentManager.prompt")}
          <textarea
            className={fieldClass}
            rows={6}
            maxLength={PROMPT_MAX}
            value={draft.custom_prompt}
            placeholder="Additional system prompt for this agent..."
            onChange={(event) => set({ custom_prompt: event.target.value })}
          />
          <span
            className="self-end text-xs"
            style={{ color: draft.custom_prompt.length > PROMPT_WARN ? "var(--danger)" : "var(--muted)" }}
          >
            {`${draft.custom_prompt.length} / ${PROMPT_MAX}`}
          </span>
        </label>

        <div className="mt-auto flex justify-end gap-2 pt-2">
          <button type="button" className="btn-secondary" onClick={onClose}>
            {t("agentManager.cancel")}
          </button>
          <button type="button" className="btn-primary" disabled={!canSave} onClick={onSave}>
            {saving ? t("common.loading") : t("agentManager.save")}
          </button>
        </div>
      </aside>
    </>
  );
}
