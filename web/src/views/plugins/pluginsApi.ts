// The plug-ins view's backend requests.
import { z } from "zod";
import { fetchJson } from "../../api/decode";
import { sendWrite, sendWriteDecoded } from "../../api/backendWrite";
import { answerList, anyObject, maybe, shownList } from "../../api/shapes";
import { timeLimit } from "../../platform";
import type { ConfigSchema, ConfigValues, PluginRecord, SchemaProperty } from "./pluginsModel";

const path = (base: string, id: string, rest = "") => `${base}/api/plugins/${encodeURIComponent(id)}${rest}`;

const textList = shownList(z.string()).optional();
export const listShape = z.object({
  plugins: answerList(
    z.object({
      id: z.string(),
      name: z.string().catch(""),
      version: maybe.text,
      description: maybe.text,
      author: maybe.text,
      tags: textList,
      category: maybe.text,
      type: maybe.text,
      status: maybe.text,
      error: maybe.text,
      enabled: maybe.flag,
      has_icon: maybe.flag,
      has_readme: maybe.flag,
      has_config_schema: maybe.flag,
      permission_level: maybe.text,
      permissions: textList,
      granted_permissions: textList,
      pending_permissions: textList,
    }),
  ),
  failed: z.record(z.string(), z.string()).nullish().catch(undefined),
}) satisfies z.ZodType<{ plugins: PluginRecord[] }>;
const propertyShape = z.object({
  title: maybe.text,
  description: maybe.text,
  type: maybe.text,
  enum: shownList(z.union([z.string(), z.number(), z.boolean()])).optional(),
  default: z.unknown().optional(),
  "x-visible-when": anyObject.optional().catch(undefined),
}) satisfies z.ZodType<SchemaProperty>;
export const schemaShape = z.looseObject({
  schema: z
    .object({
      // a property that is not an object is left out; the others keep their order
      properties: z
        .record(z.string(), z.unknown())
        .transform((all) =>
          Object.fromEntries(
            Object.entries(all).flatMap(([key, value]) => {
              const property = propertyShape.safeParse(value);
              return property.success ? [[key, property.data]] : [];
            }),
          ),
        )
        .optional()
        .catch(undefined),
      required: textList,
    })
    .nullish()
    .catch(undefined),
});
const textAnswer = <K extends string>(field: K) => z.object({ [field]: maybe.text } as Record<K, typeof maybe.text>);

export async function listPlugins(base: string): Promise<{ plugins: PluginRecord[]; failed: Record<string, string> }> {
  const answer = await fetchJson(`${base}/api/plugins/list`, listShape);
  return { plugins: answer.plugins, failed: answer.failed ?? {} };
}

/** An install runs pip before the backend answers: the page waits as long as the shell would for any backend call. */
const INSTALL_LIMIT_MS = 300_000;

export async function install(base: string, source: string): Promise<void> {
  await sendWrite(`${base}/api/plugins/install`, { body: { source }, signal: timeLimit(INSTALL_LIMIT_MS) });
}

export async function setEnabled(base: string, id: string, enabled: boolean): Promise<void> {
  await sendWrite(path(base, id, enabled ? "/enable" : "/disable"));
}

export async function remove(base: string, id: string): Promise<void> {
  await sendWrite(path(base, id), { method: "DELETE" });
}

export async function readme(base: string, id: string): Promise<string | undefined> {
  return (await fetchJson(path(base, id, "/readme"), textAnswer("readme"))).readme;
}

export async function settings(base: string, id: string): Promise<{ schema: ConfigSchema | null; values: ConfigValues }> {
  const [schema, values] = await Promise.all([
    fetchJson(path(base, id, "/schema"), schemaShape),
    fetchJson(path(base, id, "/config"), anyObject),
  ]);
  return { schema: schema.schema ?? null, values };
}

export async function saveSettings(base: string, id: string, values: ConfigValues): Promise<void> {
  await sendWrite(path(base, id, "/config"), { method: "PUT", body: values });
}

export async function changePermissions(base: string, id: string, action: "grant" | "revoke", permissions: string[]): Promise<void> {
  await sendWrite(path(base, id, `/permissions/${action}`), { body: { permissions, reload: true } });
}

export async function openFolder(base: string, id: string): Promise<string | undefined> {
  return (await sendWriteDecoded(path(base, id, "/open-folder"), textAnswer("path"))).path;
}

export async function logs(base: string, id: string): Promise<string | undefined> {
  return (await fetchJson(path(base, id, "/logs?lines=200"), textAnswer("logs"))).logs;
}

export const iconUrl = (base: string, id: string) => path(base, id, "/icon");
export const exportUrl = (base: string, id: string) => path(base, id, "/export");
