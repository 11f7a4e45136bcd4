// Backend calls of the organisation editor.
import { z } from "zod";
import { sendWrite, sendWriteDecoded } from "../../api/backendWrite";
import { fetchJson, getJson } from "../../api/decode";
import { answerList, anyObject, optText, textField } from "../../api/shapes";
import { REQUEST_LIMIT_MS } from "../../platform";
import type { OrgSaveBody } from "./orgModel";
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

/** A form with the one file in its field `file`. */
function fileForm(file: File): FormData {
  const form = new FormData();
  form.append("file", file);
  return form;
}

export function orgApi(base: string) {
  const orgs = `${base}/api/orgs`;
  const org = (id: string) => `${orgs}/${encodeURIComponent(id)}`;
  return {
    list: () => fetchJson(orgs, orgListShape),
    templates: () => fetchJson(`${orgs}/templates`, templatesShape),
    servers: async () => (await fetchJson(`${base}/api/mcp/servers`, serversShape)).servers,
    skills: async () => (await fetchJson(`${base}/api/skills`, skillsShape)).skills,
    profiles: async () => (await fetchJson(`${base}/api/agents/profiles`, profilesShape)).profiles,
    get: (id: string, signal?: AbortSignal) => getJson(org(id), orgRecordShape, REQUEST_LIMIT_MS, signal),
    create: () => sendWriteDecoded(orgs, createdShape, { body: { name: "新组织", description: "" } }),
    fromTemplate: (templateId: string) => sendWriteDecoded(`${orgs}/from-template`, createdShape, { body: { template_id: templateId } }),
    save: (id: string, body: OrgSaveBody) => sendWrite(org(id), { method: "PUT", body }),
    remove: (id: string) => sendWrite(org(id), { method: "DELETE" }),
    start: (id: string) => sendWrite(`${org(id)}/start`),
    stop: (id: string) => sendWrite(`${org(id)}/stop`),
    reset: (id: string) => sendWriteDecoded(`${org(id)}/reset`, orgRecordShape),
    exportDoc: (id: string) => sendWriteDecoded(`${org(id)}/export`, anyObject),
    importFile: (file: File) => sendWriteDecoded(`${orgs}/import`, importShape, { body: fileForm(file) }),
    uploadAvatar: (file: File) => sendWriteDecoded(`${orgs}/avatars/upload`, avatarShape, { body: fileForm(file) }),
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
