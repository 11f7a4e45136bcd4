// The plug-ins view's backend requests.
import { fetchJson } from "../../api/apiJson";
import { apiFetch } from "../../platform";
import type { ConfigSchema, ConfigValues, PluginRecord } from "./pluginsModel";

const path = (base: string, id: string, rest = "") => `${base}/api/plugins/${encodeURIComponent(id)}${rest}`;
const JSON_HEADERS = { "Content-Type": "application/json" };

export async function listPlugins(base: string): Promise<{ plugins: PluginRecord[]; failed: Record<string, string> }> {
  const answer = await fetchJson<{ plugins?: PluginRecord[]; failed?: Record<string, string> }>(`${base}/api/plugins/list`);
  return { plugins: answer.plugins ?? [], failed: answer.failed ?? {} };
}

export async function install(base: string, source: string): Promise<void> {
  await apiFetch(`${base}/api/plugins/install`, { method: "POST", headers: JSON_HEADERS, body: JSON.stringify({ source }) });
}

export async function setEnabled(base: string, id: string, enabled: boolean): Promise<void> {
  await apiFetch(path(base, id, enabled ? "/enable" : "/disable"), { method: "POST" });
}

export async function remove(base: string, id: string): Promise<void> {
  await apiFetch(path(base, id), { method: "DELETE" });
}

export async function readme(base: string, id: string): Promise<string | undefined> {
  return (await fetchJson<{ readme?: string }>(path(base, id, "/readme"))).readme;
}

export async function settings(base: string, id: string): Promise<{ schema: ConfigSchema | null; values: ConfigValues }> {
  const [schema, values] = await Promise.all([
    fetchJson<{ schema?: ConfigSchema }>(path(base, id, "/schema")),
    fetchJson<ConfigValues>(path(base, id, "/config")),
  ]);
  return { schema: schema.schema ?? null, values: values ?? {} };
}

export async function saveSettings(base: string, id: string, values: ConfigValues): Promise<void> {
  await apiFetch(path(base, id, "/config"), { method: "PUT", headers: JSON_HEADERS, body: JSON.stringify(values) });
}

export async function changePermissions(base: string, id: string, action: "grant" | "revoke", permissions: string[]): Promise<void> {
  await apiFetch(path(base, id, `/permissions/${action}`), {
    method: "POST",
    headers: JSON_HEADERS,
    body: JSON.stringify({ permissions, reload: true }),
  });
}

export async function openFolder(base: string, id: string): Promise<string | undefined> {
  return (await fetchJson<{ path?: string }>(path(base, id, "/open-folder"), { method: "POST" })).path;
}

export async function logs(base: string, id: string): Promise<string | undefined> {
  return (await fetchJson<{ logs?: string }>(path(base, id, "/logs?lines=200"))).logs;
}

export const iconUrl = (base: string, id: string) => path(base, id, "/icon");
export const exportUrl = (base: string, id: string) => path(base, id, "/export");
