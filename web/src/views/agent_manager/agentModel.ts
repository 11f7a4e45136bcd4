// Agent profiles and categories as the backend sends them, and the text rules of the editor.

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

type Raw = Record<string, unknown>;

const text = (value: unknown, fallback = "") => (typeof value === "string" ? value : fallback);
const records = (value: unknown): Raw[] =>
  Array.isArray(value) ? value.filter((item): item is Raw => typeof item === "object" && item !== null) : [];

export function toProfiles(value: unknown): AgentProfile[] {
  return records(value).map((raw) => ({
    id: text(raw.id),
    name: text(raw.name),
    description: text(raw.description),
    icon: text(raw.icon) || NEW_PROFILE.icon,
    color: text(raw.color) || DEFAULT_COLOR,
    type: text(raw.type, "custom"),
    skills: Array.isArray(raw.skills) ? raw.skills.filter((s): s is string => typeof s === "string") : [],
    skills_mode: raw.skills_mode === "inclusive" || raw.skills_mode === "exclusive" ? raw.skills_mode : "all",
    custom_prompt: text(raw.custom_prompt),
    preferred_endpoint: text(raw.preferred_endpoint) || null,
    category: text(raw.category),
    hidden: raw.hidden === true,
    user_customized: raw.user_customized === true,
  }));
}

export function toCategories(value: unknown): AgentCategory[] {
  return records(value).map((raw) => ({
    id: text(raw.id),
    label: text(raw.label) || text(raw.id),
    color: text(raw.color),
    builtin: raw.builtin === true,
    agent_count: typeof raw.agent_count === "number" ? raw.agent_count : 0,
  }));
}

export function toSkills(value: unknown): SkillChoice[] {
  return records(value).map((raw) => ({
    skillId: text(raw.skill_id) || text(raw.name),
    name: text(raw.name),
    enabled: raw.enabled !== false,
    name_i18n:
      typeof raw.name_i18n === "object" && raw.name_i18n !== null ? (raw.name_i18n as Record<string, string>) : undefined,
  }));
}

export function toModels(value: unknown): ModelChoice[] {
  return records(value).map((raw) => ({ name: text(raw.name), model: text(raw.model), status: text(raw.status) }));
}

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
