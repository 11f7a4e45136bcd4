// Agent profiles and categories as the backend sends them, and the text rules of the editor.
import { z } from "zod";
import { answerList, maybe, textField } from "../../api/shapes";

export type SkillsMode = "all" | "inclusive" | "exclusive";

export interface AgentProfile {
  id: string;
  name: string;
  description: string;
  icon: string;
  color: string;
  type: string;
  skills: string[];
  skills_mode: SkillsMode;
  custom_prompt: string;
  preferred_endpoint: string | null;
  category: string;
  hidden: boolean;
  user_customized: boolean;
}

export interface AgentCategory {
  id: string;
  label: string;
  color: string;
  builtin: boolean;
  agent_count: number;
}

export interface SkillChoice {
  skillId: string;
  name: string;
  enabled: boolean;
  name_i18n?: Record<string, string>;
}

export interface ModelChoice {
  name: string;
  model: string;
  status: string;
}

export const DEFAULT_COLOR = "#6b7280";
export const PROMPT_MAX = 5000;
export const PROMPT_WARN = 4500;

export const NEW_PROFILE: AgentProfile = {
  id: "",
  name: "",
  description: "",
  icon: "🤖",
  color: DEFAULT_COLOR,
  type: "custom",
  skills: [],
  skills_mode: "all",
  custom_prompt: "",
  preferred_endpoint: null,
  category: "",
  hidden: false,
  user_customized: false,
};

/** A text field: missing or mistyped reads as `fallback`. */
const text = (fallback = "") => z.string().catch(fallback);
const flag = z.boolean().catch(false);

// A profile is edited and saved back: the fields its save sends may be missing (then their
// default) but not mistyped; such a row is left out rather than saved over with a default.
const profileShape = z.object({
  id: z.string().min(1),
  name: textField(),
  description: textField(),
  icon: textField().transform((icon) => icon || NEW_PROFILE.icon),
  color: textField().transform((color) => color || DEFAULT_COLOR),
  type: text("custom"),
  skills: z
    .array(z.string())
    .nullish()
    .transform((skills) => skills ?? []),
  skills_mode: z
    .enum(["all", "inclusive", "exclusive"])
    .nullish()
    .transform((mode) => mode ?? "all"),
  custom_prompt: textField(),
  preferred_endpoint: z
    .string()
    .nullish()
    .transform((endpoint) => endpoint || null),
  category: textField(),
  hidden: flag,
  user_customized: flag,
}) satisfies z.ZodType<AgentProfile>;

const categoryShape = z
  .object({
    id: text(),
    label: text(),
    color: text(),
    builtin: flag,
    agent_count: z.number().catch(0),
  })
  .transform((category) => ({ ...category, label: category.label || category.id })) satisfies z.ZodType<AgentCategory>;

const skillChoiceShape = z
  .object({
    skill_id: text(),
    name: text(),
    enabled: z.boolean().optional().catch(undefined),
    name_i18n: z.record(z.string(), z.string()).optional().catch(undefined),
  })
  .transform(
    (raw): SkillChoice => ({ skillId: raw.skill_id || raw.name, name: raw.name, enabled: raw.enabled !== false, name_i18n: raw.name_i18n }),
  );

const modelChoiceShape = z.object({ name: text(), model: text(), status: text() }) satisfies z.ZodType<ModelChoice>;

export const profilesAnswer = z.object({ profiles: answerList(profileShape) }).transform((answer) => answer.profiles);
export const categoriesAnswer = z.object({ categories: answerList(categoryShape) }).transform((answer) => answer.categories);
export const skillsAnswer = z.object({ skills: answerList(skillChoiceShape) }).transform((answer) => answer.skills);
export const modelsAnswer = z.object({ models: answerList(modelChoiceShape) }).transform((answer) => answer.models);

/** What an import answers: its own message, else the imported profile's name. */
export const importAnswer = z.object({
  message: maybe.text,
  profile: z.object({ name: maybe.text }).optional().catch(undefined),
});

export const isSystemProfile = (profile: AgentProfile) => profile.type === "system";

/** Ids of new profiles: 1 to 64 of a-z, 0-9, "_" and "-". */
export const isValidAgentId = (id: string) => /^[a-z0-9_-]{1,64}$/.test(id);

/** The id proposed for a name: accents dropped, other characters as "-", at most 32 characters. */
export function slugify(name: string): string {
  const slug = name
    .normalize("NFKD")
    .replace(/[\u0300-\u036f]/g, "")
    .toLowerCase()
    .replace(/[^a-z0-9]+/g, "-")
    .replace(/^-+|-+$/g, "")
    .slice(0, 32);
  return slug || "custom-agent";
}

/** Category ids come from the label; a label without a leading Latin letter gets a time-based id. */
export function categoryIdFor(label: string, now = Date.now()): string {
  const id = label
    .trim()
    .toLowerCase()
    .replace(/[^a-z0-9]+/g, "-")
    .replace(/^-+|-+$/g, "");
  return /^[a-z]/.test(id) ? id : `cat-${now}`;
}

export const BUILTIN_CATEGORY_KEYS: Record<string, string> = {
  general: "agentManager.categoryGeneral",
  content: "agentManager.categoryContent",
  enterprise: "agentManager.categoryEnterprise",
  education: "agentManager.categoryEducation",
  productivity: "agentManager.categoryProductivity",
  devops: "agentManager.categoryDevops",
};

export function categoryLabel(id: string, categories: AgentCategory[], t: (key: string) => string): string | null {
  if (!id) return null;
  const known = categories.find((category) => category.id === id);
  if (known) return known.label;
  const key = BUILTIN_CATEGORY_KEYS[id];
  return key ? t(key) : id;
}

export function skillLabel(skill: SkillChoice, language: string): string {
  const code = language.startsWith("zh") ? "zh" : language;
  return skill.name_i18n?.[code] || skill.name;
}

/** What the backend stores for a profile: the editable fields only. */
export function profileBody(profile: AgentProfile) {
  return {
    id: profile.id,
    name: profile.name,
    description: profile.description,
    icon: profile.icon,
    color: profile.color,
    skills: profile.skills,
    skills_mode: profile.skills_mode,
    custom_prompt: profile.custom_prompt,
    preferred_endpoint: profile.preferred_endpoint || null,
    category: profile.category || "",
  };
}

export const exportFileName = (ids: string[]) => (ids.length === 1 ? `${ids[0]}.json` : `agents_batch_${ids.length}.json`);
