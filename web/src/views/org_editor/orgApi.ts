// Backend calls of the organisation editor.
import { fetchJson } from "../../api/apiJson";
import { apiFetch } from "../../platform";
import type { OrgStats } from "./liveModel";
import type { OrgListEntry, OrgRecord } from "./orgModel";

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

async function sendJson<T>(url: string, method: string, body?: unknown): Promise<T> {
  const init: RequestInit = body === undefined ? { method } : { method, headers: JSON_HEADERS, body: JSON.stringify(body) };
  const response = await apiFetch(url, init);
  const text = await response.text();
  return (text ? JSON.parse(text) : null) as T;
}

export function orgApi(base: string) {
  const orgs = `${base}/api/orgs`;
  const upload = async <T,>(url: string, file: File): Promise<T> => {
    const form = new FormData();
    form.append("file", file);
    return fetchJson<T>(url, { method: "POST", body: form });
  };
  return {
    list: () => fetchJson<OrgListEntry[]>(orgs),
    templates: () => fetchJson<OrgTemplate[]>(`${orgs}/templates`),
    servers: async () => (await fetchJson<{ servers?: McpServerEntry[] }>(`${base}/api/mcp/servers`)).servers ?? [],
    skills: async () => (await fetchJson<{ skills?: SkillEntry[] }>(`${base}/api/skills`)).skills ?? [],
    profiles: async () => (await fetchJson<{ profiles?: AgentProfileEntry[] }>(`${base}/api/agents/profiles`)).profiles ?? [],
    get: (id: string) => fetchJson<OrgRecord>(`${orgs}/${encodeURIComponent(id)}`),
    create: () => sendJson<{ id: string }>(orgs, "POST", { name: "新组织", description: "" }),
    fromTemplate: (templateId: string) => sendJson<{ id: string }>(`${orgs}/from-template`, "POST", { template_id: templateId }),
    save: (id: string, body: string) =>
      apiFetch(`${orgs}/${encodeURIComponent(id)}`, { method: "PUT", headers: JSON_HEADERS, body }),
    remove: (id: string) => apiFetch(`${orgs}/${encodeURIComponent(id)}`, { method: "DELETE" }),
    start: (id: string) => apiFetch(`${orgs}/${encodeURIComponent(id)}/start`, { method: "POST" }),
    stop: (id: string) => apiFetch(`${orgs}/${encodeURIComponent(id)}/stop`, { method: "POST" }),
    reset: (id: string) => sendJson<OrgRecord>(`${orgs}/${encodeURIComponent(id)}/reset`, "POST"),
    exportDoc: (id: string) => sendJson<unknown>(`${orgs}/${encodeURIComponent(id)}/export`, "POST"),
    importFile: (file: File) => upload<ImportAnswer>(`${orgs}/import`, file),
    uploadAvatar: (file: File) => upload<{ url: string }>(`${orgs}/avatars/upload`, file),
    stats: (id: string) => fetchJson<OrgStats>(`${orgs}/${encodeURIComponent(id)}/stats`),
    promptPreview: (id: string, nodeId: string) =>
      fetchJson<{ full_prompt: string }>(
        `${orgs}/${encodeURIComponent(id)}/nodes/${encodeURIComponent(nodeId)}/prompt-preview`,
      ),
  };
}

export type OrgApi = ReturnType<typeof orgApi>;

/** The Chinese text of a localised entry, else the English one, else the fallback. */
export function localText(value: I18nText, fallback: string): string {
  if (typeof value === "string") return value || fallback;
  return value?.zh || value?.en || fallback;
}
