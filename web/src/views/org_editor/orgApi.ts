// Backend calls of the organisation editor.
import { z } from "zod";
import { fetchJson, getJson } from "../../api/decode";
import { answerList, anyObject, optText, textField } from "../../api/shapes";
import { apiFetch, REQUEST_LIMIT_MS } from "../../platform";
import { orgListShape, orgRecordShape, orgStatsShape } from "./orgShapes";

export interface OrgTemplate {
  id: string;
  name: string;
  node_count: number;
}
export interface McpServerEntry {
  name: string;
  status: string;
}
export type I18nText = string | { zh?: string; en?: string } | null | undefined;
export interface SkillEntry {
  name: string;
  name_i18n?: I18nText;
  description?: string;
  description_i18n?: I18nText;
}
export interface AgentProfileEntry {
  id: string;
  name: string;
  icon?: string;
  description?: string;
}
export interface ImportAnswer {
  message?: string;
  organization?: { id?: string; name?: string };
}

const JSON_HEADERS = { "Content-Type": "application/json" };

const templatesShape = answerList(
  z.object({ id: z.string().min(1), name: textField(), node_count: z.number().catch(0) }),
) satisfies z.ZodType<OrgTemplate[]>;
const serversShape = z.object({
  servers: answerList(z.object({ name: z.string(), status: textField() })),
}) satisfies z.ZodType<{ servers: McpServerEntry[] }>;
const i18nText = z.union([z.string(), z.object({ zh: optText, en: optText })]).nullish().catch(undefined);
const skillsShape = z.object({
  skills: answerList(
    z.object({ name: z.string(), name_i18n: i18nText, description: optText.catch(undefined), description_i18n: i18nText }),
  ),
}) satisfies z.ZodType<{ skills: SkillEntry[] }>;
const profilesShape = z.object({
  profiles: answerList(
    z.object({ id: z.string(), name: textField(), icon: optText.catch(undefined), description: optText.catch(undefined) }),
  ),
}) satisfies z.ZodType<{ profiles: AgentProfileEntry[] }>;
const createdShape = z.looseObject({ id: z.string().min(1) });
const importShape = z.looseObject({
  message: optText.catch(undefined),
  organization: z.object({ id: optText, name: optText }).optional().catch(undefined),
}) satisfies z.ZodType<ImportAnswer>;
const avatarShape = z.looseObject({ url: z.string() });
const promptShape = z.looseObject({ full_prompt: textField() });

async function sendJson<S extends z.ZodType>(url: string, method: string, schema: S, body?: unknown): Promise<z.output<S>> {
  const init: RequestInit = body === undefined ? { method } : { method, headers: JSON_HEADERS, body: JSON.stringify(body) };
  return fetchJson(url, schema, init);
}

export function orgApi(base: string) {
  const orgs = `${base}/api/orgs`;
  const org = (id: string) => `${orgs}/${encodeURIComponent(id)}`;
  const upload = async <S extends z.ZodType>(url: string, file: File, schema: S): Promise<z.output<S>> => {
    const form = new FormData();
    form.append("file", file);
    return fetchJson(url, schema, { method: "POST", body: form });
  };
  return {
    list: () => fetchJson(orgs, orgListShape),
    templates: () => fetchJson(`${orgs}/templates`, templatesShape),
    servers: async () => (await fetchJson(`${base}/api/mcp/servers`, serversShape)).servers,
    skills: async () => (await fetchJson(`${base}/api/skills`, skillsShape)).skills,
    profiles: async () => (await fetchJson(`${base}/api/agents/profiles`, profilesShape)).profiles,
    get: (id: string, signal?: AbortSignal) => getJson(org(id), orgRecordShape, REQUEST_LIMIT_MS, signal),
    create: () => sendJson(orgs, "POST", createdShape, { name: "新组织", description: "" }),
    fromTemplate: (templateId: string) => sendJson(`${orgs}/from-template`, "POST", createdShape, { template_id: templateId }),
    save: (id: string, body: string) => apiFetch(org(id), { method: "PUT", headers: JSON_HEADERS, body }),
    remove: (id: string) => apiFetch(org(id), { method: "DELETE" }),
    start: (id: string) => apiFetch(`${org(id)}/start`, { method: "POST" }),
    stop: (id: string) => apiFetch(`${org(id)}/stop`, { method: "POST" }),
    reset: (id: string) => sendJson(`${org(id)}/reset`, "POST", orgRecordShape),
    exportDoc: (id: string) => sendJson(`${org(id)}/export`, "POST", anyObject),
    importFile: (file: File) => upload(`${orgs}/import`, file, importShape),
    uploadAvatar: (file: File) => upload(`${orgs}/avatars/upload`, file, avatarShape),
    stats: (id: string, signal?: AbortSignal) => getJson(`${org(id)}/stats`, orgStatsShape, REQUEST_LIMIT_MS, signal),
    promptPreview: (id: string, nodeId: string) =>
      fetchJson(`${org(id)}/nodes/${encodeURIComponent(nodeId)}/prompt-preview`, promptShape),
  };
}

export type OrgApi = ReturnType<typeof orgApi>;

/** The Chinese text of a localised entry, else the English one, else the fallback. */
export function localText(value: I18nText, fallback: string): string {
  if (typeof value === "string") return value || fallback;
  return value?.zh || value?.en || fallback;
}
