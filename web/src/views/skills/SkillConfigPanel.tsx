// A skill's configuration values, edited in the workspace .env draft and saved by key list.
import { useState } from "react";
import { useTranslation } from "react-i18next";
import type { EnvMap } from "../../api/envText";
import type { SkillConfigField } from "./skillModel";

const defaultText = (value: unknown) => (value === undefined || value === null ? "" : String(value));

/** The draft with the defaults of fields it lacks filled in, and every key to save. */
export function withFieldDefaults(fields: SkillConfigField[], draft: EnvMap): { draft: EnvMap; keys: string[] } {
  const next = { ...draft };
  for (const field of fields) {
    const hasDefault = field.default !== undefined && field.default !== null;
    if (hasDefault && !Object.prototype.hasOwnProperty.call(next, field.key)) next[field.key] = defaultText(field.default);
  }
  return { draft: next, keys: fields.map((field) => field.key) };
}

interface Props {
  fields: SkillConfigField[];
  envDraft: EnvMap;
  onEnvChange: (update: (previous: EnvMap) => EnvMap) => void;
  onSave: () => void;
  saving: boolean;
}

export function SkillConfigPanel({ fields, envDraft, onEnvChange, onSave, saving }: Props) {
  const { t } = useTranslation();
  const [shown, setShown] = useState<Record<string, boolean>>({});

  const valueOf = (field: SkillConfigField) => envDraft[field.key] ?? defaultText(field.default);
  // every keystroke goes into the draft: a field left while it has the focus (another view,
  // workspace or server) loses nothing the draft does not settle
  const writeDraft = (key: string, value: string) => onEnvChange((previous) => ({ ...previous, [key]: value }));

  const input = (field: SkillConfigField) => {
    const value = valueOf(field);
    const common = { id: `skill-cfg-${field.key}`, className: "input w-full rounded border px-2 py-1 text-sm" };
    switch (field.type) {
      case "select":
        return (
          <select {...common} value={value} onChange={(e) => writeDraft(field.key, e.target.value)}>
            {!field.options?.includes(value) && <option value={value}>{value}</option>}
            {(field.options ?? []).map((option) => (
              <option key={option} value={option}>
                {option}
              </option>
            ))}
          </select>
        );
      case "bool":
        return (
          <input
            id={common.id}
            type="checkbox"
            checked={value.toLowerCase() === "true"}
            onChange={(e) => writeDraft(field.key, e.target.checked ? "true" : "false")}
          />
        );
      case "number":
        return (
          <input
            {...common}
            type="number"
            min={field.min}
            max={field.max}
            value={value}
            onChange={(e) => writeDraft(field.key, e.target.value)}
          />
        );
      case "secret":
        return (
          <div className="flex gap-2">
            <input
              {...common}
              type={shown[field.key] ? "text" : "password"}
              autoComplete="off"
              placeholder={t("skills.secretPlaceholder")}
              value={value}
              onChange={(e) => writeDraft(field.key, e.target.value)}
            />
            <button
              type="button"
              className="btn-secondary"
              onClick={() => setShown((previous) => ({ ...previous, [field.key]: !previous[field.key] }))}
            >
              {shown[field.key] ? t("skills.hide") : t("skills.show")}
            </button>
          </div>
        );
      default:
        return (
          <input
            {...common}
            type="text"
            placeholder={defaultText(field.default)}
            value={value}
            onChange={(e) => writeDraft(field.key, e.target.value)}
          />
        );
    }
  };

  return (
    <div className="mt-3 flex flex-col gap-3 border-t pt-3" data-testid="skill-config">
      {fields.map((field) => (
        <div key={field.key} className="flex flex-col gap-1">
          <label htmlFor={`skill-cfg-${field.key}`} className="text-sm font-medium">
            {field.label}
            {field.required && <span className="text-red-500"> *</span>}
          </label>
          {field.help && <span className="text-xs text-muted-foreground">{field.help}</span>}
          {input(field)}
        </div>
      ))}
      <div>
        <button type="button" className="btn-primary" disabled={saving} onClick={onSave}>
          {t("skills.saveConfig")}
        </button>
      </div>
    </div>
  );
}
