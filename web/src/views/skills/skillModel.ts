// The installed skills as the skills view holds them, and the pure rules it applies
// to them: configuration completeness, filtering, display names, the enable list.
import { z } from "zod";
import type { EnvMap } from "../../api/envText";
import { answerList, anyObject, flagField, optNumber, optText, shownList, textField } from "../../api/shapes";
import { isTimeout } from "../../platform";
import { actionErrorText } from "../../ui/actionError";

export interface SkillConfigField {
  key: string;
  label: string;
  help?: string;
  required: boolean;
  type: string;
  options?: string[];
  min?: number;
  max?: number;
  default?: unknown;
}

export type I18nMap = Record<string, string> | null;

export interface InstalledSkill {
  skillId: string;
  name: string;
  description: string;
  name_i18n: I18nMap;
  description_i18n: I18nMap;
  system: boolean;
  enabled: boolean;
  toolName: string | null;
  category: string | null;
  path: string;
  sourceUrl: string | null;
  config: SkillConfigField[] | null;
}

type Raw = Record<string, unknown>;

const nullWhenEmpty = optText.transform((value) => value || null);

/** A translation map; entries that are not texts are left out. */
const i18nMap = anyObject
  .nullish()
  .transform((value): I18nMap =>
    value ? Object.fromEntries(Object.entries(value).filter((entry): entry is [string, string] => typeof entry[1] === "string")) : null,
  );

const configFieldShape = z
  .object({
    key: textField(),
    label: textField(),
    help: optText,
    required: flagField(),
    type: textField("text"),
    options: shownList(z.union([z.string(), z.number(), z.boolean()]).transform(String)),
    min: optNumber,
    max: optNumber,
    default: z.unknown().optional(),
  })
  .transform((field): SkillConfigField => ({ ...field, label: field.label || field.key }));

const installedSkillShape = z
  .object({
    skill_id: textField(),
    name: textField(),
    description: textField(),
    name_i18n: i18nMap,
    description_i18n: i18nMap,
    system: flagField(),
    enabled: flagField(true),
    tool_name: nullWhenEmpty,
    category: nullWhenEmpty,
    path: textField(),
    source_url: nullWhenEmpty,
    // no list is no configuration (null); a list shows the fields that fit, as a shown list does
    config: answerList(configFieldShape)
      .nullish()
      .transform((fields) => fields?.filter((field) => field.key) ?? null),
  })
  .transform(
    (raw): InstalledSkill => ({
      skillId: raw.skill_id || raw.name,
      name: raw.name,
      description: raw.description,
      name_i18n: raw.name_i18n,
      description_i18n: raw.description_i18n,
      system: raw.system,
      enabled: raw.enabled,
      toolName: raw.tool_name,
      category: raw.category,
      path: raw.path,
      sourceUrl: raw.source_url,
      config: raw.config,
    }),
  );

export const toInstalledSkill = (raw: Raw): InstalledSkill => installedSkillShape.parse(raw);

/** A list answer (backend or bridge); rows that are not skills are left out. */
export const installedSkillsShape = z.object({ skills: answerList(installedSkillShape) });

export function isConfigComplete(skill: InstalledSkill, env: EnvMap): boolean {
  if (!skill.config || skill.config.length === 0) return true;
  return skill.config.every((field) => !field.required || String(env[field.key] ?? "").trim() !== "");
}

/** The name of the folder that holds the skill's file. */
export function folderName(path: string): string {
  const parts = path.replace(/\\/g, "/").split("/");
  return parts.length >= 2 ? parts[parts.length - 2] : "";
}

export function matchesFilter(skill: InstalledSkill, filter: string): boolean {
  const needle = filter.trim().toLowerCase();
  if (!needle) return true;
  const texts = [
    skill.name,
    skill.description,
    skill.category ?? "",
    folderName(skill.path),
    skill.sourceUrl ?? "",
    ...Object.values(skill.name_i18n ?? {}),
    ...Object.values(skill.description_i18n ?? {}),
  ];
  return texts.some((value) => value.toLowerCase().includes(needle));
}

const shortLanguage = (language: string) => (language.startsWith("zh") ? "zh" : language);

export function displayName(skill: InstalledSkill, language: string): string {
  return skill.name_i18n?.[shortLanguage(language)] || skill.name;
}

export function displayDescription(skill: InstalledSkill, language: string): string {
  return skill.description_i18n?.[shortLanguage(language)] || skill.description;
}

/** The name in uninstall confirmations and their success texts. */
export function uninstallName(skill: InstalledSkill): string {
  return skill.name_i18n?.zh || skill.name_i18n?.en || skill.name;
}

/** Where a skill came from, shortened for its card; "" shows nothing. */
export function sourceLabel(sourceUrl: string | null): string {
  if (!sourceUrl) return "";
  if (sourceUrl.includes("@")) return sourceUrl.slice(0, sourceUrl.indexOf("@"));
  return sourceUrl.replace(/^https?:\/\/github\.com\//, "").replace(/\.git$/, "");
}

export function isShownEnabled(skill: InstalledSkill, pending: Record<string, boolean>): boolean {
  return pending[skill.skillId] ?? skill.enabled;
}

export interface EnableList {
  version: 1;
  external_allowlist: string[];
  updated_at: string;
}

/** The enabled non-system skills; system skills are always on and never listed. */
export function buildEnableList(skills: InstalledSkill[], pending: Record<string, boolean>, now = new Date()): EnableList {
  return {
    version: 1,
    external_allowlist: skills.filter((s) => !s.system && isShownEnabled(s, pending)).map((s) => s.skillId),
    updated_at: now.toISOString(),
  };
}

export type SkillOperation = "load" | "save" | "install" | "uninstall" | "reload" | "general";

const OPERATION_KEYS: Record<SkillOperation, string> = {
  load: "skills.errorLoadFailed",
  save: "skills.errorSaveFailed",
  install: "skills.errorInstallFailed",
  uninstall: "skills.errorUninstallFailed",
  reload: "skills.errorReloadFailed",
  general: "skills.errorUnknown",
};

/** What a failed change did not do, by operation. */
const NOT_DONE_KEYS = {
  save: "skills.notSaved",
  config: "skills.configNotSaved",
  reload: "skills.notRefreshed",
  uninstall: "skills.notUninstalled",
  install: "skills.notInstalled",
  organize: "skills.notOrganized",
} as const;

/**
 * A change that failed, in one line: what was not done, and why: the service's own words for a
 * refusal, the user's words for no answer, none in time or one that could not be read.
 */
export function changeFailureText(error: unknown, change: keyof typeof NOT_DONE_KEYS, t: (key: string, options?: Record<string, unknown>) => string): string {
  return t("load.notDone", { what: t(NOT_DONE_KEYS[change]), detail: actionErrorText(error, t) });
}

/** The language-pack key that words an error of the given operation. */
export function classifySkillError(error: unknown, operation: SkillOperation): string {
  // the name too: a failed request's message alone need not say how it failed
  const message = error instanceof Error ? `${error.name}: ${error.message}` : String(error);
  const lower = message.toLowerCase();
  if (isTimeout(error)) return "skills.errorTimeout";
  if (
    ["failed to fetch", "networkerror", "econnrefused", "net::", "err_connection", "load failed"].some((w) =>
      lower.includes(w),
    )
  ) {
    return "skills.errorNetwork";
  }
  if (/\b50\d\b/.test(message) || lower.includes("internal server error")) return "skills.errorServer";
  return OPERATION_KEYS[operation];
}

/** The chat message that asks the agent to tidy the external skills. */
export function organizeMessage(skills: InstalledSkill[], pending: Record<string, boolean>): string {
  const lines = skills
    .filter((skill) => !skill.system)
    .map((skill) => `${skill.name} [${isShownEnabled(skill, pending) ? "启用" : "禁用"}]: ${skill.description}`);
  return [
    "请帮我整理技能。以下是我当前安装的外部技能列表：",
    "",
    ...lines,
    "",
    "请根据以下原则给出建议并使用 manage_skill_enabled 工具执行：",
    "1. 功能重复或相似的技能，只保留最好的一个",
    "2. 通用性强、常用的技能保持启用",
    "3. 非常小众或几乎不会用到的技能可以禁用",
    "4. 先列出你的分析和建议，征得我同意后再执行变更",
  ].join("\n");
}
