// Plug-in records as the backend lists them, their labels, and the rules of the schema-driven settings form.
import { HttpStatusError } from "../../platform";

export interface PluginRecord {
  id: string;
  name: string;
  version?: string;
  description?: string;
  author?: string;
  tags?: string[];
  category?: string;
  type?: string;
  status?: string;
  error?: string;
  enabled?: boolean;
  has_icon?: boolean;
  has_readme?: boolean;
  has_config_schema?: boolean;
  permission_level?: string;
  permissions?: string[];
  granted_permissions?: string[];
  pending_permissions?: string[];
}

export interface SchemaProperty {
  title?: string;
  description?: string;
  type?: string;
  enum?: unknown[];
  default?: unknown;
  "x-visible-when"?: Record<string, unknown>;
}

export interface ConfigSchema {
  properties?: Record<string, SchemaProperty>;
  required?: string[];
}

export type ConfigValues = Record<string, unknown>;

type Bilingual = [zh: string, en: string];

const CATEGORY_LABELS: Record<string, Bilingual> = {
  all: ["全部", "All"],
  channel: ["IM 通道", "Channels"],
  llm: ["AI 模型", "AI Models"],
  knowledge: ["知识库", "Knowledge"],
  tool: ["工具", "Tools"],
  memory: ["记忆", "Memory"],
  hook: ["钩子", "Hooks"],
  skill: ["技能", "Skills"],
  mcp: ["MCP 服务", "MCP Servers"],
};

const PERMISSION_LABELS: Record<string, Bilingual> = {
  "tools.register": ["注册工具", "Register Tools"],
  "hooks.basic": ["基础钩子", "Basic Hooks"],
  "hooks.message": ["消息钩子", "Message Hooks"],
  "hooks.retrieve": ["检索钩子", "Retrieval Hooks"],
  "hooks.all": ["所有钩子", "All Hooks"],
  "config.read": ["读取配置", "Read Config"],
  "config.write": ["写入配置", "Write Config"],
  "data.own": ["数据存储", "Data Storage"],
  log: ["日志", "Logging"],
  skill: ["技能", "Skill"],
  "memory.read": ["读取记忆", "Read Memory"],
  "memory.write": ["写入记忆", "Write Memory"],
  "memory.replace": ["替换记忆", "Replace Memory"],
  "channel.register": ["注册通道", "Register Channel"],
  "channel.send": ["发送消息", "Send Messages"],
  "retrieval.register": ["注册检索源", "Register Retrieval"],
  "search.register": ["注册搜索后端", "Register Search"],
  "routes.register": ["注册 API 路由", "Register API Routes"],
  "brain.access": ["访问 Brain", "Access Brain"],
  "vector.access": ["访问向量库", "Access Vector Store"],
  "settings.read": ["读取设置", "Read Settings"],
  "llm.register": ["注册 LLM 服务", "Register LLM"],
  "system.config.write": ["系统配置写入", "System Config Write"],
};

const LEVEL_LABELS: Record<string, Bilingual> = {
  basic: ["基础", "basic"],
  advanced: ["高级", "advanced"],
  system: ["系统", "system"],
};

export const AUTO_GRANTED = new Set(["tools.register", "hooks.basic", "config.read", "config.write", "data.own", "log", "skill"]);

const pick = (labels: Record<string, Bilingual>, id: string, language: string) =>
  labels[id] ? labels[id][language.startsWith("zh") ? 0 : 1] : id;

export const categoryLabel = (id: string, language: string) => pick(CATEGORY_LABELS, id, language);
export const permissionLabel = (id: string, language: string) => pick(PERMISSION_LABELS, id, language);
export const levelLabel = (id: string, language: string) => pick(LEVEL_LABELS, id, language);

export const shownCategory = (plugin: PluginRecord) => plugin.category || plugin.type || "tool";

/** The distinct shown categories, sorted by id, each with its count; "all" first. */
export function categoryChips(plugins: PluginRecord[]): Array<[string, number]> {
  const counts = new Map<string, number>();
  for (const plugin of plugins) counts.set(shownCategory(plugin), (counts.get(shownCategory(plugin)) ?? 0) + 1);
  return [["all", plugins.length], ...[...counts].sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0))];
}

/** A backend without plug-in support answers the list with 404; other failures are failed reads. */
export const isUnavailable = (error: unknown) => error instanceof HttpStatusError && error.status === 404;

export function isSecretKey(key: string): boolean {
  const lower = key.toLowerCase();
  return (
    lower.includes("password") ||
    lower.includes("secret") ||
    lower.endsWith("_token") ||
    lower.endsWith("_key") ||
    lower === "api_key" ||
    lower === "access_token"
  );
}

/** The form value of a key, else its schema default. */
export function currentValue(key: string, values: ConfigValues, schema: ConfigSchema): unknown {
  return key in values ? values[key] : schema.properties?.[key]?.default;
}

export function isVisible(property: SchemaProperty, values: ConfigValues, schema: ConfigSchema): boolean {
  const rule = property["x-visible-when"];
  if (!rule) return true;
  return Object.entries(rule).every(([key, wanted]) => {
    const value = currentValue(key, values, schema);
    return Array.isArray(wanted) ? wanted.includes(value) : value === wanted;
  });
}

export const splitArray = (text: string) =>
  text
    .split(",")
    .map((part) => part.trim())
    .filter((part) => part !== "");
